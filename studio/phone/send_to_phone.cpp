#include "studio/phone/send_to_phone.h"

#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/ui_activity.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/send_to_phone_feed.h"
#include "studio/phone/shared_files.h"
#include "ui/modal_route.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>

#include <memory>

#include <qcoro/qcorotimer.h>

namespace {

// The dialog, modal over `screen` while it is still shown, until it is closed.
QCoro::Task<> showDialog(QPointer<QWidget> screen, SendToPhoneFeed *feed, QString token,
                         QList<SharedFile> files, QString receiveFolder) {
  if (!screen || !screen->isVisible()) co_return;
  ModalRoute::Options options;
  options.barrierColor = QColor(0, 0, 0, qRound(0.87 * 255));
  options.barrierDismissible = false;
  options.margin = SendToPhoneDialog::kWindowMargin;
  auto dialog = std::make_unique<SendToPhoneDialog>(feed, token, std::move(files), receiveFolder);
  // Built in this turn and shown in the next: the building and the first frame of a dialog
  // with dozens of tiles held the window for more than a frame together.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!screen || !screen->isVisible()) co_return;
  const UiActivity::Scope activity(QStringLiteral("send to phone dialog"));
  co_await ModalRoute::open(screen, dialog.release(), options);
}

}  // namespace

QCoro::Task<QList<SharedFile>> gatherStudioFiles(QPointer<SendToPhoneFeed> feed) {
  if (!feed) co_return {};
  // The pictures are read as they arrive, while the window is still open.
  PageItemsAhead ahead;
  QObject::connect(feed, &SendToPhoneFeed::pagePictureArrived, &ahead, &PageItemsAhead::take);
  QVariantList items = co_await feed->pagePictures();
  if (!feed) co_return {};
  const QStringList saved = feed->sessionPictures();
  co_return co_await buildSharedFilesFromCollected(std::move(items), saved, &ahead);
}

QCoro::Task<> openSendToPhone(QWidget *context, SendToPhoneFeed *feed) {
  if (!feed || feed->preparing()) co_return;
  QPointer<SendToPhoneFeed> owner(feed);
  QPointer<QWidget> screen(context);
  const std::optional<QString> token = co_await feed->relayToken();
  if (!owner || !token || token->isEmpty()) co_return;
  // A second press while the token was being read finds the first one preparing.
  if (owner->preparing()) co_return;
  owner->setPreparing(true);
  auto activity = std::make_unique<UiActivity::Scope>(QStringLiteral("preparing send to phone"));
  QList<SharedFile> files;
  QString receiveFolder;
  try {
    files = co_await gatherStudioFiles(owner);
    if (!owner) co_return;
    receiveFolder = co_await phoneReceiveFolder();
  } catch (...) {
    if (owner) owner->setPreparing(false);
    throw;
  }
  if (!owner) co_return;
  owner->setPreparing(false);
  activity.reset();
  QCoro::Task<> showing = showDialog(screen, owner, *token, std::move(files), receiveFolder);
  co_await showing;
}

QCoro::Task<> openSendToPhoneWith(QWidget *context, QStringList paths, RelayTokenSource token) {
  QPointer<QWidget> screen(context);
  if (!token) co_return;
  const std::optional<QString> relayToken = co_await token();
  if (!screen || !relayToken || relayToken->isEmpty()) co_return;
  QList<SharedFile> files;
  QString receiveFolder;
  {
    const UiActivity::Scope activity(QStringLiteral("preparing send to phone"));
    QCoro::Task<QList<SharedFile>> reading = sharedFilesFromPaths(std::move(paths));
    files = co_await reading;
    receiveFolder = co_await phoneReceiveFolder();
  }
  QCoro::Task<> showing = showDialog(screen, nullptr, *relayToken, std::move(files), receiveFolder);
  co_await showing;
}

QCoro::Task<QString> phoneReceiveFolder() {
  QString base;
  try {
    base = Platform::knownFolders().downloads();
  } catch (const std::exception &) {
    base.clear();
  }
  if (base.isEmpty()) base = Platform::knownFolders().documents();
  co_return QDir(base).filePath(QStringLiteral("VEXAL Studio"));
}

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

QCoro::Task<QList<SharedFile>> gatherStudioFiles(QPointer<SendToPhoneFeed> feed) {
  if (!feed) co_return {};
  QVariantList items = co_await feed->pagePictures();
  if (!feed) co_return {};
  const QStringList saved = feed->sessionPictures();
  co_return co_await buildSharedFilesFromCollected(std::move(items), saved);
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
  if (!screen || !screen->isVisible()) co_return;

  ModalRoute::Options options;
  options.barrierColor = QColor(0, 0, 0, qRound(0.87 * 255));
  options.barrierDismissible = false;
  options.margin = SendToPhoneDialog::kWindowMargin;
  auto *dialog = new SendToPhoneDialog(owner, *token, std::move(files), receiveFolder);
  activity = std::make_unique<UiActivity::Scope>(QStringLiteral("send to phone dialog"));
  co_await ModalRoute::open(screen, dialog, options);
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

/*
 * Shares text and files through the program's own share sheet. share keeps only the listed files
 * that exist as regular files, tells the sheet which actions apply, waits for the choice and runs
 * it. Dismissing gives dismissed; nothing to share, or a failed action, gives unavailable.
 */
#include "platform/qt_share.h"

#include "platform/dialog_parent.h"
#include "platform/folder_opener.h"
#include "platform/share_actions.h"
#include "platform/share_sheet.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

QString shareResultName(ShareResult result) {
  switch (result) {
    case ShareResult::success:
      return QStringLiteral("success");
    case ShareResult::dismissed:
      return QStringLiteral("dismissed");
    case ShareResult::unavailable:
      break;
  }
  // Also reached for any value outside the three named ones.
  return QStringLiteral("unavailable");
}

QtShare::QtShare(FolderOpener &folders) : _folders(folders) {}

QCoro::Task<ShareResult> QtShare::share(ShareRequest request) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    co_return ShareResult::unavailable;
  QList<ShareFile> files;
  for (const ShareFile &f : request.files)
    if (QFileInfo(f.path).isFile()) files.append(f);
  if (files.isEmpty() && request.text.isEmpty()) co_return ShareResult::unavailable;

  ShareSheet::Offer offer;
  offer.subject = request.subject;
  offer.text = request.text;
  for (const ShareFile &f : files) offer.fileNames.append(QFileInfo(f.path).fileName());
  // Open is offered only for exactly one file; show-in-folder acts on the first file.
  offer.canOpen = files.size() == 1 && ShareActions::canOpen(files.first().path);
  offer.canShowInFolder = !files.isEmpty();
  // Email is offered only when xdg-email is found on the path.
  offer.canEmail = !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();

  QPointer<ShareSheet> sheet = new ShareSheet(offer, dialogParent());
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
  // Deleted here once answered (see QtFilePicker: not on close).
  co_await qCoro(sheet.data(), &QDialog::finished);
  // A sheet torn down before it answered counts as dismissed.
  const std::optional<ShareSheet::Choice> choice = sheet ? sheet->choice() : std::nullopt;
  if (sheet) sheet->deleteLater();
  if (!choice) co_return ShareResult::dismissed;

  bool done = false;
  switch (*choice) {
    case ShareSheet::Choice::copy:
      done = ShareActions::copyToClipboard(files, request.text);
      break;
    case ShareSheet::Choice::open:
      done = co_await ShareActions::open(files.first().path);
      break;
    case ShareSheet::Choice::showInFolder:
      done = co_await _folders.revealFile(files.first().path);
      break;
    case ShareSheet::Choice::email:
      done = co_await ShareActions::email(request.subject, request.text, files);
      break;
  }
  co_return done ? ShareResult::success : ShareResult::unavailable;
}

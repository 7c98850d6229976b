#include "platform/share_actions.h"

#include "platform/desktop_command.h"
#include "platform/file_mime_data.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

QMimeData *ShareActions::clipboardData(const QList<ShareFile> &files, const QString &text) {
  if (!files.isEmpty()) return new FileMimeData(files);
  auto *data = new QMimeData;
  data->setText(text);
  return data;
}

bool ShareActions::copyToClipboard(const QList<ShareFile> &files, const QString &text) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setMimeData(clipboardData(files, text));
  return true;
}

namespace {

// Only what opens to be looked at: pictures, sound, video, PDF, plain text and office documents.
// Anything else (a launcher entry, a script, a program, a web page, a drawing that can carry
// scripts, an unknown kind) would run or could, so it is not offered.
bool opensToBeLookedAt(const QString &type) {
  if (type == u"image/svg+xml") return false;
  for (const char *family :
       {"image/", "audio/", "video/", "application/vnd.openxmlformats-officedocument.",
        "application/vnd.oasis.opendocument."})
    if (type.startsWith(QLatin1String(family))) return true;
  static const QStringList documents = {QStringLiteral("application/pdf"),
                                        QStringLiteral("text/plain"),
                                        QStringLiteral("text/csv"),
                                        QStringLiteral("application/rtf"),
                                        QStringLiteral("application/msword"),
                                        QStringLiteral("application/vnd.ms-excel"),
                                        QStringLiteral("application/vnd.ms-powerpoint"),
                                        QStringLiteral("application/zip")};
  return documents.contains(type);
}

}  // namespace

bool ShareActions::canOpen(const QString &path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isExecutable()) return false;
  // Both the kind the name's extension stands for and the kind found from name and content must
  // be allowed: the Windows shell picks the program by the extension alone, so a picture's bytes
  // under a program's or an unknown extension (or under none) would run there.
  const QMimeDatabase types;
  const QString byName = types.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
  const QString found = types.mimeTypeForFile(info).name();
  return opensToBeLookedAt(byName) && opensToBeLookedAt(found);
}

QCoro::Task<bool> ShareActions::open(QString path) {
  if (!canOpen(path)) co_return false;
  const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // Built before the wait: GCC 12 cannot keep a braced list alive across co_await.
  const QStringList args{url.toString()};
  co_return co_await DesktopCommand::run(QStringLiteral("xdg-open"), args);
#else
  co_return QDesktopServices::openUrl(url);
#endif
}

QStringList ShareActions::emailArguments(const QString &subject, const QString &text,
                                         const QList<ShareFile> &files) {
  QStringList args{QStringLiteral("--utf8")};
  if (!subject.isEmpty()) args << QStringLiteral("--subject") << subject;
  if (!text.isEmpty()) args << QStringLiteral("--body") << text;
  for (const ShareFile &f : files)
    args << QStringLiteral("--attach") << QFileInfo(f.path).absoluteFilePath();
  return args;
}

QCoro::Task<bool> ShareActions::email(QString subject, QString text, QList<ShareFile> files) {
  co_return co_await DesktopCommand::run(QStringLiteral("xdg-email"),
                                         emailArguments(subject, text, files));
}

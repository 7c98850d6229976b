#include "platform/share_actions.h"

#include "platform/desktop_command.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

QMimeData *ShareActions::clipboardData(const QList<ShareFile> &files, const QString &text) {
  auto *data = new QMimeData;
  if (files.isEmpty()) {
    data->setText(text);
    return data;
  }
  QList<QUrl> urls;
  QByteArray gnomeCopy = "copy";
  for (const ShareFile &f : files) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(f.path).absoluteFilePath());
    urls.append(url);
    gnomeCopy += '\n' + url.toEncoded();
  }
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnomeCopy);
  if (files.size() == 1 && files.first().mimeType.startsWith(u"image/")) {
    const QImage picture(files.first().path);
    if (!picture.isNull()) data->setImageData(picture);
  }
  return data;
}

bool ShareActions::copyToClipboard(const QList<ShareFile> &files, const QString &text) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setMimeData(clipboardData(files, text));
  return true;
}

bool ShareActions::canOpen(const QString &path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isExecutable()) return false;
  // Only what opens to be looked at: pictures, sound, video, PDF, plain text and office documents.
  // Anything else (a launcher entry, a script, a program, a web page, a drawing that can carry
  // scripts, an unknown kind) would run or could, so it is not offered.
  const QString type = QMimeDatabase().mimeTypeForFile(info).name();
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

QCoro::Task<bool> ShareActions::open(QString path) {
  if (!canOpen(path)) co_return false;
  // Built before the wait: GCC 12 cannot keep a braced list alive across co_await.
  const QStringList args{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()};
  co_return co_await DesktopCommand::run(QStringLiteral("xdg-open"), args);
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

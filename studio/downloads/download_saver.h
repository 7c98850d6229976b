#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

class PartFile;

// How long a fetch may take and how large a file may grow, per saver; tests lower them.
struct DownloadLimits {
  // The whole fetch of fromRequest, redirects included, must end within this time.
  std::chrono::milliseconds requestLimit{std::chrono::seconds(300)};
  // A download whose body grows beyond this is given up (no file is left); far above any
  // generated image.
  qint64 maxDownloadBytes = qint64(2) * 1024 * 1024 * 1024;
};

// Saves the files that studio pages hand over (browser downloads and data URLs) into the user's
// Downloads folder under a safe, unique name, and remembers which of them were images so they can
// be sent to the phone later. No failure reaches the caller: errors go to the console as
// "[VEXAL] download failed: ...". Each save is announced with its notice.
class DownloadSaver : public QObject {
  Q_OBJECT

 public:
  using Limits = DownloadLimits;
  // Answers the cookies that the browser engine's shared store holds for a URL.
  using CookieReader = std::function<QCoro::Task<QList<QNetworkCookie>>(const QUrl &url)>;

  // A download that a browser view is about to start.
  struct Request {
    QUrl url;
    QString suggestedName;  // empty when the engine suggests none
  };

  // Redirects that fromRequest follows before it gives up.
  static constexpr int maxRedirects = 10;

  explicit DownloadSaver(CookieReader cookies = {}, Limits limits = {}, QObject *parent = nullptr);

  const Limits &limits() const { return _limits; }

  QCoro::Task<> fromRequest(Request request);
  // `origin` is the page the data came from, recorded on the file when given.
  QCoro::Task<> fromDataUrl(QString dataUrl, QString name, QUrl origin = {});
  QCoro::Task<> save(QByteArray bytes, QString name, QString contentType, QUrl origin = {});

  // The images saved since the studio started, each path once (first occurrence, in order of
  // saving), without those whose file no longer exists.
  QStringList sessionImages() const;

 signals:
  // "Saved to Downloads: <name>", after every save.
  void saved(const QString &notice);

 private:
  // The user's Downloads folder, or an empty text when there is none.
  QString _downloadsDir() const;
  QCoro::Task<QList<QNetworkCookie>> _cookiesFor(QUrl url);
  // Gives the whole part file its unique name in `folder`, remembers an image and passes the
  // notice; a failure only goes to the console.
  void _finish(PartFile &part, const QString &folder, const QString &safeName, bool image);

  CookieReader _cookies;
  Limits _limits;
  QNetworkAccessManager _network;
  QStringList _sessionImages;
};

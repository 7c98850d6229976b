#pragma once

#include "platform/screened_fetch.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class PartFile;

// Saves the files that studio pages hand over (browser downloads and data URLs) into the user's
// Downloads folder under a safe, unique name, and remembers which of them were images so they can
// be sent to the phone later. No failure reaches the caller: errors go to the console as
// "[VEXAL] download failed: ...". Each save is announced with its notice.
class DownloadSaver : public QObject {
  Q_OBJECT

 public:
  using Limits = FetchLimits;
  // Answers the cookies that the browser engine's shared store holds for a URL.
  using CookieReader = ScreenedFetch::CookieReader;

  // A download that a browser view is about to start.
  struct Request {
    QUrl url;
    QString suggestedName;  // empty when the engine suggests none
  };

  // A download that another writer (the browser engine) puts into the Downloads folder: it writes
  // to `partPath`, and the file gets its unique final name once whole.
  struct Staged {
    QString folder;
    QString safeName;
    QString partPath;
  };

  explicit DownloadSaver(CookieReader cookies = {}, Limits limits = {}, QObject *parent = nullptr);

  const Limits &limits() const { return _fetch.limits(); }

  QCoro::Task<> fromRequest(Request request);
  // `origin` is the page the data came from, recorded on the file when given.
  QCoro::Task<> fromDataUrl(QString dataUrl, QString name, QUrl origin = {});
  QCoro::Task<> save(QByteArray bytes, QString name, QString contentType, QUrl origin = {});

  // Where a download of `url` that another writer carries is written, under the name it suggests
  // (else the address's last part); none, with the reason on the console, without a Downloads
  // folder.
  std::optional<Staged> stage(const QUrl &url, const QString &suggestedName);
  // The staged download is whole: it gets its final name and notice, marked as coming from
  // `origin`.
  QCoro::Task<> finishStaged(Staged staged, QString contentType, QUrl origin);
  // The staged download failed: whatever the writer left goes.
  void dropStaged(const Staged &staged, const QString &error);

  // The images saved since the studio started, each path once (first occurrence, in order of
  // saving), without those whose file no longer exists.
  QStringList sessionImages() const;

 signals:
  // "Saved to Downloads: <name>", after every save.
  void saved(const QString &notice);

 private:
  // The user's Downloads folder, or an empty text when there is none.
  QString _downloadsDir() const;
  // Opens the part file for `safeName` in `folder` (made when missing); a failure only goes to the
  // console.
  bool _openPart(PartFile &part, const QString &folder, const QString &safeName);
  // Gives the whole part file its unique name in `folder` (on a worker), remembers an image and
  // passes the notice; a failure only goes to the console. The arguments must outlive the task.
  QCoro::Task<> _finish(PartFile &part, const QString &folder, const QString &safeName,
                        bool image);

  ScreenedFetch _fetch;
  QStringList _sessionImages;
};

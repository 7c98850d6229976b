#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QWebEngineDownloadRequest;

namespace web {

// A download the engine was asked to start, offered to the host so that the engine itself carries
// it: the engine sends the request the page made, with exactly the cookies and headers it would
// send for it, and writes the bytes to a path the host names. An offer that is not taken while it
// is offered is cancelled. A taken download deletes itself once finished() is out.
class EngineDownload : public QObject {
  Q_OBJECT
 public:
  explicit EngineDownload(QWebEngineDownloadRequest *request);
  ~EngineDownload() override;

  QUrl url() const { return _url; }
  QString suggestedFileName() const { return _suggestedFileName; }
  QString mimeType() const;

  // Lets the engine write the download to `path` (a file that does not exist yet, in a folder
  // that does). It is cancelled once more than `maxBytes` are announced or have arrived, or when
  // no byte arrives for `idleLimit`. Only while the download is offered.
  void saveTo(const QString &path, qint64 maxBytes, std::chrono::milliseconds idleLimit);
  bool taken() const { return _taken; }
  // Stops the download; finished() follows with the reason.
  void cancel(const QString &reason = QStringLiteral("cancelled"));

 signals:
  // The download is over: whole, or not with the reason. The engine removes what it wrote of a
  // download that did not finish; the caller removes a whole one it does not keep.
  void finished(bool whole, const QString &error);

 private:
  void onStateChanged();
  void onProgress();
  void end(bool whole, const QString &error);

  QPointer<QWebEngineDownloadRequest> _request;
  QUrl _url;
  QString _suggestedFileName;
  qint64 _maxBytes = 0;
  QString _cancelReason;
  QTimer _idle;
  bool _taken = false;
  bool _ended = false;
};

}  // namespace web

/*
 * Wraps one engine download request, which stays only an offer until saveTo; the destructor
 * cancels an untaken or unfinished one. saveTo points the request at the target folder and file
 * name, follows its state and byte counts, starts an idle timer that every progress signal
 * restarts, and then accepts. Every way out goes through end(), which emits finished once and
 * schedules deletion: completion, cancellation, interruption, or the request object being
 * destroyed.
 */
#include "platform/web/engine_download.h"

#include <QFileInfo>
#include <QWebEngineDownloadRequest>

namespace web {

EngineDownload::EngineDownload(QWebEngineDownloadRequest *request)
    : _request(request), _url(request->url()), _suggestedFileName(request->suggestedFileName()) {
  _idle.setSingleShot(true);
  connect(&_idle, &QTimer::timeout, this,
          [this] { cancel(QStringLiteral("no data arrived for a while")); });
}

EngineDownload::~EngineDownload() {
  // An offer nobody took, or a taken one that goes before its end (the host is closing).
  if (_request && !_ended) _request->cancel();
}

QString EngineDownload::mimeType() const { return _request ? _request->mimeType() : QString(); }

void EngineDownload::saveTo(const QString &path, qint64 maxBytes,
                            std::chrono::milliseconds idleLimit) {
  // A second call, or one after the request has gone, does nothing, and the limits of the first
  // call stand.
  if (!_request || _taken) return;
  _taken = true;
  _maxBytes = maxBytes;
  const QFileInfo target(path);
  _request->setDownloadDirectory(target.absolutePath());
  _request->setDownloadFileName(target.fileName());
  connect(_request, &QWebEngineDownloadRequest::stateChanged, this,
          &EngineDownload::onStateChanged);
  connect(_request, &QWebEngineDownloadRequest::totalBytesChanged, this,
          &EngineDownload::onProgress);
  connect(_request, &QWebEngineDownloadRequest::receivedBytesChanged, this,
          &EngineDownload::onProgress);
  // A profile that goes takes its downloads along.
  connect(_request, &QObject::destroyed, this,
          [this] { end(false, QStringLiteral("the browser closed")); });
  _idle.setInterval(idleLimit);
  _idle.start();
  _request->accept();
}

void EngineDownload::cancel(const QString &reason) {
  if (!_request || _ended) return;
  // Only the first reason is kept, so an idle or size cancel is what the later Cancelled state
  // reports.
  if (_cancelReason.isEmpty()) _cancelReason = reason;
  _request->cancel();
  // An offer that was never taken has no state to follow.
  if (!_taken) end(false, _cancelReason);
}

void EngineDownload::onProgress() {
  if (!_request) return;
  _idle.start();
  // Either count over the limit cancels. With a 5 MB limit, a server announcing 10 MB is stopped
  // before any byte arrives. A server announcing no size, where the total stays unknown, is
  // stopped once more than 5 MB have been received.
  if (_request->totalBytes() > _maxBytes || _request->receivedBytes() > _maxBytes)
    cancel(QStringLiteral("larger than %1 bytes").arg(_maxBytes));
}

void EngineDownload::onStateChanged() {
  if (!_request) return;
  switch (_request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
      end(true, {});
      break;
    case QWebEngineDownloadRequest::DownloadCancelled:
      end(false, _cancelReason.isEmpty() ? QStringLiteral("cancelled") : _cancelReason);
      break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
      end(false, _cancelReason.isEmpty() ? _request->interruptReasonString() : _cancelReason);
      break;
    default:
      break;
  }
}

void EngineDownload::end(bool whole, const QString &error) {
  // Guards against a second report when destruction of the request and a state change both arrive.
  if (_ended) return;
  _ended = true;
  _idle.stop();
  emit finished(whole, error);
  deleteLater();
}

}  // namespace web

#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

class PartFile;

// How far a screened fetch may go; per fetcher, tests lower them.
struct FetchLimits {
  // The whole fetch, redirects included, ends within this time.
  std::chrono::milliseconds requestLimit{std::chrono::seconds(300)};
  // A body that grows beyond this is given up as it arrives.
  qint64 maxBytes = qint64(2) * 1024 * 1024 * 1024;
  int maxRedirects = 10;
  // Whether this machine's own addresses may be reached. Only a developer build sets it: its
  // stand-in services live on loopback. Private, link-local and other closed ranges stay closed.
  bool allowLoopback = false;
};

// What a screened fetch ended with. A whole answer whose status is not 2xx has no error; its body
// is not read.
struct FetchAnswer {
  QString error;        // why the fetch failed; empty when the server answered
  int status = 0;       // the last hop's HTTP status
  QString contentType;  // the last hop's media type, lower case, without parameters
  QUrl url;             // the last hop's address
  QByteArray bytes;     // the body, for a fetch into memory
  qint64 size = 0;      // the body's length

  bool ok() const { return error.isEmpty() && status >= 200 && status <= 299; }
};

// The one way the host fetches an address that a page (or a file, or a peer) handed it: http and
// https only; the name resolved here and every address checked before anything connects, again
// for each redirect (no redirect from https to http); the body streamed with the size cap checked
// as bytes arrive; the whole fetch under a time limit; a cut body is a failure. Cookies come only
// from the cookie reader, one hop at a time, for that hop's own address.
class ScreenedFetch : public QObject {
  Q_OBJECT

 public:
  // Answers the cookies the browser engine would send for an address.
  using CookieReader = std::function<QCoro::Task<QList<QNetworkCookie>>(const QUrl &url)>;

  explicit ScreenedFetch(FetchLimits limits = {}, CookieReader cookies = {},
                         QObject *parent = nullptr);

  const FetchLimits &limits() const { return _limits; }

  // Streams a 2xx body into `part`, which is open; on failure the part holds what arrived and is
  // the caller's to discard.
  QCoro::Task<FetchAnswer> toFile(QUrl url, PartFile *part);
  // The same into the answer's bytes.
  QCoro::Task<FetchAnswer> toMemory(QUrl url);

 private:
  // The address `url` may be fetched from (its name resolved within `limit`), or none with the
  // reason.
  struct Target {
    QString address;  // the checked address to connect to
    QString error;
  };
  QCoro::Task<Target> _screen(QUrl url, std::chrono::milliseconds limit) const;

  QCoro::Task<FetchAnswer> _fetch(QUrl url, PartFile *part);
  QCoro::Task<QList<QNetworkCookie>> _cookiesFor(QUrl url);

  FetchLimits _limits;
  CookieReader _cookies;
  QNetworkAccessManager _network;
};

#pragma once

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class QWebEngineProfile;
class QWebEngineDownloadRequest;

namespace web {

// The browser profile every view of the product shares: one cookie store (a sign-in in a popup
// signs in the main page), one cache, one persistent storage folder, and a plain Chromium user
// agent.
class BrowserProfile : public QObject {
  Q_OBJECT
 public:
  // Where the shared profile keeps its data; set once, before the profile is first used. Answers
  // false (and says so in the log) when another folder was set before or the profile already
  // exists elsewhere; the same folder again is fine.
  static bool setStoragePath(const QString &path);
  static QString storagePath();

  static BrowserProfile &shared();
  // A fresh profile without persistent storage (views that must not share cookies).
  static QWebEngineProfile *createPrivateProfile(QObject *parent);

  QWebEngineProfile *profile() const { return _profile; }

  // The cookies the shared store holds for `url` (domain, path, secure and expiry rules applied).
  QCoro::Task<QList<QNetworkCookie>> cookiesFor(QUrl url);

  // The user agent the engine announces, without the embedded engine's own product token: sign-in
  // pages refuse browsers that name an embedded engine.
  static QString plainUserAgent(const QString &engineUserAgent);

  // The installed engine's version ("<Qt WebEngine> (Chromium <version>)"), or none when the
  // engine's helper process cannot be found, so no page could ever render.
  static std::optional<QString> engineVersion();

 private:
  BrowserProfile();
  void onCookieAdded(const QNetworkCookie &cookie);
  void onCookieRemoved(const QNetworkCookie &cookie);
  void onDownloadRequested(QWebEngineDownloadRequest *download);

  QWebEngineProfile *_profile = nullptr;
  QHash<QString, QNetworkCookie> _cookies;
};

}  // namespace web

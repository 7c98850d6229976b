#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include "platform/with_timeout.h"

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
  // exists elsewhere; the same folder again is fine, however its path is written.
  static bool setStoragePath(const QString &path);
  static QString storagePath();

  static BrowserProfile &shared();
  // A fresh profile without persistent storage (views that must not share cookies).
  static QWebEngineProfile *createPrivateProfile(QObject *parent);

  QWebEngineProfile *profile() const { return _profile; }

  // The cookies the shared store holds for `url` (domain, path, secure and expiry rules applied).
  // The first question wakes the store (see wake()) before it is answered.
  QCoro::Task<QList<QNetworkCookie>> cookiesFor(QUrl url);
  // The same question for a screen that must not wait for the engine: while no page of this
  // process has used the shared profile (or it does not exist yet), the answer comes from the
  // profile's cookie file, read on a worker (starting the engine holds the UI thread for a good
  // part of a second). Once a page has, or when the file cannot be read, as cookiesFor.
  static QCoro::Task<QList<QNetworkCookie>> savedCookiesFor(QUrl url);
  // Called by every page made on the shared profile: from then on the engine's store answers.
  void notePageCreated() { _pageCreated = true; }

  // The engine's cookie store reports nothing, not even the cookies kept on disk, until the
  // profile has loaded a page; a hidden blank page does that once. Completes when the store has
  // reported what it holds (or after a time limit when the engine cannot load a page at all).
  QCoro::Task<> wake();

  // The user agent the engine announces, without the embedded engine's own product token: sign-in
  // pages refuse browsers that name an embedded engine.
  static QString plainUserAgent(const QString &engineUserAgent);

  // The installed engine's version ("<Qt WebEngine> (Chromium <version>)"), or none when the
  // engine's helper process cannot be found, so no page could ever render.
  static std::optional<QString> engineVersion();

 private:
  BrowserProfile();
  static QString folderToTake();
  void onCookieAdded(const QNetworkCookie &cookie);
  void onCookieRemoved(const QNetworkCookie &cookie);
  void onDownloadRequested(QWebEngineDownloadRequest *download);

  QWebEngineProfile *_profile = nullptr;
  QHash<QString, QNetworkCookie> _cookies;
  bool _pageCreated = false;
  // What the engine removed in this run, and whether the earlier run's file was read.
  QSet<QString> _removed;
  bool _fileRead = false;
  // The store's wake-up, shared by every question asked meanwhile.
  std::shared_ptr<Delivery<bool>> _awake;
};

}  // namespace web

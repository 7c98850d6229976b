#pragma once

#include <QString>

#include <optional>

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"
#include "service_store.h"

// A stand-in of the Google account sites: the sign-in form (/ServiceLogin) that sets the
// session cookies SID, SSID, OSID and __Secure-3PSID, /Logout, the consent and account pages
// that count as a finished sign-in, and the cookie hand-over (/_/accounts/SetSID) through which
// the other stand-in hosts (studio page, account pages, YouTube accounts) learn the session.
class GoogleSignIn {
 public:
  GoogleSignIn(ServiceStore &store, const DevstackOptions &options);

  HttpResponse accounts(const HttpRequest &request);         // accounts.localhost
  HttpResponse myAccount(const HttpRequest &request);        // myaccount.localhost
  HttpResponse youtubeAccounts(const HttpRequest &request);  // accounts.youtube.localhost
  // /_/accounts/SetSID on any of the hosts that take the session over.
  HttpResponse setSid(const HttpRequest &request);

  // The e-mail of the session named by the request's SID cookie, or nothing.
  std::optional<QString> signedInEmail(const HttpRequest &request);
  QString signInUrl(const QString &continueUrl) const;
  QString signOutUrl(const QString &continueUrl) const;

 private:
  HttpResponse serviceLoginForm(const HttpRequest &request);
  HttpResponse serviceLoginSubmit(const HttpRequest &request);
  HttpResponse logout(const HttpRequest &request);
  HttpResponse consent(const HttpRequest &request, const QString &email);
  HttpResponse accountPage(const HttpRequest &request, const QString &email, const QString &title,
                           const QString &extra = QString());
  // The continue address when it points at a stand-in site, else the account page.
  QString safeContinue(const QString &requested) const;
  // Where to go after a sign-in: through SetSID on the target's host when it keeps its own
  // copy of the session.
  QUrl afterSignIn(const QString &continueUrl, const QByteArray &sid) const;

  ServiceStore &_store;
  const DevstackOptions &_options;
};

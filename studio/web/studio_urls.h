#pragma once

#include <QString>

#include <optional>

// URL rules of the studio.

// True when the URL (lower-cased) lies on the Gemini web app: it starts with its origin and "/".
bool isGeminiUrl(const std::optional<QString> &url);
// Google's sign-in page that continues to `url` once the user is signed in.
QString googleSignInUrl(const QString &url);
// Google's sign-out page that continues to the sign-in page for `url`.
QString googleSignOutUrl(const QString &url);
// A window that becomes a sign-in popup: no address, "about:blank…", or Google's or YouTube's
// account host.
bool isAuthPopupUrl(const std::optional<QString> &url);
// Whether a host is one of the account hosts a sign-in runs on: Google's sign-in and
// account-management hosts and YouTube's account host.
bool isSignInHost(const QString &host);
// The site of a URL: its host without "www.", cut to the last two labels.
QString siteOf(const std::optional<QString> &url);
// Percent-encodes every character outside the unreserved set (A–Z a–z 0–9 - . _ ~).
QString encodeUriComponent(const QString &text);

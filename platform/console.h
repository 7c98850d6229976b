#pragma once

#include <QString>
#include <QUrl>

// Console lines of the module. Each caller writes its own prefix ("SplashScreen - ", "[VEXAL] ").
// Nothing written here may hold a token, a password or a one-time code.
namespace console {

void line(const QString &text);

// What of an address may be written down (log lines, file origins): scheme, host, port and path.
// User information, query and fragment go, because sign-in secrets travel there; a data URL is
// only "data:".
QString safeUrl(const QUrl &url);

// `text` with every address in it ("scheme://...", up to the next blank or quote) cut down to
// what safeUrl keeps. For texts that quote addresses, like network error messages.
QString withoutUrlSecrets(const QString &text);

}  // namespace console

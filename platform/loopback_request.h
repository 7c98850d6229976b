#pragma once

#include <QNetworkRequest>
#include <QUrl>

// A request for `url` that reaches names under "localhost" the way the browser engine does.
// Such names always mean this machine, but the system resolver need not know them: the request
// goes to the loopback address and still names its host, so the server sees the same site the
// page was on. Any other address is requested as it is.
QNetworkRequest loopbackAwareRequest(const QUrl &url);

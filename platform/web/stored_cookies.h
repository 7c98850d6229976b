#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace web {

// The cookies the browser engine keeps in its profile's "Cookies" file (an SQLite database),
// read on a worker from a copy, without starting the engine and without standing in the way of a
// running one: their names, places and expiry, never their values. None when the file is missing or cannot be read as the engine writes it.
QCoro::Task<std::optional<QList<QNetworkCookie>>> readStoredCookies(QString file);

}  // namespace web

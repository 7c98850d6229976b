#pragma once

#include <QImage>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QObject;

// Loads a picture from the network (a profile photo); null when the address does not answer or
// the bytes are no picture. The fetch is the screened one (http and https, public addresses, a
// size cap checked as bytes arrive, a time limit) and belongs to `owner`: it dies with it. The
// picture is decoded off the UI thread.
QCoro::Task<QImage> loadNetworkImage(QObject *owner, QUrl url);

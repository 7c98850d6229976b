#pragma once

#include <QImage>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QObject;

// Loads a picture from the network (a profile photo); null when the address does not answer or
// the bytes are no picture. The request belongs to `owner` and dies with it; the bytes read are
// bounded, so a hostile answer cannot take the memory.
QCoro::Task<QImage> loadNetworkImage(QObject *owner, QUrl url);

#include "screens/widgets/network_image.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

namespace {

constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

}  // namespace

QCoro::Task<QImage> loadNetworkImage(QObject *owner, QUrl url) {
  if (!url.isValid() || !(url.scheme() == u"http" || url.scheme() == u"https")) co_return {};
  QPointer<QObject> guard(owner);
  auto *network = new QNetworkAccessManager(owner);
  QNetworkRequest request(url);
  request.setTransferTimeout(15000);
  QNetworkReply *reply = network->get(request);
  co_await reply;
  if (!guard) co_return {};  // the request went with its owner
  QImage image;
  if (reply->error() == QNetworkReply::NoError) {
    const QByteArray bytes = reply->read(kMaxBytes + 1);
    if (bytes.size() <= kMaxBytes) image.loadFromData(bytes);
  }
  network->deleteLater();
  co_return image;
}

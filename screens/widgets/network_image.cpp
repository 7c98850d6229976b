#include "screens/widgets/network_image.h"

#include "platform/screened_fetch.h"
#include "platform/work_pool.h"
#include "studio/config/studio_hosts.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

}  // namespace

QCoro::Task<QImage> loadNetworkImage(QObject *owner, QUrl url) {
  QPointer<QObject> guard(owner);
  FetchLimits limits = StudioHosts::pageFetchLimits();
  limits.maxBytes = kMaxBytes;
  limits.requestLimit = std::chrono::seconds(15);
  // The fetch belongs to `owner` and dies with it.
  auto *fetcher = new ScreenedFetch(limits, {}, owner);
  const FetchAnswer answer = co_await fetcher->toMemory(url);
  if (!guard) co_return {};
  fetcher->deleteLater();
  if (!answer.ok()) co_return {};
  // Decoding a photo of several megabytes takes longer than a frame.
  const QByteArray bytes = answer.bytes;
  const auto decode = [bytes] { return QImage::fromData(bytes); };
  QFuture<QImage> decoded = QtConcurrent::run(workPool(), decode);
  co_return co_await decoded;
}

#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// One file handed to the share facility: an absolute path and its MIME type ("image/png").
struct ShareFile {
  QString path;
  QString mimeType;
};

struct ShareRequest {
  QString subject;
  QString text;
  QList<ShareFile> files;
};

// How a share ended: the person picked a way and it worked, closed the sheet without a choice, or
// nothing could be shared (no usable file, or the chosen way is missing on this computer).
enum class ShareResult { success, dismissed, unavailable };

// The system share facility. `share` opens the share sheet over the application window and
// completes once the person has chosen (or closed it). Never throws.
class Share {
 public:
  virtual ~Share() = default;
  virtual QCoro::Task<ShareResult> share(ShareRequest request) = 0;
};

// The answer as the module's log lines spell it ("success", "dismissed", "unavailable").
QString shareResultName(ShareResult result);

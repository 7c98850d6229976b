#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

namespace web {

// A download the engine was asked to start. With download-start events on, the engine's own
// download is cancelled and this is all the host gets.
struct DownloadStart {
  QUrl url;
  QString suggestedFileName;  // may be empty
  QString mimeType;
};

}  // namespace web

Q_DECLARE_METATYPE(web::DownloadStart)

#pragma once

#include <QMetaType>
#include <QRect>
#include <QUrl>

#include <optional>

namespace web {

// A page's request for a new window. The engine's request has already been adopted by a fresh page
// registered under `windowId`; a view created later attaches to it (WindowRegistry).
struct NewWindowRequest {
  std::optional<QUrl> url;  // none when the page opened a window without an address
  int windowId = 0;
  QRect geometry;
  bool userInitiated = false;
  bool popup = false;  // the page asked for a dialog-like window (window features)
  QUrl opener;         // the main frame's address when the page asked
};

}  // namespace web

Q_DECLARE_METATYPE(web::NewWindowRequest)

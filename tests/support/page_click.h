#pragma once

#include <QString>

namespace web {
class WebViewHandle;
}

namespace testsupport {

// Clicks the middle of the first element that matches `selector` with real mouse input on the
// view, so the page sees a user's click (with the gesture that script clicks lack). False when the
// view shows no such element. The view must be shown.
bool clickElement(web::WebViewHandle *view, const QString &selector);

}  // namespace testsupport

/*
 * Clicks a page element in three steps: it asks the page for the element's centre in CSS pixels,
 * scales that point by the view's zoom, and sends a real left click to the view's focus proxy
 * widget.
 */
#include "support/page_click.h"

#include "platform/json_literal.h"
#include "platform/web/web_view_handle.h"
#include "support/await_task.h"

#include <QPoint>
#include <QTest>
#include <QWebEngineView>

namespace testsupport {

bool clickElement(web::WebViewHandle *view, const QString &selector) {
  if (!view || !view->view()) return false;
  // The script scrolls the element to the middle of the viewport first, so the centre it returns
  // lies inside the visible area; a null result (no match) fails the size check below.
  const QString script =
      QStringLiteral(
          "(function(){ var e = document.querySelector(%1); if (!e) return null;"
          " e.scrollIntoView({block: 'center', inline: 'center'});"
          " var r = e.getBoundingClientRect();"
          " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
          .arg(QString::fromUtf8(jsonLiteral(selector)));
  const auto result = awaitTask(view->evaluate(script));
  if (!result || !result->ok) return false;
  const QVariantList centre = result->value.toList();
  if (centre.size() != 2) return false;
  QWidget *target = view->view()->focusProxy();
  if (!target) return false;
  // The page reports CSS pixels, and the zoom turns them into widget pixels; a centre of (100.4,
  // 50) at zoom 1.5 becomes a click at (151, 75).
  const qreal zoom = view->view()->zoomFactor();
  const QPoint at(qRound(centre[0].toDouble() * zoom), qRound(centre[1].toDouble() * zoom));
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  return true;
}

}  // namespace testsupport

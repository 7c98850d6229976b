/*
 * Builds the popup dialog for a window that the web page opens. A browser view bound to the given
 * window id fills the widget through a margin-free layout, and a close button floats over it,
 * placed by hand on every resize. Closing goes through the enclosing modal route, whether from the
 * button or from the page's own window-close request. popupSize and the route margin both use
 * inset, so the dialog's size and its placement agree.
 */
#include "screens/webapp/web_app_popup.h"

#include "platform/web/browser_view.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/modal_route.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <algorithm>

namespace {

constexpr qreal kCornerRadius = 16;
constexpr int kCloseSize = 36;
constexpr int kCloseMargin = 8;

}  // namespace

QSize WebAppPopup::popupSize(const QSize &window) {
  // Example: a 400×800 window gives room 32, so the popup is 368 wide and min(640, 768) = 640
  // tall; a window smaller than 32 pixels clamps to 0 rather than going negative.
  const int room = 2 * inset;
  return {std::max(window.width() - room, 0),
          std::max(std::min(int(window.height() * 0.8), window.height() - room), 0)};
}

WebAppPopup::WebAppPopup(std::optional<int> windowId, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("webAppPopup"));
  web::BrowserView::Options options;
  options.settings.javaScript = true;
  options.settings.sharedCookies = true;
  options.windowId = windowId;
  _view = new web::BrowserView(options, this);
  _view->setObjectName(QStringLiteral("webAppPopupView"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_view);

  _close = new QPushButton(QString(QChar(0x00D7)), this);
  _close->setObjectName(QStringLiteral("popupCloseButton"));
  a11y::describe(_close, QStringLiteral("Close"));
  _close->setFixedSize(kCloseSize, kCloseSize);
  _close->setFont(AppFonts::sans(22, QFont::Medium));
  _close->setStyleSheet(QStringLiteral(
      "QPushButton { border: none; border-radius: 18px; background: rgba(17,24,39,0.08);"
      " color: #111827; } QPushButton:focus { border: 2px solid #111827; }"));
  connect(_close, &QPushButton::clicked, this, &WebAppPopup::closeDialog);
  // page() may be null; then only the button can close the dialog.
  if (QWebEnginePage *page = _view->page())
    connect(page, &QWebEnginePage::windowCloseRequested, this, &WebAppPopup::closeDialog);
}

QSize WebAppPopup::sizeHint() const {
  // window() is the top-level widget; while the popup is itself top-level there is no outer window
  // to measure, so the hint is 0×0.
  const QWidget *top = window();
  return popupSize(top && top != this ? top->size() : QSize(0, 0));
}

void WebAppPopup::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void WebAppPopup::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The button is not in the layout, so each resize moves it to the top right and raises it to
  // stay above the browser view.
  _close->move(width() - kCloseSize - kCloseMargin, kCloseMargin);
  _close->raise();
}

void WebAppPopup::closeDialog() {
  // Outside a modal route this does nothing.
  if (ModalRoute *route = ModalRoute::of(this)) route->close();
}

QCoro::Task<> showWebAppPopup(QWidget *context, WebAppPopup *popup) {
  ModalRoute::Options route;
  route.placement = ModalRoute::Placement::dialog;
  route.margin = WebAppPopup::inset;
  // Resumes once the route closes; the margin matches the inset that popupSize subtracts.
  co_await ModalRoute::open(context, popup, route);
}

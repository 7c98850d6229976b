/*
 * Builds the sign-in dialog: a painted header of title, address line and close key over a browser
 * view that adopts the page's window by its id. The view's title and URL changes feed setTitle and
 * setAddress. Its close request and the close key both end in closePopup. Windows the page opens
 * either go out through sinkRequested or are released to the registry. showAuthPopup puts the
 * popup on a modal route over a context widget and waits for it to close.
 */
#include "studio/web/auth_popup.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "studio/web/studio_urls.h"
#include "studio/web/studio_web_settings.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painted_button.h"

#include <QMetaMethod>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace {

constexpr int headerHeight = 58;
constexpr double cornerRadius = 10;
constexpr QRgb headerColor = 0xFFF8FAFC;
constexpr QRgb lineColor = 0xFFE2E8F0;
constexpr QRgb titleColor = 0xFF111827;
constexpr QRgb addressColor = 0xFF475569;
constexpr QRgb awayColor = 0xFFB45309;

// The header's close key: a close icon that darkens its round backdrop under the pointer.
class CloseKey : public PaintedButton {
 public:
  // The fixed 32 by 32 square is what paintEvent fills with the round backdrop; WA_Hover makes
  // entering and leaving repaint the key, so the backdrop follows the pointer.
  explicit CloseKey(QWidget *parent) : PaintedButton(parent) {
    setFixedSize(32, 32);
    setToolTip(QStringLiteral("Close"));
    setAccessibleName(QStringLiteral("Close"));
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 18));
      p.drawEllipse(QRectF(rect()));
    }
    MaterialIcons::paint(p, rect(), 0xe5cd /* close */, QColor::fromRgba(titleColor), 20);
    // Inset by 4 on each side, the ring's rectangle is 24 by 24 with radius 12, so it is a circle
    // inside the key.
    paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 12);
  }
};

// The host the window is on, under the title: a lock for https, a warning sign and plain words
// when the window has left the sign-in hosts.
class AddressLine : public QWidget {
 public:
  explicit AddressLine(QWidget *parent) : QWidget(parent) {
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

  void show(const QString &host, bool secure, bool away) {
    _host = host;
    _secure = secure;
    _away = away;
    setAccessibleName(text());
    setToolTip(text());
    update();
  }

  QString text() const {
    // No host (a blank or non-web page) gives empty text, so the tooltip and accessible name go
    // blank and paintEvent draws nothing.
    if (_host.isEmpty()) return {};
    return _away ? QStringLiteral("Not a sign-in page: ") + _host : _host;
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (_host.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(_away ? awayColor : addressColor);
    int x = 0;
    const char16_t icon = _away ? char16_t(0xe002) /* warning */ : char16_t(0xe897) /* lock */;
    // Only a secure or away host gets an icon; a plain http host that is not away starts its text
    // at x = 0 instead of 20.
    if (_away || _secure) {
      MaterialIcons::paint(p, QRectF(0, 1, 16, 16), icon, color, 14);
      x = 20;
    }
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(_away ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(color);
    const QRect box(x, 0, width() - x, height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideMiddle, box.width()));
  }

 private:
  QString _host;
  bool _secure = false;
  bool _away = false;
};

}  // namespace

// For a window of 800 by 600 with nothing requested: wantW = 520 and wantH = 680, so the width is
// min(520, 768) = 520 and the height is min(680, 568) = 568. The 200 floor applies only to the
// window's bound, so in a window 100 wide the popup is 200 wide.
QSize AuthPopup::popupSize(const QSize &window, const QSize &requested) {
  const int wantW = std::max(requested.width() > 0 ? requested.width() : 520, 420);
  const int wantH = std::max(requested.height() > 0 ? requested.height() : 680, 560);
  return {std::min(wantW, std::max(window.width() - 32, 200)),
          std::min(wantH, std::max(window.height() - 32, 200))};
}

AuthPopup::AuthPopup(const web::NewWindowRequest &request, QWidget *parent)
    : QWidget(parent), _requested(request.geometry.size()), _windowId(request.windowId) {
  setObjectName(QStringLiteral("auth-popup"));
  setAccessibleName(_title);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("auth-popup-header"));
  header->setFixedHeight(headerHeight);
  auto *row = new QHBoxLayout(header);
  // The bottom margin of 1 keeps the row off the one-pixel line that paintEvent draws at the
  // header's foot.
  row->setContentsMargins(16, 0, 6, 1);
  row->setSpacing(8);
  _titleLabel = new QLabel(header);
  QFont font = _titleLabel->font();
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  _titleLabel->setFont(font);
  _titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(titleColor).name()));
  // An ignored width keeps a long title from widening the header; setTitle elides it to whatever
  // width the label gets.
  _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _addressLine = new AddressLine(header);
  _addressLine->setObjectName(QStringLiteral("auth-popup-address"));
  auto *lines = new QVBoxLayout;
  lines->setContentsMargins(0, 8, 0, 8);
  lines->setSpacing(2);
  lines->addWidget(_titleLabel);
  lines->addWidget(_addressLine);
  row->addLayout(lines, 1);
  _close = new CloseKey(header);
  row->addWidget(_close);
  layout->addWidget(header);
  connect(_close, &QAbstractButton::clicked, this, &AuthPopup::closePopup);

  // The page's window, taken over with the studio's settings; no scripts of ours run in it.
  web::BrowserView::Options options;
  options.settings = studioWebSettings();
  options.windowId = request.windowId;
  _view = new web::BrowserView(options, this);
  layout->addWidget(_view, 1);

  web::WebViewHandle *h = _view->handle();
  connect(h, &web::WebViewHandle::titleChanged, this, &AuthPopup::setTitle);
  connect(_view, &QWebEngineView::urlChanged, this, &AuthPopup::setAddress);
  connect(_view->page(), &QWebEnginePage::windowCloseRequested, this, &AuthPopup::closePopup);
  connect(h, &web::WebViewHandle::createWindowRequested, this,
          [this](const web::NewWindowRequest &inner) {
            // The engine made a window for it; a sink takes that window (nobody listening: it is
            // let go), and a web address opens here instead.
            if (isSignalConnected(QMetaMethod::fromSignal(&AuthPopup::sinkRequested)))
              emit sinkRequested(inner.windowId);
            else
              web::WindowRegistry::instance().release(inner.windowId);
            // A request with no URL gives an empty scheme and loads nothing; schemes other than
            // http and https are not loaded either.
            const QString scheme = inner.url ? inner.url->scheme().toLower() : QString();
            if (scheme == u"http" || scheme == u"https") _view->handle()->loadUrl(*inner.url);
          });
  connect(h, &web::WebViewHandle::downloadOffered, this, &AuthPopup::downloadOffered);
  // The view adopted a window that may already hold a page; these calls show its present title and
  // address before any change signal arrives.
  setTitle(h->title());
  setAddress(h->url());
}

void AuthPopup::setAddress(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  // An empty window (about:blank, or nothing loaded yet) is on no host.
  _host = (scheme == u"http" || scheme == u"https") ? url.host().toLower() : QString();
  _secure = scheme == u"https";
  // An empty host is never away, so a blank window shows neither a warning nor plain words.
  _away = !_host.isEmpty() && !isSignInHost(_host);
  static_cast<AddressLine *>(_addressLine)->show(_host, _secure, _away);
}

QSize AuthPopup::sizeHint() const {
  const QWidget *top = window();
  // When the popup is its own window, the window size is taken as 0 by 0, which popupSize turns
  // into 200 by 200.
  return popupSize(top && top != this ? top->size() : QSize(0, 0), _requested);
}

void AuthPopup::setTitle(const QString &pageTitle) {
  const QString trimmed = pageTitle.trimmed();
  // A title of only whitespace falls back to untitled; the label shows it elided to its width, and
  // the tooltip keeps it whole.
  _title = trimmed.isEmpty() ? QString::fromLatin1(untitled) : trimmed;
  _titleLabel->setText(
      _titleLabel->fontMetrics().elidedText(_title, Qt::ElideRight, _titleLabel->width()));
  _titleLabel->setToolTip(_title);
  setAccessibleName(_title);
}

void AuthPopup::closePopup() {
  // _closed makes every later call return at once, so the route is closed or the deletion
  // scheduled only once.
  if (_closed) return;
  _closed = true;
  // Inside a modal route the route closes it; shown any other way, the popup schedules its own
  // deletion.
  if (ModalRoute *route = ModalRoute::of(this))
    route->close();
  else
    deleteLater();
}

void AuthPopup::resizeEvent(QResizeEvent *) {
  // The corners are round; the page's view is cut to them.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  // The mask cuts child widgets too, so the browser view's square corners do not show past the
  // rounded outline.
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
  // The label's width may have changed, so the stored title is elided again for it.
  setTitle(_title);
}

void AuthPopup::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  QPainterPath header;
  // The header shape runs cornerRadius below the header and is clipped at headerHeight, so its top
  // corners stay round and its bottom edge is straight.
  header.addRoundedRect(QRectF(0, 0, width(), headerHeight + cornerRadius), cornerRadius,
                        cornerRadius);
  p.save();
  p.setClipRect(QRect(0, 0, width(), headerHeight));
  p.setBrush(QColor::fromRgba(headerColor));
  p.drawPath(header);
  p.restore();
  p.fillRect(QRect(0, headerHeight - 1, width(), 1), QColor::fromRgba(lineColor));
}

QCoro::Task<> showAuthPopup(QWidget *context, AuthPopup *popup) {
  if (!context) {
    // Nothing will show the popup, so its adopted window is released to the registry before the
    // popup is deleted.
    web::WindowRegistry::instance().release(popup->windowId());
    delete popup;
    co_return;
  }
  ModalRoute::Options options;
  options.barrierColor = QColor(0, 0, 0, 0x8A);  // 54% black
  // A press on the barrier does not close the popup; only the close key or the page's own close
  // request does.
  options.barrierDismissible = false;
  options.margin = 16;  // the popup's own size keeps this far from the window's edges
  co_await ModalRoute::open(context, popup, options);
}

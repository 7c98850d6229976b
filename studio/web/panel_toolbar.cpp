/*
 * Lays out the panel's bar at the fixed height barHeight: Back, Forward and Reload, then the title
 * taking the spare width, then Close, with each key's click re-emitted as a request signal.
 * setTitle keeps the full title and shows it elided, and an event filter on the label elides it
 * again whenever the label resizes.
 */
#include "studio/web/panel_toolbar.h"

#include "studio/web/toolbar_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr QRgb barColor = 0xFFF8FAFC;
constexpr QRgb lineColor = 0xFFE2E8F0;
constexpr QRgb titleColor = 0xFF111827;
}  // namespace

PanelToolbar::PanelToolbar(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("panel-toolbar"));
  setFixedHeight(barHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(6);

  _back = new ToolbarButton(QStringLiteral("←"), QStringLiteral("Back"), this);
  _forward = new ToolbarButton(QStringLiteral("→"), QStringLiteral("Forward"), this);
  _reload = new ToolbarButton(QStringLiteral("⟳"), QStringLiteral("Reload"), this);
  _close = new ToolbarButton(QStringLiteral("✕  Close"), QStringLiteral("Close (Esc)"), this);
  connect(_back, &ToolbarButton::clicked, this, &PanelToolbar::backRequested);
  connect(_forward, &ToolbarButton::clicked, this, &PanelToolbar::forwardRequested);
  connect(_reload, &ToolbarButton::clicked, this, &PanelToolbar::reloadRequested);
  connect(_close, &ToolbarButton::clicked, this, &PanelToolbar::closeRequested);

  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("panel-title"));
  QFont font = _title->font();
  font.setPixelSize(13);  // 13.33: pixel sizes are whole
  font.setWeight(QFont::Bold);
  _title->setFont(font);
  _title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(titleColor).name()));
  // A long title is cut, never pushing Close out of the bar.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _title->setMinimumWidth(0);
  _title->installEventFilter(this);

  row->addWidget(_back);
  row->addWidget(_forward);
  row->addWidget(_reload);
  // The spacer is 12 less the row spacing, so with the spacing that follows it the gap on each
  // side of the title comes to 12.
  row->addSpacing(12 - row->spacing());
  row->addWidget(_title, 1);
  row->addSpacing(12 - row->spacing());
  row->addWidget(_close);

  // A fresh panel has nowhere to go back to.
  _back->setVisible(false);
}

void PanelToolbar::setTitle(const QString &title) {
  _fullTitle = title;
  showTitle();
}

// Showing or hiding Back changes the title's width, and the resize filter then elides the title
// again.
void PanelToolbar::setCanGoBack(bool canGoBack) { _back->setVisible(canGoBack); }

void PanelToolbar::showTitle() {
  _title->setText(_title->fontMetrics().elidedText(_fullTitle, Qt::ElideRight, _title->width()));
}

bool PanelToolbar::eventFilter(QObject *watched, QEvent *event) {
  // The title's room changes with the bar's width and with the Back key coming and going.
  if (watched == _title && event->type() == QEvent::Resize) showTitle();
  // The event is passed on unchanged, so the label still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void PanelToolbar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(barColor));
  // A one-pixel line along the bottom row separates the bar from the page below.
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(lineColor));
}

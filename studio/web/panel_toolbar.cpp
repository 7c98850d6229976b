#include "studio/web/panel_toolbar.h"

#include "studio/app/studio_controller.h"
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

PanelToolbar::PanelToolbar(StudioController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("panel-toolbar"));
  setFixedHeight(barHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(6);

  QPointer<StudioController> c(controller);
  _back = new ToolbarButton(
      QStringLiteral("←"), QStringLiteral("Back"),
      [c] {
        if (c) c->panelBack();
      },
      this);
  _forward = new ToolbarButton(
      QStringLiteral("→"), QStringLiteral("Forward"),
      [c] {
        if (c) c->panelForward();
      },
      this);
  _reload = new ToolbarButton(
      QStringLiteral("⟳"), QStringLiteral("Reload"),
      [c] {
        if (c) c->panelReload();
      },
      this);
  _close = new ToolbarButton(
      QStringLiteral("✕  Close"), QStringLiteral("Close (Esc)"),
      [c] {
        if (c) c->hidePanel();
      },
      this);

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
  row->addSpacing(12 - row->spacing());
  row->addWidget(_title, 1);
  row->addSpacing(12 - row->spacing());
  row->addWidget(_close);

  connect(controller, &StudioController::changed, this, &PanelToolbar::sync);
  sync();
}

void PanelToolbar::sync() {
  StudioController *c = _controller;
  if (!c) return;
  _back->setVisible(c->panelCanGoBack);
  _fullTitle = c->panelTitle.value_or(QString());
  showTitle();
}

void PanelToolbar::showTitle() {
  _title->setText(_title->fontMetrics().elidedText(_fullTitle, Qt::ElideRight, _title->width()));
}

bool PanelToolbar::eventFilter(QObject *watched, QEvent *event) {
  // The title's room changes with the bar's width and with the Back key coming and going.
  if (watched == _title && event->type() == QEvent::Resize) showTitle();
  return QWidget::eventFilter(watched, event);
}

void PanelToolbar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(barColor));
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(lineColor));
}

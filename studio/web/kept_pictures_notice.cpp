/*
 * Builds the dark rounded notice: a white 14-pixel label holding the count sentence, followed by
 * Show, Save all and close keys. Each key is a ToolbarButton whose click is re-emitted as the
 * matching signal. setCount rewrites the label and the accessible description together; nothing
 * else changes after construction.
 */
#include "studio/web/kept_pictures_notice.h"

#include "studio/web/toolbar_button.h"
#include "ui/accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr QRgb cardColor = 0xF2111827;
constexpr int radius = 12;
}  // namespace

KeptPicturesNotice::KeptPicturesNotice(QWidget *parent) : QWidget(parent) {
  // The translucent background leaves the area outside paintEvent's rounded card see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(18, 10, 10, 10);
  row->setSpacing(8);
  _text = new QLabel(this);
  _text->setObjectName(QStringLiteral("keptText"));
  QFont f = _text->font();
  f.setPixelSize(14);
  _text->setFont(f);
  QPalette palette = _text->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  _text->setPalette(palette);
  row->addWidget(_text);
  row->addSpacing(8);
  const auto key = [this, row](const QString &label, const QString &tip, const char *name) {
    auto *button = new ToolbarButton(label, tip, this);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
    return button;
  };
  connect(key(QStringLiteral("Show"), QStringLiteral("Show the kept pictures"), "keptShow"),
          &QAbstractButton::clicked, this, &KeptPicturesNotice::showRequested);
  connect(key(QStringLiteral("Save all"), QStringLiteral("Save the kept pictures to Downloads"),
              "keptSaveAll"),
          &QAbstractButton::clicked, this, &KeptPicturesNotice::saveAllRequested);
  connect(key(QStringLiteral("✕"), QStringLiteral("Close"), "keptClose"), &QAbstractButton::clicked,
          this, &KeptPicturesNotice::closeRequested);
}

QString KeptPicturesNotice::textFor(int count) {
  // For 1 this gives "1 picture from before the reload was kept"; for 3 or for 0 it uses
  // "pictures" and "were".
  return QStringLiteral("%1 %2 from before the reload %3 kept")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"),
           count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

void KeptPicturesNotice::setCount(int count) {
  _text->setText(textFor(count));
  // The description is set from the label's text so that a screen reader hears what is shown.
  a11y::describe(this, _text->text());
}

QString KeptPicturesNotice::text() const { return _text->text(); }

// The hint is the row layout's, margins included, so the card fits its label and keys.
QSize KeptPicturesNotice::sizeHint() const { return layout()->sizeHint(); }

void KeptPicturesNotice::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(cardColor));
  p.drawRoundedRect(QRectF(rect()), radius, radius);
}

#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace a11y {
namespace {

const char *const kDecorationProperty = "vexalDecoration";
const char *const kLiveProperty = "vexalLive";

// A decoration exposes nothing: no role, no text, no children, never focusable, and reported
// invisible so readers skip it while walking the screen.
class DecorationInterface : public QAccessibleWidget {
 public:
  explicit DecorationInterface(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QString text(QAccessible::Text) const override { return QString(); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// A live widget is a notification whose name is what it shows.
class LiveInterface : public QAccessibleWidget {
 public:
  explicit LiveInterface(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
    if (const auto *label = qobject_cast<const QLabel *>(widget())) {
      return label->textFormat() == Qt::PlainText
                 ? label->text()
                 : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    }
    return QString();
  }
};

QAccessibleInterface *interfaceFactory(const QString &, QObject *object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  if (widget->property(kDecorationProperty).toBool()) return new DecorationInterface(widget);
  if (widget->property(kLiveProperty).toBool()) return new LiveInterface(widget);
  return nullptr;
}

void installFactoryOnce() {
  static const bool installed = [] {
    QAccessible::installFactory(interfaceFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

// Qt keeps one interface per object once asked for, and some widgets ask for their own while
// being built (a label setting its text); drop it so the next question reaches the factory.
void forgetInterface(QWidget *widget) {
  if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace

void hideDecoration(QWidget *widget) {
  if (!widget) return;
  installFactoryOnce();
  widget->setProperty(kDecorationProperty, true);
  widget->setFocusPolicy(Qt::NoFocus);
  forgetInterface(widget);
}

bool isDecoration(const QObject *object) {
  return object && object->property(kDecorationProperty).toBool();
}

void describe(QWidget *widget, const QString &name, const QString &description) {
  if (!widget) return;
  widget->setAccessibleName(name);
  if (!description.isNull()) widget->setAccessibleDescription(description);
}

void markLive(QWidget *widget) {
  if (!widget) return;
  installFactoryOnce();
  widget->setProperty(kLiveProperty, true);
  forgetInterface(widget);
}

bool isLive(const QObject *object) { return object && object->property(kLiveProperty).toBool(); }

void announce(QWidget *widget, const QString &text) {
  if (!widget) return;
  markLive(widget);
  widget->setAccessibleName(text);
  // setAccessibleName already reports the name change; the alert asks readers to speak it now.
  QAccessibleEvent alert(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void focusFirstControl(QWidget *container) {
  if (!container) return;
  const auto usable = [container](QWidget *w) {
    return w && w != container && container->isAncestorOf(w) && w->isVisibleTo(container) &&
           w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
  };
  QWidget *target = container->focusWidget();
  if (!usable(target)) {
    target = nullptr;
    for (QWidget *w = container->nextInFocusChain(); w && w != container;
         w = w->nextInFocusChain()) {
      if (usable(w)) {
        target = w;
        break;
      }
    }
  }
  (target ? target : container)->setFocus(Qt::OtherFocusReason);
}

bool hasPrivateUseCharacter(const QString &text) {
  for (char32_t c : text.toUcs4()) {
    if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
        (c >= 0x100000 && c <= 0x10FFFD))
      return true;
  }
  return false;
}

}  // namespace a11y

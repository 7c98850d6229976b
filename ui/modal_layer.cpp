/*
 * Finds and closes modal layers among a window's direct children, where the last child is the one
 * raised last.
 */
#include "ui/modal_layer.h"

ModalLayer::ModalLayer(QWidget *window) : QWidget(window) {}

ModalLayer *ModalLayer::topmost(const QWidget *window) {
  if (!window) return nullptr;
  // Children are kept in stacking order: the last one is drawn on top.
  const QObjectList children = window->children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    auto *layer = qobject_cast<ModalLayer *>(*it);
    // `topmost` also skips hidden layers, while `withdrawAll` still withdraws them.
    if (layer && !layer->isClosing() && !layer->isHidden()) return layer;
  }
  return nullptr;
}

void ModalLayer::withdrawAll(const QWidget *window) {
  if (!window) return;
  const QObjectList children = window->children();
  // The loop walks a copy of the child list taken beforehand, so layers that withdraw and delete
  // themselves do not disturb it.
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    auto *layer = qobject_cast<ModalLayer *>(*it);
    if (layer && !layer->isClosing()) layer->withdraw();
  }
}

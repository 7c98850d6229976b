/*
 * Keeps the shell's fixed settings and one process-wide first-screen factory, and run applies
 * them: the default locale, an application palette built from the seed colour, and the first
 * screen added to a zero-margin vertical layout. Setting a factory replaces any earlier one, and
 * run calls it once per call.
 */
#include "app/vexal_studio_app.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A function-local static, so the factory exists before any caller registers one, whatever the
// order of static initialisation.
VexalStudioApp::ScreenFactory &firstScreenFactory() {
  static VexalStudioApp::ScreenFactory factory;
  return factory;
}

// A light palette from the seed colour: the seed is the accent, surfaces stay near white.
QPalette lightPaletteFrom(const QColor &seed) {
  QPalette p = QApplication::palette();
  const QColor surface(0xFE, 0xFB, 0xFF);
  const QColor onSurface(0x1B, 0x1B, 0x1F);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, seed.lighter(185));
  p.setColor(QPalette::Text, onSurface);
  p.setColor(QPalette::WindowText, onSurface);
  p.setColor(QPalette::Button, surface);
  p.setColor(QPalette::ButtonText, seed.darker(120));
  p.setColor(QPalette::Highlight, seed);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, seed);
  p.setColor(QPalette::ToolTipBase, onSurface);
  p.setColor(QPalette::ToolTipText, surface);
  return p;
}

}  // namespace

const VexalStudioApp::Settings &VexalStudioApp::settings() {
  static const Settings s;
  return s;
}

bool VexalStudioApp::hasFirstScreenFactory() { return bool(firstScreenFactory()); }

void VexalStudioApp::setFirstScreenFactory(ScreenFactory factory) {
  firstScreenFactory() = std::move(factory);
}

void VexalStudioApp::run(QWidget &window) {
  const Settings &s = settings();
  QLocale::setDefault(s.locale);
  // The window palette keeps the black background set by the window preparation.
  const QColor windowBackground = window.palette().color(QPalette::Window);
  QApplication::setPalette(lightPaletteFrom(s.seedColor));
  QPalette windowPalette = window.palette();
  windowPalette.setColor(QPalette::Window, windowBackground);
  window.setPalette(windowPalette);

  if (!window.layout()) {
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  if (const auto &factory = firstScreenFactory()) {
    // A factory that returns null adds nothing to the layout.
    if (QWidget *screen = factory(&window)) window.layout()->addWidget(screen);
  }
}

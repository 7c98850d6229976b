/*
 * Describes the toolkit's screens as DisplayInfo records. It emits changed when a screen is added,
 * removed or becomes primary, or when its geometry, available area or logical DPI changes. The
 * constructor watches the screens present at start and each screen added later; without a GUI
 * application it connects nothing.
 */
#include "platform/qt_screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

DisplayInfo describe(const QScreen *screen) {
  DisplayInfo d;
  // A null screen yields a default-built record.
  if (!screen) return d;
  d.name = screen->name();
  d.geometry = screen->geometry();
  d.visibleArea = screen->availableGeometry();
  // An empty available area is replaced by the full geometry, so callers get the whole screen
  // rather than nothing.
  if (d.visibleArea.isEmpty()) d.visibleArea = d.geometry;
  d.devicePixelRatio = screen->devicePixelRatio();
  d.logicalDpi = screen->logicalDotsPerInch();
  d.primary = screen == QGuiApplication::primaryScreen();
  return d;
}

}  // namespace

QtScreenInfo::QtScreenInfo(QObject *parent) : ScreenInfo(parent) {
  auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  if (!app) return;
  for (QScreen *s : QGuiApplication::screens()) watch(s);
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *s) {
    watch(s);
    emit changed();
  });
  connect(app, &QGuiApplication::screenRemoved, this, [this] { emit changed(); });
  connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { emit changed(); });
}

void QtScreenInfo::watch(QScreen *screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { emit changed(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { emit changed(); });
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { emit changed(); });
}

QList<DisplayInfo> QtScreenInfo::displays() const {
  QList<DisplayInfo> all;
  for (const QScreen *s : QGuiApplication::screens()) all.append(describe(s));
  return all;
}

DisplayInfo QtScreenInfo::displayAt(QPoint point) const {
  const QScreen *at = QGuiApplication::screenAt(point);
  // A point outside every screen falls back to the primary screen.
  return describe(at ? at : QGuiApplication::primaryScreen());
}

DisplayInfo QtScreenInfo::cursorDisplay() const { return displayAt(QCursor::pos()); }

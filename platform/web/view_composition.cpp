#include "platform/web/view_composition.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QStringList>

namespace web {
namespace {

std::optional<QString> displayGlRenderer() {
  QOpenGLContext context;
  if (QOpenGLContext *shared = QOpenGLContext::globalShareContext())
    context.setFormat(shared->format());
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto *renderer =
      reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
  std::optional<QString> answer;
  if (renderer) answer = QString::fromLatin1(renderer);
  context.doneCurrent();
  return answer;
}

}  // namespace

bool isSoftwareRasteriser(const QString &glRenderer) {
  static const QStringList software = {
      QStringLiteral("llvmpipe"),         QStringLiteral("softpipe"),
      QStringLiteral("swrast"),           QStringLiteral("Software Rasterizer"),
      QStringLiteral("SwiftShader"),      QStringLiteral("Microsoft Basic Render Driver"),
      QStringLiteral("GDI Generic")};
  for (const QString &name : software)
    if (glRenderer.contains(name, Qt::CaseInsensitive)) return true;
  return false;
}

CompositionChoice chooseViewComposition(const std::optional<QString> &glRenderer,
                                        const QString &userBackend) {
  using enum ViewComposition;
  if (!userBackend.isEmpty()) {
    const ViewComposition asked =
        userBackend.compare(QLatin1String("software"), Qt::CaseInsensitive) == 0 ? software
                                                                                  : openGl;
    return {asked, QStringLiteral("scene graph backend \"%1\" set by the user").arg(userBackend)};
  }
  if (!glRenderer) return {software, QStringLiteral("no OpenGL on this display")};
  if (isSoftwareRasteriser(*glRenderer))
    return {software, QStringLiteral("OpenGL is a software rasteriser (%1)").arg(*glRenderer)};
  return {openGl, QStringLiteral("OpenGL renderer %1").arg(*glRenderer)};
}

const CompositionChoice &settleViewComposition() {
  static const CompositionChoice choice = [] {
    const QString userBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    // The toolkit applies the user's own backend itself; there is nothing to read or set then.
    const CompositionChoice c = chooseViewComposition(
        userBackend.isEmpty() ? displayGlRenderer() : std::nullopt, userBackend);
    if (userBackend.isEmpty() && c.composition == ViewComposition::software)
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qInfo("web: browser views composed %s: %s",
          c.composition == ViewComposition::software ? "in software" : "through OpenGL",
          qPrintable(c.reason));
    return c;
  }();
  return choice;
}

}  // namespace web

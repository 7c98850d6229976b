/*
 * Decides whether browser views compose in software or through OpenGL, in phases that share one
 * static Preparation record. prepareViewComposition runs before the application object exists;
 * when the memory file recalls software on this display, it turns off the xcb GL integration and
 * selects the software scene graph. viewCompositionApplicationMade follows the application's
 * construction and removes that variable, but only if this code set it. settleViewComposition
 * decides once per process: it probes the GL renderer when nothing was prepared and the user set
 * no backend, then updates the memory file.
 */
#include "platform/web/view_composition.h"

#include "platform/web/composition_memory.h"

#include <QDateTime>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QStringList>

namespace web {
namespace {

// What prepareViewComposition() found and did.
struct Preparation {
  QString memoryFile;
  bool withoutOpenGl = false;
  bool integrationSetHere = false;
};

Preparation &preparation() {
  static Preparation p;
  return p;
}

// Creates a throwaway context on an offscreen surface, taking the format of the global share
// context when there is one, and reads GL_RENDERER. It returns none when any step fails, and the
// chooser treats that as no OpenGL.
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

// A case-insensitive substring test, so "llvmpipe (LLVM 15.0, 256 bits)" counts as software.
bool isSoftwareRasteriser(const QString &glRenderer) {
  static const QStringList software = {
      QStringLiteral("llvmpipe"),    QStringLiteral("softpipe"),
      QStringLiteral("swrast"),      QStringLiteral("Software Rasterizer"),
      QStringLiteral("SwiftShader"), QStringLiteral("Microsoft Basic Render Driver"),
      QStringLiteral("GDI Generic")};
  for (const QString &name : software)
    if (glRenderer.contains(name, Qt::CaseInsensitive)) return true;
  return false;
}

CompositionChoice chooseViewComposition(const std::optional<QString> &glRenderer,
                                        const QString &userBackend) {
  using enum ViewComposition;
  // A backend set by the user wins. Only the word software, in any letter case, means software;
  // every other name means OpenGL.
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

bool prepareViewComposition(const QString &memoryFile) {
  Preparation &p = preparation();
  p.memoryFile = memoryFile;
  // The user's own choices are applied by the toolkit itself.
  if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
      !qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
    return false;
  const CompositionMemory memory(memoryFile);
  if (!memory.remembersSoftware(CompositionMemory::currentDisplay(),
                                QDateTime::currentDateTimeUtc()))
    return false;
  // Must happen before the application object loads the platform plugin, which reads this
  // variable; the graphics API must likewise be chosen before the first Quick window exists.
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  p.withoutOpenGl = true;
  p.integrationSetHere = true;
  return true;
}

void viewCompositionApplicationMade() {
  Preparation &p = preparation();
  if (p.integrationSetHere) qunsetenv("QT_XCB_GL_INTEGRATION");
  p.integrationSetHere = false;
}

const CompositionChoice &settleViewComposition() {
  // The lambda runs on the first call only; later calls return the same decision without probing
  // again or touching the memory file.
  static const CompositionChoice choice = [] {
    const Preparation &p = preparation();
    CompositionChoice c;
    if (p.withoutOpenGl) {
      // Started without OpenGL, there is nothing to ask; the memory says when to ask again.
      c = {ViewComposition::software,
           QStringLiteral("an earlier start on this display found OpenGL in software")};
    } else {
      const QString userBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
      // The toolkit applies the user's own backend itself; there is nothing to read or set then.
      c = chooseViewComposition(userBackend.isEmpty() ? displayGlRenderer() : std::nullopt,
                                userBackend);
      if (userBackend.isEmpty()) {
        if (c.composition == ViewComposition::software)
          QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // A software finding rewrites the record with the current time, and an OpenGL finding
        // deletes it, so the next start probes again.
        CompositionMemory memory(p.memoryFile);
        if (c.composition == ViewComposition::software)
          memory.rememberSoftware(CompositionMemory::currentDisplay(),
                                  QDateTime::currentDateTimeUtc());
        else
          memory.forget();
      }
    }
    qInfo("web: browser views composed %s: %s",
          c.composition == ViewComposition::software ? "in software" : "through OpenGL",
          qPrintable(c.reason));
    return c;
  }();
  return choice;
}

}  // namespace web

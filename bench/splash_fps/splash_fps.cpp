// splash_fps: frames the studio splash paints per second over 5 s, in a 1440 x 900 window.
// Runs on the platform the environment gives (offscreen when none is set). Aim: at least 54.

#include "studio/splash/splash_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SplashView splash;
  splash.resize(1440, 900);
  splash.show();

  // Measure after the first second, when the window is up and the first frames are behind it.
  qint64 startFrames = 0;
  QElapsedTimer clock;
  QTimer::singleShot(1000, Qt::PreciseTimer, &app, [&] {
    startFrames = splash.framesPainted();
    clock.start();
    QTimer::singleShot(5000, Qt::PreciseTimer, &app, [&] {
      const double seconds = clock.nsecsElapsed() / 1e9;
      const qint64 frames = splash.framesPainted() - startFrames;
      std::printf("splash_fps: %lld frames in %.2f s = %.1f frames per second (platform %s)\n",
                  static_cast<long long>(frames), seconds, frames / seconds,
                  qPrintable(QGuiApplication::platformName()));
      app.quit();
    });
  });
  return app.exec();
}

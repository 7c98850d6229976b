// Runs one of the studio's writing paths in a process of its own, so that a test can start it
// with a small file-size limit and see what a full disk does to it, or kill it mid-write. Prints
// what the studio prints; "done" when the path returned.
//
//   disk_writer download <url>
//   disk_writer web-app-download <url>     (the web app screen's download of a page's link)
//   disk_writer data-url <bytes>
//   disk_writer diagnostics <folder> <bytes>
//   disk_writer receive <relay base> <folder> [token]   (prints "room <id>", serves until killed)
//   disk_writer start <folder>    (what the next start does to the Downloads folder, the web app
//                                  screen's folder and <folder>)

#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "screens/webapp/download_bridge.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/downloads/download_saver.h"
#include "studio/phone/pc_link.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <qcoro/qcorotask.h>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  const QString mode = args.value(0);
  if (mode == u"download") {
    // The test's server is on loopback.
    DownloadSaver::Limits limits;
    limits.allowLoopback = true;
    DownloadSaver saver({}, limits);
    QCoro::waitFor(saver.fromRequest({QUrl(args.value(1)), {}}));
  } else if (mode == u"web-app-download") {
    webapp::DownloadBridge::Screen screen;
    screen.shown = [] { return true; };
    screen.view = []() -> web::WebViewHandle * { return nullptr; };
    // The notice goes when the queue is worked off.
    screen.setNotice = [&app](bool downloading, const QString &) {
      if (!downloading) app.quit();
    };
    screen.requestStoragePermission = []() -> QCoro::Task<bool> { co_return true; };
    screen.confirm = [](const QString &) {};
    FetchLimits limits;
    limits.allowLoopback = true;
    webapp::DownloadBridge bridge(std::move(screen), true, limits);
    bridge.downloadFile(args.value(1));
    app.exec();
  } else if (mode == u"data-url") {
    DownloadSaver saver;
    const QByteArray bytes(args.value(1).toLongLong(), 'x');
    QCoro::waitFor(saver.fromDataUrl(
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()),
        QStringLiteral("big.png")));
  } else if (mode == u"diagnostics") {
    StudioDiagnostics diagnostics(args.value(1), nullptr);
    diagnostics.writeText(QStringLiteral("app-source.html"),
                          QString(args.value(2).toLongLong(), u'x'));
    diagnostics.log(QStringLiteral("after the dump"));
  } else if (mode == u"receive") {
    const QString token = args.value(3, QStringLiteral("t"));
    PcLink link(
        args.value(2), [] { return QList<SharedFile>(); },
        [token]() -> QCoro::Task<std::optional<QString>> { co_return token; }, args.value(1));
    QObject::connect(&link, &PcLink::fileReceived, &link,
                     [](const QString &name) { std::printf("received %s\n", qPrintable(name)); });
    std::printf("room %s\n", qPrintable(link.roomId()));
    std::fflush(stdout);
    link.start();
    return app.exec();
  } else if (mode == u"start") {
    // A studio that starts sweeps its Downloads folder, a web app screen its own folder, a phone
    // link its receive folder.
    DownloadSaver saver;
    webapp::DownloadBridge bridge({}, false, {});
    PcLink link(args.value(1), {}, {}, QStringLiteral("http://127.0.0.1:9"));
  } else {
    std::fprintf(stderr, "unknown mode\n");
    return 2;
  }
  std::printf("done\n");
  return 0;
}

// From pressing "Send to phone" to the dialog shown with 40 page pictures of about 4 MiB, through
// the real engine and web channel: a page at the studio's address shows the pictures as data
// addresses, the studio's own page script answers the collection, and the UI thread's worst stall
// is measured meanwhile. Two runs in one process: the page answering as it did before (three whole
// pictures per message, printed as the reference) and as the studio page does now (one picture
// per message, long addresses in parts). Aims: the dialog shown within 300 ms after the
// collection window, no stall over 16 ms from the press to the last tile.
//
// Needs a D-Bus session for nothing; runs offscreen unless a display is given.
#include "bench_home.h"
#include "bench_link.h"
#include "devstack_relay.h"
#include "offline_studio.h"
#include "platform/platform.h"
#include "platform/web/web_view_handle.h"
#include "stall_meter.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kImages = 40;

// The studio page stand-in: a prompt (so the studio reports ready) and the pictures as data
// addresses. With "?reference" it answers the collection itself, as the studio page did before:
// three whole pictures per message.
const char *kPage = R"HTML(<!doctype html><html><head><title>bench studio</title>
<style>body{margin:0} img{width:64px;height:64px;display:inline-block}</style></head>
<body><textarea aria-label="Prompt"></textarea><div id="pics"></div><script>
var shown = 0;
for (var i = 0; i < %1; i++) (function (i) {
  fetch('/pic/' + i).then(function (r) { return r.blob(); }).then(function (blob) {
    return new Promise(function (done) {
      var reader = new FileReader();
      reader.onload = function () { done(reader.result); };
      reader.readAsDataURL(blob);
    });
  }).then(function (url) {
    var img = document.createElement('img');
    img.onload = function () { shown++; };
    img.src = url;
    document.getElementById('pics').appendChild(img);
  });
})(i);
if (location.search.indexOf('reference') >= 0)
  window.addEventListener('vexal-host', function (e) {
    if (e.data !== 'vexal-collect-images') return;
    e.stopImmediatePropagation();
    var items = [];
    for (var k = 0; k < document.images.length; k++)
      items.push({src: document.images[k].src, name: '', width: 1180, height: 1180});
    for (var k = 0; k < items.length; k += 3)
      window.vexalHost.callHandler('vexal',
          JSON.stringify({type: 'vexal-images', items: items.slice(k, k + 3)}));
  }, true);
</script></body></html>)HTML";

struct Figures {
  double collectedMs = -1, windowStall = 0, windowCpu = 0;
  double shownMs = -1, stall = 0, stallCpu = 0;
  double picturesMs = -1, picturesStall = 0, picturesCpu = 0;
  qsizetype tiles = 0;
};

std::optional<Figures> run(const QString &url) {
  StudioSurface surface(url, true, []() -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral("bench-token");
  });
  surface.resize(1440, 900);
  surface.show();
  StudioController *controller = surface.controller();
  if (!waitFor([&] { return controller->ready() && !controller->splashVisible(); }, 60000)) {
    std::fprintf(stderr, "send_dialog_open: the page did not report ready\n");
    return std::nullopt;
  }
  const auto shownPictures = [&] {
    int count = 0;
    bool answered = false;
    controller->mainView()->evaluate(QStringLiteral("shown")).then([&](const web::ScriptResult &r) {
      count = r.value.toInt();
      answered = true;
    });
    waitFor([&] { return answered; }, 5000);
    return count;
  };
  if (!waitFor([&] { return shownPictures() == kImages; }, 60000)) {
    std::fprintf(stderr, "send_dialog_open: the page did not show its pictures\n");
    return std::nullopt;
  }

  Figures f;
  StallMeter meter;
  waitFor([] { return false; }, 300);
  meter.reset();
  QElapsedTimer clock;
  clock.start();
  QObject::connect(controller, &StudioController::collectingImagesChanged, controller, [&] {
    if (f.collectedMs < 0 && !controller->collectingImages() && clock.elapsed() > 50) {
      f.collectedMs = double(clock.elapsed());
      f.windowStall = meter.worstMs();
      f.windowCpu = meter.worstCpuMs;
      meter.reset();
    }
  });
  surface.findChild<SendToPhoneButton *>()->click();
  SendToPhoneDialog *dialog = nullptr;
  if (!waitFor(
          [&] {
            dialog = surface.findChild<SendToPhoneDialog *>();
            return dialog && dialog->isVisible();
          },
          60000))
    return std::nullopt;
  f.shownMs = double(clock.elapsed());
  f.stall = meter.worstMs();
  f.stallCpu = meter.worstCpuMs;
  f.tiles = dialog->tiles().size();
  waitFor(
      [&] {
        for (PhoneFileTile *tile : dialog->tiles())
          if (tile->thumbnail().isNull()) return false;
        return true;
      },
      60000);
  f.picturesMs = double(clock.elapsed());
  f.picturesStall = meter.worstMs();
  f.picturesCpu = meter.worstCpuMs;
  dialog->closeDialog();
  waitFor([&] { return !surface.findChild<SendToPhoneDialog *>(); }, 5000);
  return f;
}

void print(const char *label, const Figures &f, double window) {
  std::printf(
      "send_dialog_open [%s]: %lld tiles; window over after %.0f ms (%.0f set), worst "
      "stall meanwhile %.1f ms (UI-thread work %.1f ms)\n",
      label, qint64(f.tiles), f.collectedMs, window, f.windowStall, f.windowCpu);
  std::printf(
      "send_dialog_open [%s]: dialog shown %.0f ms after the window's end (aim < 300 ms); "
      "worst stall %.1f ms (work %.1f ms; aim < 16 ms)\n",
      label, f.shownMs - f.collectedMs, f.stall, f.stallCpu);
  std::printf(
      "send_dialog_open [%s]: every tile's picture after %.0f ms; worst stall until then "
      "%.1f ms (work %.1f ms)\n",
      label, f.picturesMs, f.picturesStall, f.picturesCpu);
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  useOfflineStudio(home);

  const QByteArray base = noisePng(7);
  QHttpServer server;
  server.route("/share/studio", [] {
    return QHttpServerResponse("text/html", QString::fromLatin1(kPage).arg(kImages).toUtf8());
  });
  server.route("/pic/<arg>", [&base](int index) {
    return QHttpServerResponse("image/png", numberedPicture(base, index));
  });
  const quint16 port = server.listen(QHostAddress::LocalHost);
  if (port == 0) return 2;
  const QString origin = useLoopbackStudioHosts(port);
  const double window = double(StudioTimings{}.collectWindow.count());

  std::printf("send_dialog_open: %d page pictures of %.1f MiB as data addresses (platform %s)\n",
              kImages, base.size() / 1048576.0, qPrintable(QGuiApplication::platformName()));
  const std::optional<Figures> before = run(origin + "/share/studio?reference");
  const std::optional<Figures> now = run(origin + "/share/studio");
  if (!before || !now) return 1;
  print("before: 3 whole pictures per message", *before, window);
  print("now: 1 per message, parts of 64 Ki", *now, window);
  return 0;
}

// What keeping a copy of each picture the studio page makes costs the UI thread: a page at the
// studio's address shows pictures of about 4 MiB as data addresses one at a time, the studio's
// own page script tells of each ("vexal-made", the address in parts of 32 Ki), and the studio's
// keeper reads, hashes and writes it on its worker. For each picture, from its showing to its
// copy on disk: the UI thread's worst stall and the most work it did between two ticks of a
// 1 ms timer. Reference in the same run: the same pictures
// gathered for the send-to-phone dialog (the collection, the same bytes over the same channel),
// and shown on the page without a copy kept (as a background), what the engine costs by itself.
// Aim: under 2 ms of UI-thread work at a time per picture kept.
//
// Runs offscreen unless a display is given.
#include "bench_home.h"
#include "bench_link.h"
#include "devstack_relay.h"
#include "offline_studio.h"
#include "platform/platform.h"
#include "platform/web/web_view_handle.h"
#include "stall_meter.h"
#include "studio/app/picture_keeper.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/surface/studio_surface.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kPictures = 8;

// The studio page stand-in: a prompt (so the studio reports ready); show(i) shows picture i as
// a data address, the way an image page shows what it made, in place of the one before.
const char *kPage = R"HTML(<!doctype html><html><head><title>bench studio</title>
<style>body{margin:0} img{width:96px;height:96px}</style></head>
<body><textarea aria-label="Prompt"></textarea><div id="pics"></div><script>
var shown = 0;
function dataAddressOf(i) {
  return fetch('/pic/' + i).then(function (r) { return r.blob(); }).then(function (blob) {
    return new Promise(function (done) {
      var reader = new FileReader();
      reader.onload = function () { done(reader.result); };
      reader.readAsDataURL(blob);
    });
  });
}
function show(i) {
  dataAddressOf(i).then(function (url) {
    var img = document.createElement('img');
    img.onload = function () { shown++; };
    img.src = url;
    var pics = document.getElementById('pics');
    pics.textContent = '';  // one picture on the page at a time
    pics.appendChild(img);
  });
  return true;
}
// The same picture shown as a background, which no page script takes for a made picture.
var painted = 0;
function showBackground(i) {
  dataAddressOf(i).then(function (url) {
    var probe = new Image();
    probe.onload = function () {
      var pics = document.getElementById('pics');
      pics.textContent = '';
      var div = document.createElement('div');
      div.style.cssText = 'width:96px;height:96px;background-size:cover';
      div.style.backgroundImage = 'url(' + url + ')';
      pics.appendChild(div);
      requestAnimationFrame(function () { requestAnimationFrame(function () { painted++; }); });
    };
    probe.src = url;
  });
  return true;
}
</script></body></html>)HTML";

struct Step {
  double ms = 0, stall = 0, worstWork = 0;
};

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values[values.size() / 2];
}

void print(const char *what, const QList<Step> &steps) {
  QList<double> ms, stall, worst;
  for (const Step &s : steps) {
    ms << s.ms;
    stall << s.stall;
    worst << s.worstWork;
  }
  std::printf(
      "picture_capture [%s]: %lld pictures; per picture (median / worst): %.0f / %.0f ms "
      "until done, stall %.1f / %.1f ms, UI work at a time %.1f / %.1f ms (aim < 2 ms)\n",
      what, qint64(steps.size()), median(ms), *std::max_element(ms.begin(), ms.end()),
      median(stall), *std::max_element(stall.begin(), stall.end()), median(worst),
      *std::max_element(worst.begin(), worst.end()));
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  useOfflineStudio(home);

  const QByteArray base = noisePng(11);
  QHttpServer server;
  server.route("/share/studio", [] { return QHttpServerResponse("text/html", QByteArray(kPage)); });
  server.route("/pic/<arg>", [&base](int index) {
    return QHttpServerResponse("image/png", numberedPicture(base, index));
  });
  const quint16 port = server.listen(QHostAddress::LocalHost);
  if (port == 0) return 2;
  const QString origin = useLoopbackStudioHosts(port);

  StudioSurface surface(
      origin + "/share/studio", true,
      []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench-token"); });
  surface.resize(1440, 900);
  surface.show();
  StudioController *controller = surface.controller();
  if (!waitFor([&] { return controller->ready() && !controller->splashVisible(); }, 60000) ||
      !controller->keeper()) {
    std::fprintf(stderr, "picture_capture: the page did not report ready\n");
    return 1;
  }
  int kept = 0;
  QObject::connect(controller->keeper(), &PictureKeeper::kept, controller, [&kept] { ++kept; });
  std::printf("picture_capture: pictures of %.1f MiB as data addresses (platform %s)\n",
              base.size() / 1048576.0, qPrintable(QGuiApplication::platformName()));

  StallMeter meter;
  QList<Step> capture, collection, shownOnly;
  const auto paintedCount = [&] {
    int count = -1;
    controller->mainView()
        ->evaluate(QStringLiteral("painted"))
        .then([&count](const web::ScriptResult &r) { count = r.value.toInt(); });
    waitFor([&] { return count >= 0; }, 5000);
    return count;
  };
  for (int i = 0; i < kPictures; ++i) {
    waitFor([] { return false; }, 200);  // the page and the engine at rest
    meter.reset();
    QElapsedTimer clock;
    clock.start();
    controller->mainView()->evaluate(QStringLiteral("show(%1)").arg(i));
    if (!waitFor([&] { return kept == i + 1; }, 60000)) {
      std::fprintf(stderr, "picture_capture: picture %d was not kept\n", i);
      return 1;
    }
    capture.append({double(clock.elapsed()), meter.worstMs(), meter.worstCpuMs});

    // The same picture, now on the page, gathered as the send-to-phone dialog gathers it: the
    // page's answer alone (the collection window is a fixed wait).
    waitFor([] { return false; }, 200);
    meter.reset();
    clock.restart();
    bool done = false;
    controller->collectPageImages().then([&done](const QVariantList &) { done = true; });
    if (!waitFor([&] { return done; }, 60000)) return 1;
    collection.append({double(clock.elapsed()), meter.worstMs(), meter.worstCpuMs});

    waitFor([] { return false; }, 200);
    meter.reset();
    clock.restart();
    controller->mainView()->evaluate(QStringLiteral("showBackground(%1)").arg(i));
    if (!waitFor([&] { return paintedCount() == i + 1; }, 60000)) return 1;
    shownOnly.append({double(clock.elapsed()), meter.worstMs(), meter.worstCpuMs});
  }
  print("kept as made", capture);
  print("reference: collected for the phone", collection);
  print("reference: shown, nothing kept", shownOnly);
  return 0;
}

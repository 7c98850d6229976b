// dns_relay: how long the engine takes to load a page whose host only DNS-over-HTTPS knows when it
// goes through the web app screen's local relay (CONNECT and plain forwarding, addresses from the
// stand-in's DNS-over-HTTPS), next to the same page with the same names mapped inside the engine
// (its host resolver rules), in the same run. The page shows an image of a second such host and
// makes a cross-origin request to it; the load ends at the page's load event. The first load
// through the relay asks DNS-over-HTTPS for both names; later loads use the relay's answers.
// Reference: the relay's median within 1.5 x the mapped median.

#include "devstack_relay.h"
#include "screens/webapp/dns_proxy.h"
#include "screens/webapp/doh_policy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLoads = 31;

// One load of `url`: milliseconds to its load event, or -1 when it failed.
qint64 loadOnce(QWebEnginePage &page, const QUrl &url) {
  bool finished = false;
  bool ok = false;
  const auto c = QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool good) {
    finished = true;
    ok = good;
  });
  QElapsedTimer t;
  t.start();
  page.load(url);
  waitFor([&] { return finished; }, 30000);
  QObject::disconnect(c);
  return ok ? t.elapsed() : -1;
}

struct Figures {
  qint64 first = -1;
  qint64 median = -1;
  int failed = 0;
};

Figures measure(QWebEnginePage &page, const QUrl &url) {
  Figures f;
  std::vector<qint64> times;
  for (int i = 0; i < kLoads; ++i) {
    const qint64 ms = loadOnce(page, url);
    if (i == 0) f.first = ms;
    if (ms < 0) {
      ++f.failed;
      continue;
    }
    times.push_back(ms);
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
  }
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  // The reference resolves the stand-in's names inside the engine; through the relay the engine
  // resolves nothing itself, so the rule does not touch that half.
  // The engine splits its switches at spaces unless they are quoted.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
              " --host-resolver-rules=\"MAP *.usercontent.test 127.0.0.1\"");
  QApplication app(argc, argv);
  DevstackRelay devstack;
  if (devstack.port() == 0) {
    std::fprintf(stderr, "dns_relay: the stand-in did not start: %s\n",
                 qPrintable(devstack.error()));
    return 1;
  }
  const QUrl page(QStringLiteral("http://app.usercontent.test:%1/").arg(devstack.port()));
  QWebEngineProfile profile;  // off the record: nothing cached between runs
  QWebEnginePage view(&profile);

  const Figures mapped = measure(view, page);

  webapp::DnsProxy relay({devstack.baseUrl() + QStringLiteral("/resolve"),
                          devstack.baseUrl() + QStringLiteral("/dns-query")},
                         webapp::DohPolicy::withStandIn(devstack.port()), {});
  if (!relay.listen()) return 1;
  relay.install();
  profile.clearHttpCache();
  // The engine takes a new proxy up with the request after the one that noticed it.
  loadOnce(view, QUrl(QStringLiteral("http://webapp.localhost:%1/plain").arg(devstack.port())));
  const Figures relayed = measure(view, page);

  std::printf(
      "dns_relay: DoH-only page through the relay: first %lld ms, median %lld ms, "
      "%d of %d failed\n",
      relayed.first, relayed.median, relayed.failed, kLoads);
  std::printf(
      "dns_relay: reference, names mapped in the engine: first %lld ms, median %lld ms, "
      "%d of %d failed\n",
      mapped.first, mapped.median, mapped.failed, kLoads);
  std::printf("dns_relay: relay median / reference median = %.2f (aim: at most 1.5)\n",
              mapped.median > 0 ? double(relayed.median) / double(mapped.median) : 0.0);
  return 0;
}

/*
 * Writes diagnostics files into an optional folder through a one-thread pool, so appends and
 * whole-file replacements reach disk in the order they were requested; each writing entry returns
 * at once when there is no folder. Appends go straight to the file and roll back a partial write,
 * while replacements go through a part file that is finished over the target. A delayed snapshot
 * evaluates the summary script in the main view, writes its answer, runs the caller's source dump
 * and saves a screenshot, checking after each await that this object still exists. The stress
 * routine asks for a page, scrolls a panel on one timer and feeds a StallWatcher from another
 * until the duration runs out.
 */
#include "studio/config/studio_diagnostics.h"

#include "platform/console.h"
#include "platform/part_file.h"
#include "platform/web/web_view_handle.h"
#include "studio/config/studio_config.h"

#include <deployment.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {

// An absent or empty folder turns diagnostics off, and so does one that mkpath cannot create; the
// absolute path is kept so later file paths do not depend on the working directory.
std::optional<QString> createdFolder(const std::optional<QString> &folder) {
  if (!folder || folder->isEmpty()) return std::nullopt;
  if (!QDir().mkpath(*folder)) return std::nullopt;
  return QDir(*folder).absolutePath();
}

// JSON text of a value, for script answers that are not text.
QString asJsonText(const QVariant &value) {
  // fromVariant gives a null document for anything but a map or a list, such as a number or a
  // bool.
  const QJsonDocument doc = QJsonDocument::fromVariant(value);
  if (!doc.isNull()) return QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
  // A scalar is wrapped in a one-element array and the brackets are cut off again, so 42 becomes
  // "[42]" and then "42".
  return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)})
                               .toJson(QJsonDocument::Compact))
      .mid(1)
      .chopped(1);
}

void reportNotWritten(const QString &name, const QString &error) {
  console::line(QStringLiteral("[VEXAL] diagnostics: cannot write %1: %2").arg(name, error));
}

}  // namespace

// Lateness is the gap since the previous tick minus the period; with period 100 and limit 300,
// ticks at 0 and 450 give late 350, which is reported, while a tick at 400 gives exactly 300 and
// is not. The last tick time moves on every call, so each stall is measured only from the tick
// before it.
std::optional<qint64> StallWatcher::tick(qint64 nowMs) {
  const qint64 gap = nowMs - _lastTickMs;
  _lastTickMs = nowMs;
  const qint64 late = gap - _limits.periodMs;
  if (late > _limits.reportAboveMs) return late;
  return std::nullopt;
}

StudioDiagnostics::StudioDiagnostics(QObject *parent)
    : StudioDiagnostics(StudioConfig::diagDir(), parent) {}

StudioDiagnostics::StudioDiagnostics(const std::optional<QString> &folder, QObject *parent)
    : QObject(parent), _folder(createdFolder(folder)) {
  _disk.setMaxThreadCount(1);  // one writer keeps the order asked
  // What a crash left half-written here goes at the next start, before anything is written.
  if (_folder) _disk.start([folder = *_folder] { PartFile::removeLeftovers(folder); });
}

// Blocks the destroying thread until every queued write task has run.
StudioDiagnostics::~StudioDiagnostics() { _disk.waitForDone(); }

// Only reached with a folder set: append and replace both return early without one.
QString StudioDiagnostics::path(const QString &name) const {
  return QDir::toNativeSeparators(QDir(*_folder).filePath(name));
}

QString StudioDiagnostics::timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const qint64 micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
  QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // The double modulo keeps the extra digits within 0..999 even for a negative count; for example,
  // 123456 microseconds past a second gives ".123" from QDateTime and "456" appended here, while
  // an exact millisecond adds nothing.
  const qint64 subMillis = ((micros % 1000) + 1000) % 1000;
  if (subMillis != 0) text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
  return text;
}

void StudioDiagnostics::append(const QString &name, const QString &line) {
  if (!_folder) return;
  // The path is built on the calling thread and captured by value with the name and line, so the
  // task reads no member of this object.
  _disk.start([path = path(name), name, line] {
    QFile file(path);
    // Unbuffered hands each write straight to the file, so the returned count is what the file
    // received.
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly | QIODevice::Unbuffered)) {
      reportNotWritten(name, file.errorString());
      return;
    }
    // The size before writing is the length a partial line is cut back to.
    const qint64 before = file.size();
    const QByteArray bytes = line.toUtf8();
    if (file.write(bytes) != bytes.size()) {
      // Half a line is taken back, so the log never ends in a broken line.
      reportNotWritten(name, file.errorString());
      file.resize(before);
    }
  });
}

void StudioDiagnostics::log(const QString &line) {
  // Page addresses carry sign-in secrets in their queries; the log keeps scheme, host and path.
  append(QStringLiteral("browser.log"), timestamp(std::chrono::system_clock::now()) + u' ' +
                                            console::withoutUrlSecrets(line) + u'\n');
}

template <typename MakeBytes>
void StudioDiagnostics::replace(const QString &name, MakeBytes bytes) {
  if (!_folder) return;
  // `bytes` runs on the writer thread, so encoding and truncation cost the caller nothing; open,
  // write and finish stop at the first failure, and the part file's error is reported.
  _disk.start([folder = *_folder, path = path(name), name, bytes = std::move(bytes)] {
    PartFile part;
    if (!part.open(folder, name) || !part.write(bytes()) || !part.finishReplacing(path))
      reportNotWritten(name, part.errorString());
  });
}

void StudioDiagnostics::writeText(const QString &name, const QString &text) {
  replace(name, [text] {
    QByteArray bytes = text.toUtf8();
    // Backing off over UTF-8 continuation bytes (10xxxxxx) lands the cut on the first byte of a
    // character, which is then dropped whole; if the bytes at the limit and one before it continue
    // a three-byte character, the text keeps the limit minus two bytes.
    if (bytes.size() > maxFileBytes) {
      // A page can send its "source" at will and as large as it likes.
      qsizetype cut = maxFileBytes;
      while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80) --cut;  // whole characters
      bytes.truncate(cut);
    }
    return bytes;
  });
}

void StudioDiagnostics::writeBytes(const QByteArray &bytes) {
  replace(QStringLiteral("view.png"), [bytes] { return bytes; });
}

QString StudioDiagnostics::summaryScript() {
  // The host goes through JSON and loses its array brackets, giving a quoted and escaped
  // JavaScript string literal for %1.
  const QString accountsHost = QUrl(QString(deployment::googleAccountsOrigin)).host();
  const QString hostJson =
      QString::fromUtf8(QJsonDocument(QJsonArray{accountsHost}).toJson(QJsonDocument::Compact))
          .mid(1)
          .chopped(1);
  // In the page, the host's regular-expression characters are escaped so its dots match literally;
  // matching links and buttons are capped at 20 each, their texts collapsed and cut to 80
  // characters, and the answer is JSON text indented by two spaces.
  return QStringLiteral(R"JS((() => {
  const clean = (t) => (t || '').trim().replace(/\s+/g, ' ').slice(0, 80);
  const host = %1.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const signIn = new RegExp(host + '|signin|sign in', 'i');
  const body = document.body;
  const links = Array.from(document.querySelectorAll('a'))
    .filter((a) => signIn.test((a.href || '') + ' ' + (a.textContent || '')))
    .slice(0, 20)
    .map((a) => clean(a.textContent) + ' -> ' + (a.href || ''));
  const buttons = Array.from(document.querySelectorAll('button'))
    .filter((b) => /sign|continue/i.test(b.textContent || ''))
    .slice(0, 20)
    .map((b) => clean(b.textContent));
  const frames = Array.from(document.querySelectorAll('iframe, frame'))
    .map((f) => f.getAttribute('src') || '(no src)');
  return JSON.stringify({
    url: location.href,
    bodyClassTail: body ? (body.getAttribute('class') || '').slice(-200) : '',
    text: body ? (body.innerText || '').slice(0, 400) : '',
    signInLinks: links,
    signInButtons: buttons,
    iframes: frames,
  }, null, 2);
})())JS")
      .arg(hostJson);
}

void StudioDiagnostics::scheduleSnapshot(ViewGetter mainView,
                                         std::function<QCoro::Task<>()> dumpSource) {
  if (!_folder) return;
  // The timer has this object as context, so a destroyed diagnostics object never starts the
  // snapshot.
  QTimer::singleShot(_timings.snapshotDelay, this,
                     [this, mainView = std::move(mainView), dumpSource = std::move(dumpSource)] {
                       takeSnapshot(mainView, dumpSource);
                     });
}

QCoro::Task<> StudioDiagnostics::takeSnapshot(ViewGetter mainView,
                                              std::function<QCoro::Task<>()> dumpSource) {
  // Both pointers are guarded because either object can be destroyed while the coroutine is
  // suspended.
  QPointer<StudioDiagnostics> self(this);
  QPointer<web::WebViewHandle> view(mainView ? mainView() : nullptr);
  if (!view) co_return;

  const web::ScriptResult summary = co_await view->evaluate(summaryScript());
  if (!self) co_return;
  if (summary.ok) {
    // The page's own address and those of its links and frames may carry secrets in queries.
    writeText(QStringLiteral("diag.txt"),
              console::withoutUrlSecrets(summary.value.typeId() == QMetaType::QString
                                             ? summary.value.toString()
                                             : asJsonText(summary.value)));
  } else {
    writeText(QStringLiteral("diag.txt"), QStringLiteral("probe failed: ") + summary.error);
  }

  if (dumpSource) {
    try {
      co_await dumpSource();
    } catch (...) {
      // The source dump is a courtesy; the snapshot goes on without it.
    }
    if (!self) co_return;
  }

  // The view is checked again after the source dump's suspension, before it is asked for a
  // screenshot.
  if (!view) co_return;
  const auto png = co_await view->screenshotPng();
  // The screenshot is written only when one came back and this object still exists.
  if (self && png) writeBytes(*png);
}

void StudioDiagnostics::runPinterestStress(ViewGetter panelView) {
  // Needs both a folder and the configuration switch.
  if (!_folder || !StudioConfig::diagPinterest()) return;
  QTimer::singleShot(_timings.stressDelay, this,
                     [this, panelView = std::move(panelView)] { startStress(panelView); });
}

void StudioDiagnostics::startStress(ViewGetter panelView) {
  emit stressPageWanted(QUrl(QStringLiteral("https://www.pinterest.com/")));

  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // The watcher starts at 0 together with the clock, takes the stall tick as its period and keeps
  // the default 300 ms limit.
  auto watcher = std::make_shared<StallWatcher>(
      0, StallWatcher::Limits{.periodMs = _timings.stallTick.count()});

  // Both timers are children of this object, so they stop with it even before the duration ends;
  // the clock and the watcher live as long as the lambdas sharing them.
  auto *stallTimer = new QTimer(this);
  auto *scrollTimer = new QTimer(this);
  connect(stallTimer, &QTimer::timeout, this, [this, clock, watcher] {
    if (const auto stall = watcher->tick(clock->elapsed())) {
      append(QStringLiteral("stalls.log"), timestamp(std::chrono::system_clock::now()) +
                                               QStringLiteral(" stall %1ms\n").arg(*stall));
    }
  });
  const qint64 durationMs = _timings.stressDuration.count();
  connect(scrollTimer, &QTimer::timeout, this,
          [this, clock, durationMs, panelView, stallTimer, scrollTimer] {
            // Within the duration each scroll tick moves the panel down 1100 pixels when a panel
            // exists, ignoring the result; with the default 180000 ms and 1500 ms ticks, the first
            // tick past the duration, about the 121st, ends the routine.
            if (clock->elapsed() <= durationMs) {
              if (web::WebViewHandle *panel = panelView ? panelView() : nullptr)
                panel->evaluate(QStringLiteral("window.scrollBy(0, 1100)"));
              return;
            }
            stallTimer->stop();
            scrollTimer->stop();
            // deleteLater, because the scroll timer is the sender whose timeout is running.
            stallTimer->deleteLater();
            scrollTimer->deleteLater();
            log(QStringLiteral("pinterest stress finished"));
          });
  stallTimer->start(_timings.stallTick);
  scrollTimer->start(_timings.scrollTick);
}

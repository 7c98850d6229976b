#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace web {
class WebViewHandle;
}

// Measures the UI thread's stalls from the lateness of a periodic tick: a tick more than
// `reportAboveMs` later than its period is a stall, reported as the lateness in whole
// milliseconds.
struct StallLimits {
  qint64 periodMs = 100;
  qint64 reportAboveMs = 300;
};

class StallWatcher {
 public:
  using Limits = StallLimits;

  explicit StallWatcher(qint64 startMs, Limits limits = {})
      : _lastTickMs(startMs), _limits(limits) {}
  // Feeds one tick at `nowMs`; answers the stall to report, if any.
  std::optional<qint64> tick(qint64 nowMs);

 private:
  qint64 _lastTickMs;
  Limits _limits;
};

// The studio's optional diagnostics folder (VEXAL_DIAG): an event log, a page snapshot with a
// screenshot, files other parts of the studio drop there, and a stress routine for the side panel.
// With no folder configured, or one that cannot be created, every operation does nothing. Nothing
// here ever fails towards its caller.
//
// The files are written on a thread of their own, in the order asked: a replaced file is flushed
// to disk, which can hold a thread for a tenth of a second while the disk is busy. What was asked
// is on disk once the object is gone.
class StudioDiagnostics : public QObject {
  Q_OBJECT
 public:
  using ViewGetter = std::function<web::WebViewHandle *()>;
  // A text written into the folder is cut at this size.
  static constexpr qsizetype maxFileBytes = 8 * 1024 * 1024;

  struct Timings {
    std::chrono::milliseconds snapshotDelay{25000};
    std::chrono::milliseconds stressDelay{30000};
    std::chrono::milliseconds stallTick{StallLimits{}.periodMs};
    std::chrono::milliseconds scrollTick{1500};
    std::chrono::milliseconds stressDuration{180000};
  };

  // Resolves the folder from the configuration, once.
  explicit StudioDiagnostics(QObject *parent = nullptr);
  // Uses the given folder (none: off).
  StudioDiagnostics(const std::optional<QString> &folder, QObject *parent);
  ~StudioDiagnostics() override;

  bool enabled() const { return _folder.has_value(); }
  std::optional<QString> folder() const { return _folder; }
  void setTimings(const Timings &timings) { _timings = timings; }

  void log(const QString &line);
  void writeText(const QString &name, const QString &text);
  void writeBytes(const QByteArray &bytes);  // replaces "view.png"

  // After a while: page summary into "diag.txt", the page's source through `dumpSource`, and a
  // screenshot into "view.png".
  void scheduleSnapshot(ViewGetter mainView, std::function<QCoro::Task<>()> dumpSource);
  // After a while: asks for a heavy page in the side panel (stressPageWanted), scrolls the panel
  // for three minutes and records every stall of the UI thread in "stalls.log". Only with
  // VEXAL_DIAG_PINTEREST.
  void runPinterestStress(ViewGetter panelView);

  // Local time as 2025-03-01T14:05:09.123, with three more digits when the microseconds are not 0.
  static QString timestamp(std::chrono::system_clock::time_point when);
  // The page summary script (a JavaScript expression answering indented JSON text).
  static QString summaryScript();

 signals:
  // The stress routine's page, for the side panel.
  void stressPageWanted(const QUrl &url);

 private:
  QCoro::Task<> takeSnapshot(ViewGetter mainView, std::function<QCoro::Task<>()> dumpSource);
  void startStress(ViewGetter panelView);
  // Adds `line` to the file `name`.
  void append(const QString &name, const QString &line);
  // Replaces the file `name` whole with what `bytes` makes (on the writing thread), or leaves
  // the old one.
  template <typename MakeBytes>
  void replace(const QString &name, MakeBytes bytes);
  QString path(const QString &name) const;

  std::optional<QString> _folder;
  Timings _timings;
  QThreadPool _disk;
};

// vexal_devstack: the local stand-in of the service API, its web site, the phone-link relay
// with its phone page, the studio page, the Google sign-in site and DNS-over-HTTPS, on one
// loopback port.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "deployment.h"
#include "content_host.h"
#include "devstack_server.h"

namespace {

// Both ends are filled by socketpair in main before the handlers are installed; the handler writes
// to end 1, and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

// Only write is called here, since it may run inside a signal handler; the Qt work is left to the
// notifier slot.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void printLine(const QString &line) {
  // Flushed after each line, so output appears at once even when stdout is a pipe.
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Each connection holds a file handle; the usual soft limit of 1024 is below what the connection
// cap and the relay's rooms allow, so the soft limit goes up to the hard one.
void raiseOpenFileLimit() {
  rlimit limit{};
  // Does nothing when the limit cannot be read or the soft limit already equals the hard one; a
  // failing setrlimit is ignored.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char **argv) {
  // The relay allocates and frees blocks of a few hundred KiB at a high rate. Keeping them in
  // the heap (instead of fresh mappings the system has to fault in and zero every time) makes
  // forwarding several times faster; the relay's own limits bound how much stays allocated.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  // Freed memory at the top of the heap goes back to the system only once more than 128 MiB of it
  // lies there, so the kept blocks are not returned and faulted in again.
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vexal_devstack"));
  QCoreApplication::setOrganizationName(QStringLiteral("VexalStudio"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Local stand-in of the VEXAL service API, web site, phone-link relay, studio page, Google "
      "sign-in and DNS-over-HTTPS, on 127.0.0.1.\nPassword sign-in: user \"demo\" (see README)."));
  parser.addHelpOption();
  // The default is deployment::devstackPort, so the option always has a value to parse.
  const QCommandLineOption portOption(
      QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
      QStringLiteral("N"), QString::number(deployment::devstackPort));
  const QCommandLineOption dataOption(QStringLiteral("data"),
                                      QStringLiteral("Folder of the database and uploads."),
                                      QStringLiteral("DIR"));
  const QCommandLineOption resetOption(QStringLiteral("reset"),
                                       QStringLiteral("Start with empty data."));
  const QCommandLineOption dnsOption(
      QStringLiteral("dns"),
      QStringLiteral(
          "Add a DNS-over-HTTPS answer, NAME=ADDRESS (NAME may be *.domain). "
          "Default: localhost, *.localhost, media.usercontent.test and app.usercontent.test answer "
          "127.0.0.1."),
      QStringLiteral("NAME=ADDRESS"));
  const QCommandLineOption codeLifetimeOption(
      QStringLiteral("code-lifetime-ms"), QStringLiteral("Lifetime of one-time codes (for tests)."),
      QStringLiteral("MS"));
  const QCommandLineOption codeWaitOption(
      QStringLiteral("code-resend-wait-ms"),
      QStringLiteral("Wait before a new code may be sent (for tests)."), QStringLiteral("MS"));
  const QCommandLineOption roomIdleOption(
      QStringLiteral("room-idle-ms"),
      QStringLiteral("Idle time after which a relay room closes (for tests)."),
      QStringLiteral("MS"));
  const QCommandLineOption maxConnectionsOption(
      QStringLiteral("max-connections"),
      QStringLiteral("Open HTTP connections at once; more are refused with 503 (default 1024)."),
      QStringLiteral("N"));
  const QCommandLineOption headTimeOption(
      QStringLiteral("head-ms"),
      QStringLiteral("Time a request head may take to arrive (default 10000)."),
      QStringLiteral("MS"));
  const QCommandLineOption bodyTimeOption(
      QStringLiteral("body-ms"),
      QStringLiteral("Time a request body may take to arrive after its head (default 60000)."),
      QStringLiteral("MS"));
  const QCommandLineOption phoneRoomOption(
      QStringLiteral("phone-room-ms"),
      QStringLiteral("Time a phone may wait alone in a room it opened (default 60000)."),
      QStringLiteral("MS"));
  parser.addOptions({portOption, dataOption, resetOption, dnsOption, codeLifetimeOption,
                     codeWaitOption, roomIdleOption, maxConnectionsOption, headTimeOption,
                     bodyTimeOption, phoneRoomOption});
  parser.process(app);

  DevstackOptions options;
  bool ok = false;
  // 0 is accepted and lets the system pick a port; "abc" or 70000 exits with code 2.
  const uint port = parser.value(portOption).toUInt(&ok);
  if (!ok || port > 65535) {
    std::fprintf(stderr, "vexal_devstack: --port needs a number from 0 to 65535\n");
    return 2;
  }
  options.port = quint16(port);
  // Without --data, Qt's writable per-application data folder is used, which depends on the
  // application and organisation names set above.
  options.dataDir = parser.isSet(dataOption)
                        ? parser.value(dataOption)
                        : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  options.reset = parser.isSet(resetOption);
  // An unset option keeps the default from DevstackOptions; a set one must parse as an integer
  // above zero, so "0" or "-5" is refused.
  auto positive = [&](const QCommandLineOption &o, int &target) {
    if (!parser.isSet(o)) return true;
    const int v = parser.value(o).toInt(&ok);
    if (!ok || v <= 0) {
      std::fprintf(stderr, "vexal_devstack: --%s needs a positive number\n",
                   qPrintable(o.names().first()));
      return false;
    }
    target = v;
    return true;
  };
  // The first bad option stops the checks and exits with code 2.
  if (!positive(codeLifetimeOption, options.codeLifetimeMs) ||
      !positive(codeWaitOption, options.codeResendWaitMs) ||
      !positive(roomIdleOption, options.roomIdleMs) ||
      !positive(maxConnectionsOption, options.maxConnections) ||
      !positive(headTimeOption, options.requestHeadMs) ||
      !positive(bodyTimeOption, options.requestBodyMs) ||
      !positive(phoneRoomOption, options.phoneRoomMs))
    return 2;
  raiseOpenFileLimit();
  options.dnsTable.insert(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"));
  options.dnsTable.insert(QStringLiteral("*.localhost"), QStringLiteral("127.0.0.1"));
  // A content host only this DNS-over-HTTPS knows (see ContentHost).
  options.dnsTable.insert(QString(ContentHost::host), QStringLiteral("127.0.0.1"));
  options.dnsTable.insert(QString(ContentHost::appHost), QStringLiteral("127.0.0.1"));
  for (const QString &entry : parser.values(dnsOption)) {
    const qsizetype eq = entry.indexOf(u'=');
    const QString name = entry.left(eq).trimmed().toLower();
    const QString address = entry.mid(eq + 1).trimmed();
    // eq is -1 without "=" and 0 for an empty name, both refused; the address must parse as an
    // IPv4 or IPv6 literal.
    if (eq <= 0 || QHostAddress(address).isNull()) {
      std::fprintf(stderr, "vexal_devstack: --dns needs NAME=ADDRESS, got \"%s\"\n",
                   qPrintable(entry));
      return 2;
    }
    options.dnsTable.insert(name.endsWith(u'.') ? name.chopped(1) : name, address);
  }

  DevstackServer server(options, printLine);
  QString error;
  // The server starts before signal handling is set up; a start failure exits with code 1.
  if (!server.start(&error)) {
    std::fprintf(stderr, "vexal_devstack: %s\n", qPrintable(error));
    return 1;
  }

  // SIGINT and SIGTERM end the event loop through a pipe, so the database closes cleanly.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  // The slot runs in the event loop, where stopping the server and quitting are allowed; stop runs
  // before quit, so it finishes before exec returns.
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char byte;
    [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
    printLine(QStringLiteral("vexal_devstack: stopping"));
    server.stop();
    app.quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART restarts system calls the signal interrupts instead of letting them fail with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A write to a socket whose peer has gone would otherwise end the process; with SIGPIPE ignored,
  // the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);

  printLine(QStringLiteral("vexal_devstack listening on 127.0.0.1:%1 (data: %2)")
                .arg(server.options().port)
                .arg(server.options().dataDir));
  for (const QString &line : server.siteLines()) printLine(QStringLiteral("  ") + line);
  // exec returns after the signal slot calls quit.
  const int code = app.exec();
  printLine(QStringLiteral("vexal_devstack: stopped"));
  return code;
}

// relay_throughput: sends 256 MiB from a computer client through the vexal_devstack relay to a
// phone client in 262,144-byte messages, then the same bytes through a plain loopback TCP
// connection, and prints both rates and their ratio.
//
//   relay_throughput [--devstack PATH] [--mib N]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <malloc.h>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qsizetype kPart = 262144;
constexpr qint64 kWindow = 4 * 1024 * 1024;

// Runs the event loop until `done` holds or the time runs out.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

QJsonObject postJson(quint16 port, const QByteArray &path, const QJsonObject &body) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(5000)) return {};
  const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
  s.write("POST " + path +
          " HTTP/1.1\r\nhost: 127.0.0.1\r\nconnection: close\r\ncontent-type: application/json\r\n"
          "content-length: " +
          QByteArray::number(json.size()) + "\r\n\r\n" + json);
  QByteArray in;
  while (s.waitForReadyRead(5000)) in += s.readAll();
  in += s.readAll();
  return QJsonDocument::fromJson(in.mid(in.indexOf("\r\n\r\n") + 4)).object();
}

// CPU seconds (user + system) used so far by a process.
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double megabytesPerSecond(qint64 bytes, qint64 ms) {
  return bytes / 1e6 / (qMax<qint64>(ms, 1) / 1000.0);
}

}  // namespace

int main(int argc, char **argv) {
  // The same allocator setting as vexal_devstack, so both paths reuse their blocks alike.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption devstackOption(
      QStringLiteral("devstack"), QStringLiteral("Path of vexal_devstack."), QStringLiteral("PATH"),
      QStringLiteral(VEXAL_DEVSTACK_PATH));
  const QCommandLineOption mibOption(QStringLiteral("mib"),
                                     QStringLiteral("MiB to send (default 256)."),
                                     QStringLiteral("N"), QStringLiteral("256"));
  parser.addOptions({devstackOption, mibOption});
  parser.process(app);
  const qint64 total = parser.value(mibOption).toLongLong() * 1024 * 1024;

  QByteArray data(total, Qt::Uninitialized);
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);

  // The relay.
  QTemporaryDir dataDir;
  QProcess devstack;
  devstack.start(parser.value(devstackOption),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                  dataDir.path(), QStringLiteral("--reset")});
  QByteArray out;
  quint16 port = 0;
  const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  waitFor(
      [&] {
        out += devstack.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
        return port != 0 || devstack.state() == QProcess::NotRunning;
      },
      10000);
  if (port == 0) {
    std::fprintf(stderr, "relay_throughput: vexal_devstack did not start (%s)\n",
                 qPrintable(parser.value(devstackOption)));
    return 1;
  }
  postJson(port, "/api/auth/send-otp", {{"mobile", "9333300000"}});
  QString code;
  const QRegularExpression codeLine(QStringLiteral("dev code for 9333300000: (\\d{6})"));
  waitFor(
      [&] {
        out += devstack.readAllStandardOutput();
        code = codeLine.match(QString::fromUtf8(out)).captured(1);
        return !code.isEmpty();
      },
      5000);
  const QString token =
      postJson(port, "/api/auth/login-with-otp",
               {{"mobile", "9333300000"}, {"otp", code}, {"email", QJsonValue::Null}})["data"]
          .toObject()["token"]
          .toString();

  const QString room = QStringLiteral("0123456789abcdef0123456789abcdef");
  QWebSocket pc, phone;
  pc.open(
      QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/%2?role=pc&token=%3").arg(port).arg(room, token)));
  bool joined = false;
  QObject::connect(&pc, &QWebSocket::textMessageReceived, &app, [&](const QString &t) {
    if (t.contains(QLatin1String("peer-joined"))) joined = true;
  });
  waitFor([&] { return pc.state() == QAbstractSocket::ConnectedState; }, 5000);
  phone.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/%2?role=phone").arg(port).arg(room)));
  if (!waitFor([&] { return joined; }, 5000)) {
    std::fprintf(stderr, "relay_throughput: the two clients did not meet\n");
    return 1;
  }

  qint64 sent = 0, received = 0;
  bool intact = true;
  QObject::connect(&phone, &QWebSocket::binaryMessageReceived, &app, [&](const QByteArray &m) {
    if (std::memcmp(m.constData(), data.constData() + received, size_t(m.size())) != 0)
      intact = false;
    received += m.size();
  });
  auto pump = [&] {
    while (sent < total && pc.bytesToWrite() < kWindow) {
      pc.sendBinaryMessage(data.mid(sent, kPart));
      sent += kPart;
    }
  };
  QObject::connect(&pc, &QWebSocket::bytesWritten, &app, pump);
  const double relayCpuBefore = cpuSeconds(devstack.processId());
  const double selfCpuBefore = cpuSeconds(QCoreApplication::applicationPid());
  QElapsedTimer clock;
  clock.start();
  pump();
  waitFor([&] { return received >= total; }, 600000);
  const qint64 relayMs = clock.elapsed();
  const double relayCpu = cpuSeconds(devstack.processId()) - relayCpuBefore;
  const double clientsCpu = cpuSeconds(QCoreApplication::applicationPid()) - selfCpuBefore;
  pc.close();
  phone.close();

  // The same bytes through one plain loopback TCP connection, written and read the same way.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  QTcpSocket sender;
  QTcpSocket *receiver = nullptr;
  sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
  waitFor(
      [&] {
        return (receiver = server.nextPendingConnection()) != nullptr ||
               server.waitForNewConnection(10);
      },
      5000);
  if (!receiver) receiver = server.nextPendingConnection();
  qint64 plainSent = 0, plainReceived = 0;
  bool plainIntact = true;
  QObject::connect(receiver, &QTcpSocket::readyRead, &app, [&] {
    const QByteArray chunk = receiver->readAll();
    if (std::memcmp(chunk.constData(), data.constData() + plainReceived, size_t(chunk.size())) != 0)
      plainIntact = false;
    plainReceived += chunk.size();
  });
  auto plainPump = [&] {
    while (plainSent < total && sender.bytesToWrite() < kWindow) {
      sender.write(data.mid(plainSent, kPart));
      plainSent += kPart;
    }
  };
  QObject::connect(&sender, &QTcpSocket::bytesWritten, &app, plainPump);
  waitFor([&] { return sender.state() == QAbstractSocket::ConnectedState; }, 5000);
  clock.restart();
  plainPump();
  waitFor([&] { return plainReceived >= total; }, 600000);
  const qint64 plainMs = clock.elapsed();

  devstack.terminate();
  devstack.waitForFinished(5000);

  const double relayRate = megabytesPerSecond(received, relayMs);
  const double plainRate = megabytesPerSecond(plainReceived, plainMs);
  std::printf(
      "relay_throughput: %lld MiB pc -> relay -> phone in %lld-byte messages: %.0f MB/s (%s)\n",
      static_cast<long long>(total >> 20), static_cast<long long>(kPart), relayRate,
      intact && received == total ? "byte-identical" : "DIFFERENT BYTES");
  std::printf(
      "relay_throughput: CPU during the relay run: relay %.2f s, the two clients %.2f s, wall %.2f "
      "s\n",
      relayCpu, clientsCpu, relayMs / 1000.0);
  std::printf(
      "relay_throughput: the same bytes through a plain loopback TCP connection: %.0f MB/s (%s)\n",
      plainRate, plainIntact && plainReceived == total ? "byte-identical" : "DIFFERENT BYTES");
  std::printf("relay_throughput: relay / plain = %.2f\n", relayRate / plainRate);
  return intact && plainIntact ? 0 : 1;
}

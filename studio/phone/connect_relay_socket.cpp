/*
 * Opens a WebSocket connection to a relay by hand: it connects plainly or with TLS, sends the HTTP
 * upgrade request, reads the answer's head and hands the socket, with any bytes read past the
 * head, to a RelaySocket. Socket signals all wake one shared Wakeup, and each phase waits on it
 * through waitUntil with a predicate and its own time limit. Failures abort the socket and throw
 * RelayUnreachable, or RelayRefused with the status when the answer is not 101.
 */
#include "studio/phone/connect_relay_socket.h"

#include "platform/wakeup.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSslSocket>

#include <array>

namespace {

// The head is read only up to this size.
constexpr qsizetype kMaxAnswerHead = 16 * 1024;
// A refusal's body is read and thrown away only up to this size.
constexpr qint64 kMaxRefusalBody = 64 * 1024;

}  // namespace

QCoro::Task<std::unique_ptr<RelaySocket>> connectRelaySocket(QUrl uri) {
  const QString scheme = uri.scheme().toLower();
  if (scheme != u"ws" && scheme != u"wss")
    throw RelayUnreachable(QStringLiteral("not a WebSocket address"));
  const bool secure = scheme == u"wss";
  const QString host = uri.host();
  // Without a port in the address, wss uses 443 and ws 80.
  const quint16 port = quint16(uri.port(secure ? 443 : 80));

  std::unique_ptr<QTcpSocket> socket;
  if (secure)
    socket = std::make_unique<QSslSocket>();
  else
    socket = std::make_unique<QTcpSocket>();
  auto wake = std::make_shared<Wakeup>();
  QTcpSocket *s = socket.get();
  QObject::connect(s, &QTcpSocket::connected, wake.get(), &Wakeup::fired);
  QObject::connect(s, &QTcpSocket::readyRead, wake.get(), &Wakeup::fired);
  QObject::connect(s, &QTcpSocket::errorOccurred, wake.get(), &Wakeup::fired);
  QObject::connect(s, &QTcpSocket::disconnected, wake.get(), &Wakeup::fired);
  QObject::connect(s, &QTcpSocket::stateChanged, wake.get(), &Wakeup::fired);

  // Step one: the connection (with TLS for wss; certificate errors are never ignored).
  auto *ssl = qobject_cast<QSslSocket *>(s);
  if (ssl) {
    QObject::connect(ssl, &QSslSocket::encrypted, wake.get(), &Wakeup::fired);
    ssl->connectToHostEncrypted(host, port);
  } else {
    s->connectToHost(host, port);
  }
  // Settled means closed, or connected (encrypted for wss); a close also settles, so the state is
  // checked again below.
  const std::function<bool()> settled = [s, ssl] {
    if (s->state() == QAbstractSocket::UnconnectedState) return true;
    return ssl ? ssl->isEncrypted() : s->state() == QAbstractSocket::ConnectedState;
  };
  const bool ready = co_await waitUntil(wake, settled, RelaySocket::connectLimit);
  const bool connected = ssl ? ssl->isEncrypted() : s->state() == QAbstractSocket::ConnectedState;
  if (!ready || !connected) {
    // A false `ready` means the limit passed first.
    const QString why = ready ? s->errorString() : QStringLiteral("connecting timed out");
    s->abort();
    throw RelayUnreachable(why);
  }

  // Step two: the opening request.
  std::array<quint32, 4> keyWords{};
  // Sixteen random bytes in Base64 make the 24-character key.
  QRandomGenerator::system()->fillRange(keyWords.data(), keyWords.size());
  const QByteArray key = QByteArray(reinterpret_cast<const char *>(keyWords.data()), 16).toBase64();
  QByteArray target = uri.path(QUrl::FullyEncoded).toLatin1();
  // An empty path becomes "/".
  if (target.isEmpty()) target = "/";
  if (uri.hasQuery()) target += '?' + uri.query(QUrl::FullyEncoded).toLatin1();
  QByteArray hostHeader = uri.host(QUrl::FullyEncoded).toLatin1();
  // A host containing colons is an IPv6 literal and needs brackets.
  if (hostHeader.contains(':')) hostHeader = '[' + hostHeader + ']';
  // The port goes into the header only when the address names one.
  if (uri.port() != -1) hostHeader += ':' + QByteArray::number(uri.port());
  const QByteArray request = "GET " + target +
                             " HTTP/1.1\r\n"
                             "Host: " +
                             hostHeader +
                             "\r\n"
                             "connection: Upgrade\r\n"
                             "upgrade: websocket\r\n"
                             "Sec-WebSocket-Version: 13\r\n"
                             "Sec-WebSocket-Key: " +
                             key +
                             "\r\n"
                             "\r\n";
  s->write(request);

  // Step three: the answer's head, within its own limit.
  QByteArray received;
  qsizetype headEnd = -1;
  // Started before the head is awaited, so a refusal body may use only what remains of the same
  // limit.
  const QDeadlineTimer answerDeadline(RelaySocket::answerLimit);
  const std::function<bool()> headRead = [&] {
    received += s->readAll();
    headEnd = received.indexOf("\r\n\r\n");
    // Stops at the blank line, at more than 16 KiB without one, or on a close with nothing left to
    // read.
    return headEnd >= 0 || received.size() > kMaxAnswerHead ||
           (s->state() == QAbstractSocket::UnconnectedState && s->bytesAvailable() == 0);
  };
  const bool answered = co_await waitUntil(wake, headRead, RelaySocket::answerLimit);
  if (!answered) {
    s->abort();
    throw RelayUnreachable(QStringLiteral("the relay did not answer in time"));
  }
  const std::optional<OpeningAnswer> head =
      headEnd < 0 ? std::nullopt : readOpeningAnswer(QByteArrayView(received).first(headEnd));
  if (!head) {
    s->abort();
    throw RelayUnreachable(headEnd < 0 ? QStringLiteral("connection closed before the answer")
                                       : QStringLiteral("malformed answer from the relay"));
  }
  // Bytes after the blank line already belong to the WebSocket stream.
  QByteArray rest = received.mid(headEnd + 4);

  if (head->status != 101) {
    // Read the refusal's body and throw it away; this never delays the refusal by more than
    // the answer's limit, and errors in doing so do not matter.
    const qint64 length = head->headers.value("content-length").toLongLong();
    // A missing or unreadable length reads as 0, so the body is awaited only when more is
    // announced than already arrived and no more than 64 KiB.
    if (length > rest.size() && length <= kMaxRefusalBody) {
      const std::function<bool()> bodyRead = [&] {
        rest += s->readAll();
        return rest.size() >= length || s->state() == QAbstractSocket::UnconnectedState;
      };
      // Clamped at zero once the answer's limit has passed.
      const std::chrono::milliseconds left(qMax<qint64>(0, answerDeadline.remainingTime()));
      co_await waitUntil(wake, bodyRead, left);
    }
    s->abort();
    throw RelayRefused(head->status);
  }

  // Any text from openingFault for this head and key rejects the connection.
  const QString fault = openingFault(*head, key);
  if (!fault.isEmpty()) {
    s->abort();
    throw RelayUnreachable(fault);
  }

  // The socket stops waking the Wakeup before it moves into the RelaySocket.
  QObject::disconnect(s, nullptr, wake.get(), nullptr);
  co_return std::make_unique<RelaySocket>(std::move(socket), std::move(rest));
}

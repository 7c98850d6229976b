#include "bench_link.h"

BenchLink::BenchLink(RelayThread &relay, const QString &receiveDir, const SharedFile &file)
    : _relay(relay),
      _file(file),
      _link([](const QString &) {},
            [this](const QString &s) {
              _waiting = _waiting || s == QStringLiteral("Scan the QR code with your phone");
            },
            receiveDir, [this] { return QList<SharedFile>{_file}; },
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bench"); },
            relay.base()) {}

QString BenchLink::connectPhone() {
  _link.start();
  waitUntilDone([&] { return _waiting; });
  CountingPhone *phone = _relay.phone();
  const QString room = _link.roomId(), base = _relay.base();
  _relay.runPhone([=] { phone->join(base, room); });
  waitUntilDone([&] { return phone->offered.load(); });
  QString id;
  _relay.runPhone([&] { id = phone->firstOfferedId; });
  return id;
}

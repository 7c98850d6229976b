// PcLink against the real stand-in relay of vexal_devstack: a signed-in computer and a scripted
// phone in one room, a file each way; a token the relay does not accept shows the refusal; the
// relay killed in the middle of a transfer and started again.
#include "devstack_process.h"
#include "scripted_phone.h"
#include "studio/phone/pc_link.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <qcoro/qcorotask.h>

class PcLinkDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;

  // A number per test: the stand-in sends a number one code per half minute.
  QString serviceToken(const QString &mobile = QStringLiteral("8200000001")) {
    return _devstack.signIn(mobile);
  }

  static SharedFile makeFile(const QString &name, qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + i / 7919);
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
    return {name, "image/png", bytes, id, true};
  }

  static QStringList everything(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  std::unique_ptr<PcLink> makeLink(const QString &token, const QString &folder,
                                   const QList<SharedFile> &files, QStringList *statuses,
                                   QStringList *received) {
    auto link = std::make_unique<PcLink>(
        folder, [files] { return files; },
        [token]() -> QCoro::Task<std::optional<QString>> { co_return token; }, _devstack.baseUrl());
    connect(link.get(), &PcLink::fileReceived, this,
            [received](const QString &n) { received->append(n); });
    connect(link.get(), &PcLink::statusChanged, this,
            [statuses](const QString &s) { statuses->append(s); });
    return link;
  }

 private slots:
  void initTestCase() { QVERIFY2(_devstack.start(), qPrintable(_devstack.output())); }
  void cleanupTestCase() { _devstack.stop(); }

  void aFileEachWay() {
    const QString token = serviceToken();
    QVERIFY(!token.isEmpty());
    QByteArray bytes(600000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13);
    const SharedFile file{
        "shot.png", "image/png", bytes,
        QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)),
        true};
    QTemporaryDir receive;
    QStringList statuses, received;
    auto link = makeLink(token, receive.path(), {file}, &statuses, &received);
    link->start();
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("Scan the QR code with your phone"), 10000);
    QVERIFY(link->phoneUrl().startsWith(_devstack.baseUrl() + "/r/"));

    ScriptedPhone phone;
    phone.join(_devstack.baseUrl(), link->roomId());
    QTRY_VERIFY_WITH_TIMEOUT(!phone.offers.isEmpty(), 10000);
    QCOMPARE(statuses.last(), QStringLiteral("Phone connected"));
    phone.sendJson({{"type", "get"}, {"id", file.id}});
    QTRY_VERIFY_WITH_TIMEOUT(phone.transcript.contains("file-end:" + file.id), 10000);
    const qsizetype start = phone.transcript.indexOf("file-start:" + file.id);
    QCOMPARE(phone.transcript.mid(start + 1, 3),
             (QStringList{"bin:262144", "bin:262144", "bin:75712"}));
    QVERIFY(phone.files.value(file.id) == bytes);

    phone.sendJson({{"type", "put-start"}, {"id", "r1"}, {"name", "../back.jpg"}});
    phone.sendBytes("from the phone");
    phone.sendJson({{"type", "put-end"}, {"id", "r1"}});
    QTRY_VERIFY_WITH_TIMEOUT(phone.transcript.contains("put-saved:r1"), 10000);
    QCOMPARE(received, QStringList{"back.jpg"});
    QFile back(QDir(receive.path()).filePath("back.jpg"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("from the phone"));
    testsupport::awaitOrFail(link->dispose());
  }

  // The relay dies (SIGKILL) while a large file goes to the phone and another comes from it, and
  // comes back on the same port with its data. The computer says the connection is lost,
  // connects again by itself, and the phone's next request arrives whole; the half-received file
  // is gone from the receive folder, and the phone never got the end of the broken one.
  void aRelayKilledMidTransferIsLostThenFoundAgain() {
    const QString token = serviceToken(QStringLiteral("8200000002"));
    QVERIFY(!token.isEmpty());
    const SharedFile big = makeFile("big.png", 24 * 1024 * 1024);
    QTemporaryDir receive;
    QStringList statuses, received;
    auto link = makeLink(token, receive.path(), {big}, &statuses, &received);
    link->start();
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("Scan the QR code with your phone"), 10000);

    auto phone = std::make_unique<ScriptedPhone>();
    phone->join(_devstack.baseUrl(), link->roomId());
    QTRY_VERIFY_WITH_TIMEOUT(!phone->offers.isEmpty(), 10000);
    phone->sendJson({{"type", "put-start"}, {"id", "r1"}, {"name", "half.jpg"}});
    phone->sendBytes(QByteArray(100000, 'h'));
    QTRY_COMPARE_WITH_TIMEOUT(everything(receive.path()).size(), 1, 10000);
    QVERIFY(everything(receive.path()).first().endsWith(".vexal-part"));
    // Killed the moment the file starts: most of it is still to come.
    connect(phone.get(), &ScriptedPhone::fileStarted, this,
            [this] { ::kill(pid_t(_devstack.pid()), SIGKILL); });
    phone->sendJson({{"type", "get"}, {"id", big.id}});
    QTRY_VERIFY_WITH_TIMEOUT(!_devstack.running(), 10000);
    _devstack.kill();

    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("No internet connection. Retrying…"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(everything(receive.path()), QStringList(), 10000);
    QVERIFY(phone->transcript.contains("file-start:" + big.id));
    QVERIFY(!phone->transcript.contains("file-end:" + big.id));
    QVERIFY(phone->files.value(big.id).size() < big.bytes.size());
    phone.reset();
    // It keeps trying while the relay is down.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.count("No internet connection. Retrying…") >= 2, 20000);

    QVERIFY2(_devstack.restart(), qPrintable(_devstack.output()));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.last(), QStringLiteral("Scan the QR code with your phone"),
                              20000);
    phone = std::make_unique<ScriptedPhone>();
    phone->join(_devstack.baseUrl(), link->roomId());
    QTRY_VERIFY_WITH_TIMEOUT(!phone->offers.isEmpty(), 10000);
    QCOMPARE(statuses.last(), QStringLiteral("Phone connected"));
    phone->sendJson({{"type", "get"}, {"id", big.id}});
    QTRY_VERIFY_WITH_TIMEOUT(phone->transcript.contains("file-end:" + big.id), 30000);
    QVERIFY(phone->files.value(big.id) == big.bytes);
    phone->sendJson({{"type", "put-start"}, {"id", "r2"}, {"name", "whole.jpg"}});
    phone->sendBytes(QByteArray(100000, 'w'));
    phone->sendJson({{"type", "put-end"}, {"id", "r2"}});
    QTRY_VERIFY_WITH_TIMEOUT(phone->transcript.contains("put-saved:r2"), 10000);
    QCOMPARE(everything(receive.path()), QStringList{"whole.jpg"});
    QCOMPARE(received, QStringList{"whole.jpg"});
    testsupport::awaitOrFail(link->dispose());
  }

  void refusedSignInShowsTheRefusal() {
    QTemporaryDir receive;
    QStringList statuses, received;
    auto link = makeLink("not-a-session", receive.path(), {}, &statuses, &received);
    link->start();
    QTRY_VERIFY_WITH_TIMEOUT(
        statuses.contains("Send to phone isn't available for this sign-in yet. Retrying…"), 10000);
    QCOMPARE(statuses.first(), QStringLiteral("Connecting…"));
    QVERIFY(!statuses.contains("Scan the QR code with your phone"));
    testsupport::awaitOrFail(link->dispose());
  }
};

VEXAL_TEST_MAIN(PcLinkDevstackTest)
#include "tst_pc_link_devstack.moc"

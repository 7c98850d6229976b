// PcLink against the real stand-in relay of vexal_devstack: a signed-in computer and a scripted
// phone in one room, a file each way; a token the relay does not accept shows the refusal.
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

#include <qcoro/qcorotask.h>

class PcLinkDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;

  QString serviceToken() { return _devstack.signIn(QStringLiteral("8200000001")); }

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

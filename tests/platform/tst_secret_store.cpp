// The session token in the real secret store (gnome-keyring over D-Bus in the test run): it
// survives the process, an old plain-preferences copy moves into it, and without any reachable
// store the app keeps working from memory and never writes the token in the clear. A long value
// is kept in pieces that each fit Credential Manager, read past the store to see what it holds.

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_preferences.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

// The service name shared by every store this test makes and by the raw keychain helpers below, so
// a raw read sees exactly the entries KeychainSecretStore wrote.
const QString kService = QStringLiteral("VexalStudioSecretStoreTest");

// Installs the preferences and secret store that ApiService reaches through Platform; both the
// test process and each child role call it, since a child starts with nothing registered.
void registerStores() {
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  Platform::registerSecretStore(std::make_unique<KeychainSecretStore>(kService));
}

// The most Credential Manager takes as one secret.
constexpr qsizetype kCredentialLimit = 2560;

// --- the keychain read past the store -----------------------------------------------------------

struct RawEntry {
  // Defaults to OtherError so an entry that no finished job filled in reads as a failure, not as
  // success.
  QKeychain::Error error = QKeychain::OtherError;
  QString text;
};

// Runs any keychain job to completion and returns its error plus, for a read, its text. Turning
// auto-delete off keeps the job alive after finished so error() and textData() can still be read;
// deleteLater only schedules deletion for the event loop. With the insecure fallback off, jobs go
// only to the real keychain, so the test sees what the keychain itself holds.
QCoro::Task<RawEntry> runJob(QKeychain::Job *job) {
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  job->deleteLater();
  RawEntry entry{job->error(), {}};
  // Only read jobs carry text; write and delete jobs leave it empty.
  if (auto *read = dynamic_cast<QKeychain::ReadPasswordJob *>(job)) entry.text = read->textData();
  co_return entry;
}

// The entry under `key` exactly as the keychain holds it.
RawEntry rawEntry(const QString &key) {
  auto *job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(key);
  return testsupport::awaitOrFail(runJob(job));
}

// Only EntryNotFound counts as absent: any other error, such as an unreachable keychain, does not,
// so an outage cannot pass a "no piece left" check.
bool absent(const QString &key) { return rawEntry(key).error == QKeychain::EntryNotFound; }

QKeychain::Error writeRaw(const QString &key, const QString &text) {
  auto *job = new QKeychain::WritePasswordJob(kService);
  job->setKey(key);
  job->setTextData(text);
  return testsupport::awaitOrFail(runJob(job)).error;
}

QKeychain::Error removeRaw(const QString &key) {
  auto *job = new QKeychain::DeletePasswordJob(kService);
  job->setKey(key);
  return testsupport::awaitOrFail(runJob(job)).error;
}

// Piece numbering starts at 1: pieceKey("k", 2) is "k.2".
QString pieceKey(const QString &key, int index) { return key + QStringLiteral(".%1").arg(index); }

// The entries "<key>.1", "<key>.2", ... up to the first that is not there.
QStringList rawPieces(const QString &key) {
  QStringList pieces;
  // Stops at the first index whose read returns any error, with 1000 as an upper bound. With
  // "k.1", "k.2" and "k.3" present and "k.4" absent, it returns three texts; pieces after a gap
  // are not seen.
  for (int i = 1; i < 1000; ++i) {
    const RawEntry piece = rawEntry(pieceKey(key, i));
    if (piece.error != QKeychain::NoError) break;
    pieces << piece.text;
  }
  return pieces;
}

// A key of the running test and row alone.
QString testKey() {
  // Gives "function/row", so each data row writes its own entries and no row finds pieces another
  // left behind.
  return QStringLiteral("%1/%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                     QString::fromLatin1(QTest::currentDataTag()));
}

// Appends whole units until the UTF-8 size reaches at least utf8Bytes, so the result can run past
// it by less than one unit. "0123456789abcdef" is 16 bytes, giving exactly 256 units for 4096.
// "ü写🙂" is 2+3+4 = 9 bytes, so 456 units give 4104 bytes.
QString repeated(const QString &unit, qsizetype utf8Bytes) {
  QString value;
  while (value.toUtf8().size() < utf8Bytes) value += unit;
  return value;
}

// Reads through the store under test, as opposed to rawEntry, which goes past it.
SecretStore::ReadResult readBack(KeychainSecretStore &store, const QString &key) {
  return testsupport::awaitOrFail(store.read(key));
}

// --- child process roles ----------------------------------------------------------------------

int childReadToken() {
  registerStores();
  const auto token = testsupport::awaitTask(ApiService::getToken()).value();
  std::printf("%s\n", qPrintable(token.value_or(QStringLiteral("<none>"))));
  return 0;
}

int storeFailures = 0;
QtMessageHandler previousHandler = nullptr;
// Counts the store's "secure storage unavailable" warnings and then hands each message on, so
// output still reaches the earlier handler; previousHandler is set before the first message can
// arrive.
void countStoreFailures(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (text.contains(QStringLiteral("secure storage unavailable"))) ++storeFailures;
  previousHandler(type, context, text);
}

// Runs in a child whose D-Bus address leads nowhere. Each exit code names the rule that broke: 5 a
// call failed, 2 the token was not kept in memory, 3 it reached plain preferences, 10+n the
// warning came n times, 4 the token survived clearAllData.
int childWithoutStore() {
  registerStores();
  previousHandler = qInstallMessageHandler(countStoreFailures);
  if (!testsupport::awaitTask(ApiService::setToken(QStringLiteral("memory-only")))) return 5;
  if (!testsupport::awaitTask(ApiService::setToken(QStringLiteral("memory-only-2")))) return 5;
  const auto token = testsupport::awaitTask(ApiService::getToken()).value();
  if (token != QStringLiteral("memory-only-2")) return 2;
  if (Platform::preferences().value(QStringLiteral("auth_token"))) return 3;
  // Two writes and a read must log the outage exactly once.
  if (storeFailures != 1) return 10 + storeFailures;
  if (!testsupport::awaitTask(ApiService::clearAllData())) return 5;
  if (testsupport::awaitTask(ApiService::getToken()).value()) return 4;
  return 0;
}

}  // namespace

class TestSecretStore : public QObject {
  Q_OBJECT

  QString runChild(const QString &role, const QProcessEnvironment &env, int *exitCode = nullptr) {
    // Starts this same binary with VEXAL_TEST_CHILD set to the role; main sends it to that child
    // function. A child that runs past 60 s aborts the whole run. Returns the child's trimmed
    // stdout.
    QProcess child;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("VEXAL_TEST_CHILD"), role);
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000)) qFatal("child did not finish");
    if (exitCode) *exitCode = child.exitCode();
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
  }

 private slots:
  void initTestCase() { registerStores(); }

  // Each test starts from an empty store, with no token copy left in this process by an earlier
  // test.
  void init() {
    QVERIFY(testsupport::awaitTask(ApiService::clearAllData()));
    ApiService::forgetTokenCopy();
  }

  void tokenIsReadBackByANewProcess() {
    QVERIFY(testsupport::awaitTask(ApiService::setToken(QStringLiteral("tok-survives"))));
    QVERIFY(!Platform::preferences().value(QStringLiteral("auth_token")));
    QCOMPARE(runChild(QStringLiteral("read-token"), QProcessEnvironment::systemEnvironment()),
             QStringLiteral("tok-survives"));

    QVERIFY(testsupport::awaitTask(ApiService::clearAllData()));
    QCOMPARE(runChild(QStringLiteral("read-token"), QProcessEnvironment::systemEnvironment()),
             QStringLiteral("<none>"));
  }

  // A token found only in plain preferences is returned, removed from them, and left in the secret
  // store.
  void plainPreferenceTokenMovesIntoTheStore() {
    Platform::preferences().setValue(QStringLiteral("auth_token"), QStringLiteral("tok-legacy"));

    QCOMPARE(testsupport::awaitTask(ApiService::getToken()).value(),
             std::optional<QString>(QStringLiteral("tok-legacy")));

    QVERIFY(!Platform::preferences().value(QStringLiteral("auth_token")));
    const auto stored =
        testsupport::awaitTask(Platform::secretStore().read(QStringLiteral("auth_token"))).value();
    QVERIFY(stored.ok);
    QCOMPARE(stored.value, std::optional<QString>(QStringLiteral("tok-legacy")));
  }

  // Every entry fits Credential Manager; what fits one piece stays whole under its key.
  void everyEntryFitsTheCredentialLimit_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("whole");
    // Rows: a short token and a 2048-byte value stay whole under the key. Both 4 KiB values are
    // split, one of them into multibyte characters. A short value beginning with 0x01 and shaped
    // like a split header is also kept in pieces.
    QTest::newRow("short token") << QStringLiteral("tok-short") << true;
    QTest::newRow("exactly one piece") << repeated(QStringLiteral("a"), 2048) << true;
    QTest::newRow("4 KiB") << repeated(QStringLiteral("0123456789abcdef"), 4096) << false;
    QTest::newRow("4 KiB of wide characters")
        << repeated(QStringLiteral("\u00fc\u5199\U0001F642"), 4096) << false;
    QTest::newRow("begins like a header")
        << QString(QChar(0x01)) + QStringLiteral("chunks:1:5") << false;
  }

  // Checks the round trip and that the entry under the key fits kCredentialLimit in UTF-8. A whole
  // row must leave the value itself and no pieces. A split row must leave different text under the
  // key and pieces that join to the value, each within kChunkBytes.
  void everyEntryFitsTheCredentialLimit() {
    QFETCH(QString, value);
    QFETCH(bool, whole);
    KeychainSecretStore store(kService);
    const QString key = testKey();
    QVERIFY(testsupport::awaitOrFail(store.write(key, value)));
    const SecretStore::ReadResult read = readBack(store, key);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.value, std::optional<QString>(value));

    const RawEntry stored = rawEntry(key);
    QCOMPARE(stored.error, QKeychain::NoError);
    QVERIFY(stored.text.toUtf8().size() <= kCredentialLimit);
    const QStringList pieces = rawPieces(key);
    if (whole) {
      QCOMPARE(stored.text, value);
      QVERIFY(pieces.isEmpty());
      return;
    }
    QVERIFY(stored.text != value);
    QVERIFY(!pieces.isEmpty());
    QCOMPARE(pieces.join(QString()), value);
    for (const QString &piece : pieces)
      QVERIFY(piece.toUtf8().size() <= KeychainSecretStore::kChunkBytes);
  }

  // What an earlier version stored whole under the key, of any length, reads back unchanged.
  void aValueStoredWholeBeforeReadsBack_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("short token") << QStringLiteral("tok-earlier");
    QTest::newRow("4 KiB") << repeated(QStringLiteral("0123456789abcdef"), 4096);
  }

  // writeRaw puts the value whole under the key, past the store, even at 4 KiB; the store must
  // still read it back unchanged.
  void aValueStoredWholeBeforeReadsBack() {
    QFETCH(QString, value);
    KeychainSecretStore store(kService);
    const QString key = testKey();
    QCOMPARE(writeRaw(key, value), QKeychain::NoError);
    QCOMPARE(readBack(store, key).value, std::optional<QString>(value));
  }

  // A shorter value written over a longer one, and a removal, leave no piece behind.
  void noPieceIsLeftBehind() {
    // With 16 as the second argument, 80 "x" give 5 pieces, 40 "y" give 3 (40/16 = 2.5, rounded
    // up), and "short" fits whole with none. After each write, every higher-numbered piece from
    // the earlier write must be gone.
    KeychainSecretStore store(kService, 16);
    const QString key = testKey();
    const QList<QPair<QString, int>> writes = {{repeated(QStringLiteral("x"), 80), 5},
                                               {repeated(QStringLiteral("y"), 40), 3},
                                               {QStringLiteral("short"), 0}};
    for (const auto &[value, count] : writes) {
      QVERIFY(testsupport::awaitOrFail(store.write(key, value)));
      QCOMPARE(readBack(store, key).value, std::optional<QString>(value));
      QCOMPARE(rawPieces(key).size(), count);
      for (int i = count + 1; i <= 5; ++i)
        QVERIFY2(absent(pieceKey(key, i)), qPrintable(pieceKey(key, i)));
    }
    // After the last write, the key holds the plain value itself.
    QCOMPARE(rawEntry(key).text, QStringLiteral("short"));

    // Removing a value that was split clears the key and all five pieces. Reading it afterwards is
    // ok with no value: a missing key is not an error.
    QVERIFY(testsupport::awaitOrFail(store.write(key, repeated(QStringLiteral("z"), 80))));
    QVERIFY(testsupport::awaitOrFail(store.remove(key)));
    const SecretStore::ReadResult read = readBack(store, key);
    QVERIFY(read.ok);
    QVERIFY(!read.value);
    QVERIFY(absent(key));
    for (int i = 1; i <= 5; ++i) QVERIFY2(absent(pieceKey(key, i)), qPrintable(pieceKey(key, i)));
  }

  // A value whose pieces no longer add up is an error, never a shorter value.
  void aDamagedValueIsAnError_data() {
    QTest::addColumn<bool>("pieceRemoved");
    QTest::newRow("a piece missing") << true;
    QTest::newRow("a piece cut short") << false;
  }

  // 80 "v" with 16 give five pieces. Either piece 2 is deleted or it is replaced by "vv". Either
  // way, the read must fail with a message rather than return a shorter string.
  void aDamagedValueIsAnError() {
    QFETCH(bool, pieceRemoved);
    KeychainSecretStore store(kService, 16);
    const QString key = testKey();
    QVERIFY(testsupport::awaitOrFail(store.write(key, repeated(QStringLiteral("v"), 80))));
    if (pieceRemoved)
      QCOMPARE(removeRaw(pieceKey(key, 2)), QKeychain::NoError);
    else
      QCOMPARE(writeRaw(pieceKey(key, 2), QStringLiteral("vv")), QKeychain::NoError);
    const SecretStore::ReadResult read = readBack(store, key);
    QVERIFY(!read.ok);
    QVERIFY(!read.value);
    QVERIFY(!read.error.isEmpty());
  }

  void withoutAStoreTheTokenStaysInMemoryOnly() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points D-Bus at a socket that does not exist, so the child can reach no keychain; this
    // process keeps its own bus for the other tests.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/bus"));
    int exitCode = -1;
    runChild(QStringLiteral("no-store"), env, &exitCode);
    // Exit code 0 means every check in childWithoutStore passed.
    QCOMPARE(exitCode, 0);
  }
};

int main(int argc, char **argv) {
  // prepareProcess runs before QApplication is built. A set VEXAL_TEST_CHILD makes this run one
  // child role and exit with its code; otherwise the tests run.
  testsupport::prepareProcess();
  QApplication app(argc, argv);
  const QString role = qEnvironmentVariable("VEXAL_TEST_CHILD");
  if (role == QLatin1String("read-token")) return childReadToken();
  if (role == QLatin1String("no-store")) return childWithoutStore();
  TestSecretStore tc;
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_secret_store.moc"

// The session token in the real secret store (gnome-keyring over D-Bus in the test run): it
// survives the process, an old plain-preferences copy moves into it, and without any reachable
// store the app keeps working from memory and never writes the token in the clear.

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_preferences.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>

namespace {

const QString kService = QStringLiteral("VexalStudioSecretStoreTest");

void registerStores() {
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  Platform::registerSecretStore(std::make_unique<KeychainSecretStore>(kService));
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
void countStoreFailures(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (text.contains(QStringLiteral("secure storage unavailable"))) ++storeFailures;
  previousHandler(type, context, text);
}

int childWithoutStore() {
  registerStores();
  previousHandler = qInstallMessageHandler(countStoreFailures);
  if (!testsupport::awaitTask(ApiService::setToken(QStringLiteral("memory-only")))) return 5;
  if (!testsupport::awaitTask(ApiService::setToken(QStringLiteral("memory-only-2")))) return 5;
  const auto token = testsupport::awaitTask(ApiService::getToken()).value();
  if (token != QStringLiteral("memory-only-2")) return 2;
  if (Platform::preferences().value(QStringLiteral("auth_token"))) return 3;
  if (storeFailures != 1) return 10 + storeFailures;
  if (!testsupport::awaitTask(ApiService::clearAllData())) return 5;
  if (testsupport::awaitTask(ApiService::getToken()).value()) return 4;
  return 0;
}

}  // namespace

class TestSecretStore : public QObject {
  Q_OBJECT

  QString runChild(const QString &role, const QProcessEnvironment &env, int *exitCode = nullptr) {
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

  void withoutAStoreTheTokenStaysInMemoryOnly() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/bus"));
    int exitCode = -1;
    runChild(QStringLiteral("no-store"), env, &exitCode);
    QCOMPARE(exitCode, 0);
  }
};

int main(int argc, char **argv) {
  testsupport::prepareProcess();
  QApplication app(argc, argv);
  const QString role = qEnvironmentVariable("VEXAL_TEST_CHILD");
  if (role == QLatin1String("read-token")) return childReadToken();
  if (role == QLatin1String("no-store")) return childWithoutStore();
  TestSecretStore tc;
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_secret_store.moc"

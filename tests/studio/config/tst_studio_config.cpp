// Settings from the environment with the build-time table as fallback.

#include "studio/config/studio_config.h"
#include "support/test_environment.h"

#include <deployment.h>

#include <QtTest>

class TestStudioConfig : public QObject {
  Q_OBJECT

  void setVar(const char *name, const QString &value) {
    if (value == QLatin1String("<unset>"))
      qunsetenv(name);
    else
      qputenv(name, value.toUtf8());
  }

 private slots:
  void cleanup() {
    for (const char *name :
         {"VEXAL_DIAG", "VEXAL_RELAY", "VEXAL_DIAG_SKIP_SIGNIN", "VEXAL_DIAG_PINTEREST"})
      qunsetenv(name);
    StudioConfig::setBuildTimeTable({});
  }

  void env_data() {
    QTest::addColumn<QString>("value");  // "<unset>" for an absent variable
    QTest::addColumn<QString>("baked");
    QTest::addColumn<QString>("expected");  // "<none>" for none
    QTest::newRow("absent, no entry") << "<unset>"
                                      << ""
                                      << "<none>";
    QTest::newRow("value trimmed") << "  /tmp/diag  "
                                   << ""
                                   << "/tmp/diag";
    QTest::newRow("spaces only fall back to the entry") << "   "
                                                        << " /baked "
                                                        << "/baked";
    QTest::newRow("absent falls back to the entry") << "<unset>"
                                                    << "/baked"
                                                    << "/baked";
    QTest::newRow("value wins over the entry") << "/env"
                                               << "/baked"
                                               << "/env";
    QTest::newRow("blank entry is none") << ""
                                         << "   "
                                         << "<none>";
  }

  void env() {
    QFETCH(QString, value);
    QFETCH(QString, baked);
    QFETCH(QString, expected);
    setVar("VEXAL_DIAG", value);
    StudioConfig::setBuildTimeTable({{QStringLiteral("VEXAL_DIAG"), baked}});
    QCOMPARE(StudioConfig::env(QStringLiteral("VEXAL_DIAG")).value_or(QStringLiteral("<none>")),
             expected);
    QCOMPARE(StudioConfig::diagDir().value_or(QStringLiteral("<none>")), expected);
  }

  void keyOutsideTheTableHasNoFallback() {
    QCOMPARE(StudioConfig::env(QStringLiteral("VEXAL_NOT_A_SETTING")), std::nullopt);
  }

  void flags_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("absent") << "<unset>" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("any text") << "0" << true;
  }

  void flags() {
    QFETCH(QString, value);
    QFETCH(bool, on);
    setVar("VEXAL_DIAG_SKIP_SIGNIN", value);
    setVar("VEXAL_DIAG_PINTEREST", value);
    QCOMPARE(StudioConfig::diagSkipSignIn(), on);
    QCOMPARE(StudioConfig::diagPinterest(), on);
  }

  void relayBase_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default") << "<unset>"
                             << QString(deployment::relayBaseUrl)
                                    .chopped(QString(deployment::relayBaseUrl).endsWith(u'/') ? 1
                                                                                              : 0);
    QTest::newRow("as given") << "https://relay.example"
                              << "https://relay.example";
    QTest::newRow("one slash removed") << "https://relay.example/"
                                       << "https://relay.example";
    QTest::newRow("double slash keeps one") << "https://relay.example//"
                                            << "https://relay.example/";
    QTest::newRow("blank uses default") << "  " << QString(deployment::relayBaseUrl);
  }

  void relayBase() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    setVar("VEXAL_RELAY", value);
    QCOMPARE(StudioConfig::relayBase(), expected);
  }
};

VEXAL_TEST_MAIN(TestStudioConfig)
#include "tst_studio_config.moc"

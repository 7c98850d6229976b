// The page scripts' record and the studio's web settings, without a browser engine.

#include "studio/web/studio_scripts.h"
#include "studio/web/studio_web_settings.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Tests StudioScripts, which reads four page scripts from a studio folder under a root and puts a
// fresh nonce into the key script, together with its per-view script lists and the two
// studioWebSettings variants, all without a browser engine. write() and loadFrom() prepare files
// in a temporary root and run the asynchronous load under awaitTask, turning a thrown exception
// into its message.
void write(const QString &path, const QByteArray &text) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
}

// Loads the scripts and answers the failure's text, or none when it succeeded.
std::optional<QString> loadFrom(const QString &root, StudioScripts *out) {
  // load is a coroutine, so it runs inside a lambda task that catches the exception and answers
  // its text, or none on success.
  const auto failure = testsupport::awaitTask(
      [](QString root, StudioScripts *out) -> QCoro::Task<std::optional<QString>> {
        try {
          *out = co_await StudioScripts::load(root);
        } catch (const std::exception &e) {
          co_return QString::fromUtf8(e.what());
        }
        co_return std::nullopt;
      }(root, out),
      5000);
  // No answer within 5 seconds becomes its own failure text, so a hang is never read as success.
  if (!failure) return QStringLiteral("load did not finish");
  return *failure;
}

}  // namespace

class StudioScriptsTest : public QObject {
  Q_OBJECT

  QTemporaryDir _root;

 private slots:
  // All scripts go under <root>/studio; the folder is made once for every test.
  void initTestCase() { QDir(_root.path()).mkpath("studio"); }

  void theKeyScriptGetsOneNonceEverywhere_data() {
    QTest::addColumn<QByteArray>("keyScript");
    QTest::addColumn<int>("nonces");
    // Both placeholders must become the same nonce; a script without one must come back byte for
    // byte.
    QTest::newRow("twice") << QByteArray(
                                  "var a='__VEXAL_KEY_NONCE__'; var b='__VEXAL_KEY_NONCE__';")
                           << 2;
    QTest::newRow("none") << QByteArray("var a='no placeholder';") << 0;
  }
  void theKeyScriptGetsOneNonceEverywhere() {
    QFETCH(QByteArray, keyScript);
    QFETCH(int, nonces);
    // The other three scripts also carry the placeholder, so the test can show they are left
    // untouched.
    for (const char *name : {"hide_gemini.js", "app_frame.js", "no_autoplay.js"})
      write(_root.path() + "/studio/" + name, QByteArray("// ") + name + " __VEXAL_KEY_NONCE__");
    write(_root.path() + "/studio/host_keys.js", keyScript);
    StudioScripts s;
    QCOMPARE(loadFrom(_root.path(), &s), std::nullopt);
    // Any run of 32 lower-case hex digits counts as a nonce; their number must match the
    // placeholders and all must be equal.
    static const QRegularExpression hex("[0-9a-f]{32}");
    auto it = hex.globalMatch(s.hostKeys);
    QStringList found;
    while (it.hasNext()) found << it.next().captured();
    QCOMPARE(found.size(), nonces);
    if (nonces) QCOMPARE(found.count(found.first()), nonces);
    if (!nonces) QCOMPARE(s.hostKeys.toUtf8(), keyScript);
    // The nonce goes into the key script only.
    QVERIFY(s.appFrame.endsWith("__VEXAL_KEY_NONCE__"));
  }

  void aMissingAssetFailsTheLoad() {
    QTemporaryDir empty;
    QDir(empty.path()).mkpath("studio");
    // With only hide_gemini.js present the load fails, and its message names the missing
    // app_frame.js.
    write(empty.path() + "/studio/hide_gemini.js", "x");
    StudioScripts s;
    const auto failure = loadFrom(empty.path(), &s);
    QVERIFY(failure.has_value());
    QVERIFY(failure->contains("app_frame.js"));
  }

  void noncesAreFreshLowerCaseHex() {
    static const QRegularExpression exact("^[0-9a-f]{32}$");
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
      // 50 calls must give 50 distinct nonces, each exactly 32 lower-case hex digits.
      const QString n = StudioScripts::makeNonce();
      QVERIFY2(exact.match(n).hasMatch(), qPrintable(n));
      seen.insert(n);
    }
    QCOMPARE(seen.size(), 50);
  }

  void listsForTheViews() {
    StudioScripts s;
    s.hideGemini = "H";
    s.appFrame = "A";
    s.noAutoplay = "N";
    s.hostKeys = "K";
    // The main view gets hide, frame and key scripts in that order, only the first limited to the
    // top frame; the panel gets no-autoplay then keys. Every script is injected at document
    // creation into the main world for any origin.
    const auto main = s.forMainView();
    QCOMPARE(main.size(), 3);
    QCOMPARE(main[0].source, QStringLiteral("H"));
    QCOMPARE(main[1].source, QStringLiteral("A"));
    QCOMPARE(main[2].source, QStringLiteral("K"));
    QCOMPARE(main[0].topFrameOnly, true);
    QCOMPARE(main[1].topFrameOnly, false);
    QCOMPARE(main[2].topFrameOnly, false);
    const auto panel = s.forPanel();
    QCOMPARE(panel.size(), 2);
    QCOMPARE(panel[0].source, QStringLiteral("N"));
    QCOMPARE(panel[1].source, QStringLiteral("K"));
    for (const auto &script : main + panel) {
      QCOMPARE(script.injection, web::UserScript::Injection::documentCreation);
      QVERIFY(script.mainWorld);
      QCOMPARE(script.originRule, QStringLiteral("*"));
    }
  }

  void thePanelSettingsDifferOnlyInGesturesAndScrollBar() {
    web::BrowserSettings main = studioWebSettings();
    // true gives the panel's settings, which add back-forward gestures and the horizontal scroll
    // bar; turning both on in a copy of the main settings makes the two equal.
    const web::BrowserSettings panel = studioWebSettings(true);
    QVERIFY(!(main == panel));
    QVERIFY(!main.backForwardGestures && panel.backForwardGestures);
    QVERIFY(!main.horizontalScrollBar && panel.horizontalScrollBar);
    main.backForwardGestures = true;
    main.horizontalScrollBar = true;
    QVERIFY(main == panel);
    QVERIFY(panel.multipleWindows && panel.downloadStartEvents && panel.sharedCookies);
    QVERIFY(panel.javaScriptCanOpenWindowsAutomatically && !panel.linkPreview);
    QVERIFY(panel.mediaPlaybackRequiresUserGesture && !panel.incognito && panel.cacheEnabled);
  }
};

VEXAL_TEST_MAIN(StudioScriptsTest)
#include "tst_studio_scripts.moc"

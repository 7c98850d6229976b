// The sign-in flow driven through its widgets with QTest, against a scripted loopback service.

#include "account_test_support.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "screens/home_screen.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "services/api_service.h"
#include "support/test_environment.h"
#include "ui/floating_notice.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace accounttest;
using namespace std::chrono_literals;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

// init resets stored state, scripts, requests and timing before each test. cleanup destroys the
// stack and fails the test if the server lists any unexpected request.
class SignInScreenTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  // Owns the window and every screen in it. It is reset in cleanup, so no widget carries over to
  // the next test.
  std::unique_ptr<ScreenStack> _stack;

  // Null when the top screen is not a SignInScreen, e.g. after going home.
  SignInScreen *screen() const { return qobject_cast<SignInScreen *>(_stack->top()); }
  template <typename T = QWidget>
  T *find(const QString &name) const {
    // Searches the top screen by object name. A missing widget logs its name and returns null, so
    // the failing step shows which name was wrong.
    T *w = _stack->top()->findChild<T *>(name);
    if (!w) qWarning("no widget %s", qPrintable(name));
    return w;
  }
  // The code boxes are named codeBox0 to codeBox5.
  QLineEdit *box(int i) const { return find<QLineEdit>(QStringLiteral("codeBox%1").arg(i)); }
  QWidget *focused() const { return _stack->focusWidget(); }
  QString notice() const {
    FloatingNotice *n = FloatingNotice::current(_stack.get());
    return n ? n->text() : QString();
  }
  QColor noticeColour() const {
    FloatingNotice *n = FloatingNotice::current(_stack.get());
    return n ? n->background() : QColor();
  }
  int requestsTo(const QString &path, const QByteArray &method = "POST") const {
    int n = 0;
    // Each matching request adds 1, since a bool counts as 0 or 1.
    for (const auto &r : _server.requests()) n += r.path == path && r.method == method;
    return n;
  }
  QJsonObject lastBodyTo(const QString &path) const {
    // Searches from the newest request, so the last matching body is used. No match, or a body
    // that is not a JSON object, gives an empty object.
    for (auto it = _server.requests().crbegin(); it != _server.requests().crend(); ++it)
      if (it->path == path) return QJsonDocument::fromJson(it->body).object();
    return {};
  }

  void open(bool atUsername) {
    // atUsername opens the screen at the username step instead of the number step.
    _stack.reset(openStack(new SignInScreen(atUsername)));
    _stack->activateWindow();
    // The window must be active so key clicks reach the focus widget.
    QVERIFY(QTest::qWaitForWindowActive(_stack.get()));
  }

  // Types a number and sends it; the code step opens.
  void reachCodeStep() {
    // send-otp is scripted before the screen opens, so the first send is answered.
    _server.on("POST", "/api/auth/send-otp", ScriptedReply::json(200, plainAnswer(true, "sent")));
    open(false);
    QTest::keyClicks(find<QLineEdit>("mobileField"), "9876543210");
    QTest::mouseClick(find<QAbstractButton>("sendOtpButton"), Qt::LeftButton);
    QTRY_COMPARE(screen()->step(), SignInScreen::Step::otp);
  }

  void typeCode(const QString &digits) {
    // Each digit goes to whatever has focus, so this relies on the boxes moving focus on entry.
    for (QChar c : digits) QTest::keyClick(focused(), c.toLatin1());
  }

 private slots:
  // All services are pointed at the loopback server's /api.
  void initTestCase() { registerFacilities(_server.start() + "/api"); }

  void init() {
    resetStoredState();
    _server.clearScripts();
    _server.clearRequests();
    // Every home screen reached asks the service for its data; the answers do not matter here.
    scriptHomeScreen(_server);
    // The first duration is the length of one countdown second, as resendOnlyAfterTheCountdown
    // shows by shortening it.
    SignInScreen::setTiming({1000ms, 420ms, 30ms, 500ms});
  }

  void cleanup() {
    _stack.reset();
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }

  // sent says whether a send-otp request is expected; status and answer are scripted only then.
  // notice is a prefix, checked when no code step opens.
  void sendCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("codeStep");
    QTest::newRow("accepted") << "9876543210" << 200 << plainAnswer(true) << true << "" << true;
    // Letters and the dash are dropped and input stops at ten digits; the body check confirms
    // "9876543210".
    QTest::newRow("letters and an 11th digit are dropped")
        << "98a76-54321x09" << 200 << plainAnswer(true) << true << "" << true;
    // Nine digits are refused on the screen itself, so no script is needed.
    QTest::newRow("nine digits") << "987654321" << 0 << QByteArray() << false
                                 << "Please enter a valid 10-digit mobile number" << false;
    QTest::newRow("refused with a message")
        << "9876543210" << 429 << plainAnswer(false, "Too many requests") << true
        << "Too many requests" << false;
    QTest::newRow("refused without one")
        << "9876543210" << 500 << plainAnswer(false) << true << "Failed to send OTP" << false;
    // A non-JSON body with a 200 shows "Network error: "; the text after it is not checked.
    QTest::newRow("transport failure")
        << "9876543210" << 200 << QByteArray("<html>") << true << "Network error: " << false;
  }

  void sendCode() {
    QFETCH(QString, typed);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, sent);
    QFETCH(QString, notice);
    QFETCH(bool, codeStep);
    if (sent) _server.on("POST", "/api/auth/send-otp", ScriptedReply::json(status, answer));
    open(false);
    QTest::keyClicks(find<QLineEdit>("mobileField"), typed);
    // Return in the field sends, like the button.
    QTest::keyClick(find<QLineEdit>("mobileField"), Qt::Key_Return);
    if (sent) {
      QTRY_COMPARE(requestsTo("/api/auth/send-otp"), 1);
      QCOMPARE(lastBodyTo("/api/auth/send-otp").value("mobile").toString(),
               QStringLiteral("9876543210"));
    }
    if (codeStep) {
      QTRY_COMPARE(screen()->step(), SignInScreen::Step::otp);
      QCOMPARE(focused(), box(0));
      QCOMPARE(find<QLabel>("codeIntro")->text(),
               QStringLiteral("Enter the 6-digit code sent to +91 9876543210"));
      QCOMPARE(screen()->countdown(), SignInScreen::resendSeconds);
    } else {
      QTRY_VERIFY2(this->notice().startsWith(notice), qPrintable(this->notice()));
      // Every refusal on this step shows an error notice in this colour.
      QCOMPARE(noticeColour(), QColor("#EF5350"));
      QCOMPARE(screen()->step(), SignInScreen::Step::input);
      QVERIFY(!screen()->isBusy());
    }
    // A local refusal reaches the server with no request at all.
    if (!sent) QCOMPARE(_server.requests().size(), 0);
  }

  void codeBoxesMoveTheFocusAndTheSixthDigitVerifies() {
    reachCodeStep();
    _server.on("POST", "/api/auth/login-with-otp",
               ScriptedReply::json(200, loginAnswer("tok-1", 7, "Asha Rao")));
    // Five digits fill boxes 0–4 and leave focus on box 5.
    typeCode("12345");
    QCOMPARE(focused(), box(5));
    // Deleting the digit in box 3 moves back to box 2; deleting in box 0 stays there.
    box(3)->setFocus();
    QTest::keyClick(box(3), Qt::Key_Backspace);
    QCOMPARE(box(3)->text(), QString());
    QCOMPARE(focused(), box(2));
    box(0)->setFocus();
    QTest::keyClick(box(0), Qt::Key_Backspace);
    QCOMPARE(focused(), box(0));
    // Only five digits remain, so no check has been sent.
    QCOMPARE(requestsTo("/api/auth/login-with-otp"), 0);
    // Refill: box 0, then box 3, then the sixth digit in box 5 verifies without a press.
    QTest::keyClick(box(0), '9');
    box(3)->setFocus();
    QTest::keyClick(box(3), '4');
    QCOMPARE(requestsTo("/api/auth/login-with-otp"), 0);
    box(5)->setFocus();
    // Backspace on the empty box 5 comes first. The '6' then completes all six boxes with 9, 2, 3,
    // 4, 5, 6, which triggers the check.
    QTest::keyClick(box(5), Qt::Key_Backspace);
    QTest::keyClick(box(5), '6');
    QTRY_COMPARE(requestsTo("/api/auth/login-with-otp"), 1);
    const QJsonObject body = lastBodyTo("/api/auth/login-with-otp");
    QCOMPARE(body.value("mobile").toString(), QStringLiteral("9876543210"));
    QCOMPARE(body.value("otp").toString(), QStringLiteral("923456"));
    // A named user goes home, with the cached record written.
    QTRY_VERIFY(qobject_cast<HomeScreen *>(_stack->top()));
    QCOMPARE(static_cast<HomeScreen *>(_stack->top())->name(), QStringLiteral("Asha Rao"));
    // Home replaces the sign-in screen rather than stacking on it.
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(ApiService::getUserData()->value("name").toString(), QStringLiteral("Asha Rao"));
    QVERIFY(tokenStored());
  }

  void pastedCodeFillsTheBoxesAndVerifies() {
    reachCodeStep();
    _server.on("POST", "/api/auth/login-with-otp",
               ScriptedReply::json(200, loginAnswer("tok-p", 7, "Asha")));
    // The pasted text has spaces and a dash. Only its six digits fill the boxes, and the check
    // runs without a press.
    QGuiApplication::clipboard()->setText(" 48 29-13 ");
    QTest::keyClick(box(0), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(requestsTo("/api/auth/login-with-otp"), 1);
    QCOMPARE(lastBodyTo("/api/auth/login-with-otp").value("otp").toString(),
             QStringLiteral("482913"));
    QTRY_VERIFY(qobject_cast<HomeScreen *>(_stack->top()));
  }

  void wrongCodeEmptiesShakesAndRefocuses() {
    reachCodeStep();
    _server.on("POST", "/api/auth/login-with-otp",
               ScriptedReply::json(401, plainAnswer(false, "Wrong code")));
    typeCode("111111");
    QTRY_COMPARE(notice(), QStringLiteral("Wrong code"));
    QElapsedTimer since;
    since.start();
    // The boxes are already empty when the notice shows.
    for (int i = 0; i < 6; ++i) QCOMPARE(box(i)->text(), QString());
    QWidget *row = find("codeRow");
    // The row's x moves while it shakes and returns to 0 afterwards.
    QTRY_VERIFY(row->x() != 0);  // shaking
    QVERIFY(focused() != box(0));
    QTRY_COMPARE(focused(), box(0));
    // Focus returns to box 0 no sooner than 380 ms after the notice.
    QVERIFY2(since.elapsed() >= 380, qPrintable(QString::number(since.elapsed())));
    QTRY_COMPARE(row->x(), 0);
    QCOMPARE(screen()->step(), SignInScreen::Step::otp);
    QVERIFY(!tokenStored());
  }

  void verifyIsIgnoredWhileACheckRuns() {
    reachCodeStep();
    // hang leaves the check pending, so the screen stays in verifying.
    _server.on("POST", "/api/auth/login-with-otp", ScriptedReply::hang());
    typeCode("123456");
    QTRY_VERIFY(screen()->isVerifying());
    QVERIFY(find("verifySpinner")->isVisible());
    // The press comes while a check runs. After 100 ms there must still be a single request.
    QTest::mouseClick(find<QAbstractButton>("verifyButton"), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(requestsTo("/api/auth/login-with-otp"), 1);
  }

  void resendOnlyAfterTheCountdown_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("refused") << false;
  }

  void resendOnlyAfterTheCountdown() {
    QFETCH(bool, accepted);
    // A countdown second lasts 20 ms in this test.
    SignInScreen::setTiming({20ms, 420ms, 30ms, 500ms});  // a second lasts 20 ms here
    QElapsedTimer clock;
    clock.start();
    reachCodeStep();
    auto *countdown = find<QLabel>("resendCountdown");
    auto *resend = find<QAbstractButton>("resendButton");
    QVERIFY(screen()->countdown() > 0);
    QCOMPARE(countdown->text(), QStringLiteral("Resend in %1s").arg(screen()->countdown()));
    QVERIFY(countdown->isVisible());
    QVERIFY(!resend->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(screen()->countdown(), 0, 5000);
    // 30 ticks of the shortened second.
    QVERIFY2(clock.elapsed() >= 30 * 20, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(resend->isVisible());
    QVERIFY(!countdown->isVisible());

    _server.on("POST", "/api/auth/send-otp",
               accepted ? ScriptedReply::json(200, plainAnswer(true))
                        : ScriptedReply::json(500, plainAnswer(false)));
    QTest::mouseClick(resend, Qt::LeftButton);
    // The count includes the send made by reachCodeStep.
    QTRY_COMPARE(requestsTo("/api/auth/send-otp"), 2);
    if (accepted) {
      QTRY_COMPARE(notice(), QStringLiteral("OTP resent"));
      QCOMPARE(noticeColour(), QColor("#111827"));
      // An accepted resend restarts the countdown and hides the resend button again.
      QVERIFY(screen()->countdown() > 20);
      QVERIFY(!resend->isVisible());
    } else {
      // A refused resend leaves the countdown at 0 and the button visible for another try.
      QTRY_COMPARE(notice(), QStringLiteral("Failed to send OTP"));  // the client's default text
      QCOMPARE(screen()->countdown(), 0);
      QVERIFY(resend->isVisible());
    }
  }

  void changeNumberKeepsTheCode() {
    reachCodeStep();
    typeCode("12");
    QTest::mouseClick(find<QAbstractButton>("changeNumberButton"), Qt::LeftButton);
    QCOMPARE(screen()->step(), SignInScreen::Step::input);
    // Going back to the number keeps both the typed digits and the number.
    QCOMPARE(screen()->code(), QStringLiteral("12"));
    QCOMPARE(find<QLineEdit>("mobileField")->text(), QStringLiteral("9876543210"));
  }

  void usernameRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("notice");  // empty: saved
    QTest::addColumn<QString>("saved");
    // The trimmed name must have at least 2 characters; the field holds at most 50.
    const QString fifty(50, 'a');
    QTest::newRow("1") << "a"
                       << "Please enter a username (at least 2 characters)"
                       << "";
    QTest::newRow("blank around 1") << "  b  "
                                    << "Please enter a username (at least 2 characters)"
                                    << "";
    QTest::newRow("2") << "ab"
                       << ""
                       << "ab";
    QTest::newRow("2 with blanks around") << " ab "
                                          << ""
                                          << "ab";
    QTest::newRow("50") << fifty << "" << fifty;
    // The field takes at most 50 characters: the 51st is never typed in.
    QTest::newRow("51") << fifty + "z"
                        << "" << fifty;
  }

  void usernameRules() {
    QFETCH(QString, typed);
    QFETCH(QString, notice);
    QFETCH(QString, saved);
    _server.on("POST", "/api/auth/profile",
               ScriptedReply::json(200, plainAnswer(true, "Profile updated")));
    _server.on("GET", "/api/homescreen", ScriptedReply::json(200, homeAnswer(3, "ignored")));
    storeToken("tok-u");
    open(true);
    QCOMPARE(screen()->step(), SignInScreen::Step::username);
    // The field gets focus first so the typed keys land in it.
    find("usernameField")->setFocus();
    QTest::keyClicks(find<QLineEdit>("usernameField"), typed);
    QTest::mouseClick(find<QAbstractButton>("continueButton"), Qt::LeftButton);
    if (!notice.isEmpty()) {
      QTRY_COMPARE(this->notice(), notice);
      // A refused name is caught on the screen, and nothing is sent.
      QCOMPARE(_server.requests().size(), 0);
      return;
    }
    QTRY_COMPARE(requestsTo("/api/auth/profile"), 1);
    // The profile post is the first request of this test. It is multipart, with first_name set and
    // last_name empty.
    const QByteArray body = _server.requests().first().body;
    QVERIFY(body.contains("name=\"first_name\"\r\n\r\n" + saved.toUtf8() + "\r\n"));
    QVERIFY(body.contains("name=\"last_name\"\r\n\r\n\r\n"));
    // The refreshed user is used, with the name just saved.
    QTRY_VERIFY(qobject_cast<HomeScreen *>(_stack->top()));
    QCOMPARE(static_cast<HomeScreen *>(_stack->top())->name(), saved);
    QCOMPARE(ApiService::getUserData()->value("name").toString(), saved);
    // The email comes from the refreshed user; it was never typed.
    QCOMPARE(ApiService::getUserData()->value("email").toString(), QStringLiteral("a@example.com"));
  }

  void usernameNotSaved() {
    // The refusal comes with no message.
    _server.on("POST", "/api/auth/profile", ScriptedReply::json(422, plainAnswer(false)));
    storeToken("tok-u");
    open(true);
    QTest::keyClicks(find<QLineEdit>("usernameField"), "neha");
    QTest::keyClick(find<QLineEdit>("usernameField"), Qt::Key_Return);
    // The client answers its own default text when the service sends none, so that is the text
    // shown; the screen's own default would only show for an answer without any message.
    QTRY_COMPARE(notice(), QStringLiteral("Failed to update profile"));
    QCOMPARE(screen()->step(), SignInScreen::Step::username);
    QVERIFY(!screen()->isBusy());
    // After a failure the field is enabled again for another try.
    QVERIFY(find("usernameField")->isEnabled());
  }

  void savedUsernameWithoutAUserReopensTheSplash() {
    _server.on("POST", "/api/auth/profile", ScriptedReply::json(200, plainAnswer(true)));
    _server.on("GET", "/api/homescreen", ScriptedReply::json(500, plainAnswer(false)));
    storeToken("tok-u");
    // The stored user has an empty name. The refresh fails with 500, so the splash reopens with
    // the new name saved and the old email kept.
    ApiService::setUserData({{"name", ""}, {"email", "old@example.com"}});
    SplashScreen::setTiming({1h, 1h, 1h});  // the reopened splash waits; it is not under test
    open(true);
    QTest::keyClicks(find<QLineEdit>("usernameField"), "Neha");
    QTest::mouseClick(find<QAbstractButton>("continueButton"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<SplashScreen *>(_stack->top()));
    QCOMPARE(_stack->depth(), 1);
    const QJsonObject record = *ApiService::getUserData();
    QCOMPARE(record.value("name").toString(), QStringLiteral("Neha"));
    QCOMPARE(record.value("email").toString(), QStringLiteral("old@example.com"));
  }

  void blankNameLeadsToTheUsernameStepAndTheHeldUserGoesHome() {
    reachCodeStep();
    // A name of only blanks counts as none, which leads to the username step.
    _server.on("POST", "/api/auth/login-with-otp",
               ScriptedReply::json(200, loginAnswer("tok-2", 9, "   ")));
    _server.on("POST", "/api/auth/profile", ScriptedReply::json(200, plainAnswer(true)));
    // The refresh never answers, yet the held user still goes home under the new name.
    _server.on("GET", "/api/homescreen", ScriptedReply::hang());  // the refresh runs out of time
    typeCode("654321");
    QTRY_COMPARE(screen()->step(), SignInScreen::Step::username);
    QTRY_COMPARE(focused(), find("usernameField"));
    QTest::keyClicks(find<QLineEdit>("usernameField"), "Ravi");
    QTest::keyClick(find<QLineEdit>("usernameField"), Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<HomeScreen *>(_stack->top()));
    QCOMPARE(static_cast<HomeScreen *>(_stack->top())->name(), QStringLiteral("Ravi"));
    QCOMPARE(ApiService::getUserData()->value("name").toString(), QStringLiteral("Ravi"));
  }

  // While the screen fades out on its way home, a second press of the same button (or Return
  // in the same field) must not sign in again and build a second home.
  void aScreenOnItsWayHomeTakesNoSecondPress_data() {
    QTest::addColumn<bool>("byCode");
    QTest::newRow("code") << true;
    QTest::newRow("username") << false;
  }
  void aScreenOnItsWayHomeTakesNoSecondPress() {
    QFETCH(bool, byCode);
    _server.on("POST", "/api/auth/login-with-otp",
               ScriptedReply::json(200, loginAnswer("tok-4", 9, "Asha")));
    _server.on("POST", "/api/auth/profile", ScriptedReply::json(200, plainAnswer(true)));
    if (byCode) {
      reachCodeStep();
      typeCode("246810");
    } else {
      _server.on("GET", "/api/homescreen", ScriptedReply::json(200, homeAnswer(9, "Asha")));
      storeToken("tok-4");
      open(true);
      QTest::keyClicks(find<QLineEdit>("usernameField"), "Asha");
      QTest::keyClick(find<QLineEdit>("usernameField"), Qt::Key_Return);
    }
    QTRY_VERIFY(qobject_cast<HomeScreen *>(_stack->top()));
    // A QPointer shows if the home screen is replaced or destroyed during the second press.
    const QPointer<QWidget> home = _stack->top();
    QVERIFY(_stack->isAnimating());
    // The leaving sign-in screen is still a child of the stack while the transition runs.
    auto *leaving = _stack->findChild<SignInScreen *>();
    QVERIFY(leaving);
    QVERIFY(leaving->isBusy());
    if (byCode) {
      QTest::mouseClick(leaving->findChild<QAbstractButton *>("verifyButton"), Qt::LeftButton);
    } else {
      QTest::keyClick(leaving->findChild<QLineEdit *>("usernameField"), Qt::Key_Return);
      QTest::mouseClick(leaving->findChild<QAbstractButton *>("continueButton"), Qt::LeftButton);
    }
    QTRY_VERIFY(!_stack->isAnimating());
    QCOMPARE(_stack->top(), home.data());
    QCOMPARE(_stack->depth(), 1);
    // Exactly one sign-in request was made for the path taken; the second press added none.
    QCOMPARE(requestsTo("/api/auth/login-with-otp"), byCode ? 1 : 0);
    QCOMPARE(requestsTo("/api/auth/profile"), byCode ? 0 : 1);
  }

  void useADifferentNumberDropsTheSession() {
    reachCodeStep();
    _server.on("POST", "/api/auth/login-with-otp",
               ScriptedReply::json(200, loginAnswer("tok-3", 9, "")));
    typeCode("654321");
    QTRY_COMPARE(screen()->step(), SignInScreen::Step::username);
    QVERIFY(tokenStored());
    QTest::keyClicks(find<QLineEdit>("usernameField"), "Ra");
    QTest::mouseClick(find<QAbstractButton>("useDifferentNumberButton"), Qt::LeftButton);
    QTRY_COMPARE(screen()->step(), SignInScreen::Step::input);
    // Choosing a different number drops the stored token and clears the name and code, but keeps
    // the number.
    QVERIFY(!tokenStored());
    QCOMPARE(find<QLineEdit>("usernameField")->text(), QString());
    QCOMPARE(screen()->code(), QString());
    QCOMPARE(find<QLineEdit>("mobileField")->text(), QStringLiteral("9876543210"));
  }
};

VEXAL_TEST_MAIN(SignInScreenTest)
#include "tst_sign_in_screen.moc"

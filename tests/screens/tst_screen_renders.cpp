// Renders the account screens at the two window sizes people use (the default window and the
// smallest one allowed) and checks that what must be reachable lies inside the window. The PNGs go
// to $VEXAL_RENDER_DIR when it is set, for a person to look at.

#include "account_test_support.h"
#include "platform/web/browser_profile.h"
#include "screens/home_screen.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "studio/config/studio_hosts.h"
#include "studio/config/studio_hosts.h"
#include "support/await_task.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/floating_notice.h"
#include "ui/screen_stack.h"
#include "ui/widget_snapshot.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPainter>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QTemporaryDir>
#include <QTest>

using namespace accounttest;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

class ScreenRendersTest : public QObject {
  Q_OBJECT

 private:
  RecordingHttpServer _server;
  QTemporaryDir _tmp;
  QString _dir;

  void save(ScreenStack *stack, const QSize &size, const QString &name) {
    const QImage image = WidgetSnapshot::render(stack, size);
    QCOMPARE(image.size(), size * image.devicePixelRatio());
    const QString path =
        _dir + "/" + name + QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
    QVERIFY(image.save(path));
  }

  // The named widgets of the top screen are shown and lie wholly inside the window.
  void verifyInside(ScreenStack *stack, const QStringList &names) {
    for (const QString &n : names) {
      auto *w = stack->top()->findChild<QWidget *>(n);
      QVERIFY2(w, qPrintable("missing " + n));
      QVERIFY2(w->isVisible(), qPrintable(n + " hidden"));
      const QRect r(w->mapTo(stack, QPoint(0, 0)), w->size());
      QVERIFY2(stack->rect().contains(r),
               qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the window")
                              .arg(n)
                              .arg(r.x())
                              .arg(r.y())
                              .arg(r.width())
                              .arg(r.height())));
    }
  }

  // Entrances, fades and slides have run: the stack is not switching screens and no animation of a
  // finite length runs under it (spinners and pulses that loop for ever don't count).
  static bool settled(ScreenStack *stack) {
    if (stack->isAnimating()) return false;
    for (const QAbstractAnimation *a : stack->findChildren<QAbstractAnimation *>())
      if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0) return false;
    return true;
  }

  // What the home screen asks for besides the profile.
  void scriptHomeServices() {
    _server.on("GET", "/api/auth/check-session", ScriptedReply::json(200, plainAnswer(true)));
    _server.on(
        "GET", "/api/settings/webview-url",
        ScriptedReply::json(200, "{\"success\":true,\"url\":\"http://gemini.localhost/x\"}"));
    _server.on(
        "GET", "/api/settings/google-login-url",
        ScriptedReply::json(200, "{\"success\":true,\"url\":\"http://accounts.localhost/x\"}"));
  }

  // Asha Rao's home screen, signed in, with a profile that names her.
  ScreenStack *openSignedInHome(QSize size) {
    _server.on(
        "GET", "/api/auth/profile",
        ScriptedReply::json(
            200, R"({"success":true,"data":{"user":{"name":"Asha Rao","first_name":"Asha"}}})"));
    scriptHomeServices();
    storeToken("render-token");
    return openHome("Asha Rao", size);
  }

 private slots:
  void initTestCase() {
    const QString base = _server.start();
    registerFacilities(base + "/api");
    _dir = qEnvironmentVariableIsEmpty("VEXAL_RENDER_DIR")
               ? _tmp.path()
               : qEnvironmentVariable("VEXAL_RENDER_DIR");
    SplashScreen::setTiming({std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)});
  }

  void init() { resetStoredState(); }

  void screens_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1440x900") << QSize(1440, 900);
    QTest::newRow("900x600") << QSize(900, 600);
  }

  void screens() {
    QFETCH(QSize, size);

    {  // Splash, once its entrance has run.
      std::unique_ptr<ScreenStack> stack(openStack(new SplashScreen, size));
      QTRY_VERIFY(settled(stack.get()));
      save(stack.get(), size, "splash");
    }
    {  // Sign-in: the mobile number step, then the code step after a sent code.
      _server.on("POST", "/api/auth/send-otp", ScriptedReply::json(200, plainAnswer(true)));
      std::unique_ptr<ScreenStack> stack(openStack(new SignInScreen(false), size));
      QTRY_VERIFY(settled(stack.get()));
      verifyInside(stack.get(), {"mobileField", "sendOtpButton"});
      save(stack.get(), size, "signin-mobile");
      auto *mobile = stack->top()->findChild<QLineEdit *>("mobileField");
      QTest::keyClicks(mobile, "9876543210");
      QTest::keyClick(mobile, Qt::Key_Return);
      auto *screen = static_cast<SignInScreen *>(stack->top());
      QTRY_COMPARE(screen->step(), SignInScreen::Step::otp);
      QTRY_VERIFY(settled(stack.get()));
      verifyInside(stack.get(), {"codeBox0", "codeBox5", "resendCountdown", "verifyButton",
                                 "changeNumberButton"});
      save(stack.get(), size, "signin-code");
      // Six digits typed while the check runs: spinners, the amber Verify.
      _server.on("POST", "/api/auth/login-with-otp", ScriptedReply::hang());
      for (char c : QByteArray("482913")) QTest::keyClick(stack->focusWidget(), c);
      QTRY_VERIFY(screen->isVerifying());
      QTRY_VERIFY(settled(stack.get()));
      verifyInside(stack.get(), {"verifySpinner", "busySpinner", "verifyButton"});
      save(stack.get(), size, "signin-code-verifying");
    }
    {  // An error notice over the mobile number step.
      std::unique_ptr<ScreenStack> stack(openStack(new SignInScreen(false), size));
      QTRY_VERIFY(settled(stack.get()));
      QTest::keyClicks(stack->top()->findChild<QLineEdit *>("mobileField"), "98765");
      QTest::keyClick(stack->top()->findChild<QLineEdit *>("mobileField"), Qt::Key_Return);
      FloatingNotice *notice = FloatingNotice::current(stack.get());
      QVERIFY(notice);
      QTRY_VERIFY(settled(stack.get()));
      QVERIFY(stack->rect().contains(notice->geometry()));
      save(stack.get(), size, "signin-notice");
    }
    {  // Sign-in opened at the username step.
      std::unique_ptr<ScreenStack> stack(openStack(new SignInScreen(true), size));
      QTRY_VERIFY(settled(stack.get()));
      verifyInside(stack.get(), {"usernameField", "continueButton", "useDifferentNumberButton"});
      save(stack.get(), size, "signin-username");
    }
    {  // Home header with a profile that names the user.
      std::unique_ptr<ScreenStack> stack(openSignedInHome(size));
      QTRY_VERIFY(_server.requests().size() > 0 &&
                  _server.requests().last().path == "/api/auth/profile");
      QTRY_VERIFY(settled(stack.get()));
      verifyInside(stack.get(), {"wordmark", "bellTile", "avatarTile", "greeting", "welcome",
                                 "Home", "Library", "Alerts", "centreButton"});
      save(stack.get(), size, "home-header");
    }
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }

  // The whole home screen: the studio card with and without the Google button, the showcase
  // with the built-in cards or saved pictures, as carousel (tablet window) or deck (phone window).
  void home_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("googleSignedIn");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("name");
    QTest::newRow("desktop, no Google, built-in cards")
        << QSize(1440, 900) << false << 0 << "home-connect";
    QTest::newRow("desktop, Google, pictures") << QSize(1440, 900) << true << 5 << "home-pictures";
    QTest::newRow("smallest window, no Google, pictures")
        << QSize(900, 600) << false << 3 << "home-small";
    QTest::newRow("phone, no Google, pictures") << QSize(420, 860) << false << 4 << "home-phone";
  }

  void home() {
    QFETCH(QSize, size);
    QFETCH(bool, googleSignedIn);
    QFETCH(int, pictures);
    QFETCH(QString, name);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vexal";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int i = 0; i < pictures; ++i) {
      // A picture a studio would save: a soft vertical gradient with a figure-like ellipse.
      QImage image(512, 640, QImage::Format_RGB32);
      QPainter p(&image);
      QLinearGradient g(0, 0, 0, 640);
      g.setColorAt(0, QColor::fromHsv((i * 67) % 360, 90, 235));
      g.setColorAt(1, QColor::fromHsv((i * 67 + 30) % 360, 160, 120));
      p.fillRect(image.rect(), g);
      p.setBrush(QColor::fromHsv((i * 67 + 180) % 360, 120, 200));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRect(156, 180, 200, 400));
      p.end();
      QVERIFY(image.save(folder + QStringLiteral("/vexal_look_%1.jpg").arg(i), "JPEG"));
    }
    const QUrl accounts("https://" + QUrl(StudioHosts::current().googleAccountsOrigin).host());
    auto signedIn = [&accounts] {
      return !testsupport::awaitTask(web::BrowserProfile::shared().cookiesFor(accounts))
                  .value_or(QList<QNetworkCookie>{})
                  .isEmpty();
    };
    QNetworkCookie sid("SID", "render");
    sid.setDomain(accounts.host());
    sid.setPath("/");
    sid.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    wakeCookieStore();
    QWebEngineCookieStore *store = web::BrowserProfile::shared().profile()->cookieStore();
    if (googleSignedIn)
      store->setCookie(sid, accounts);
    else
      store->deleteCookie(sid, accounts);
    QTRY_COMPARE(signedIn(), googleSignedIn);
    std::unique_ptr<ScreenStack> stack(openSignedInHome(size));
    auto *home = static_cast<HomeScreen *>(stack->top());
    QTRY_VERIFY(home->googleChecked() && home->urlFetched());
    QTRY_COMPARE(home->googleConnected(), googleSignedIn);
    QTRY_VERIFY(settled(stack.get()));
    verifyInside(stack.get(), {"wordmark", "bellTile", "avatarTile", "greeting", "welcome",
                               "startStudioButton", "Home", "Library", "Alerts", "centreButton"});
    QCOMPARE(stack->top()->findChild<QWidget *>("connectGoogleButton")->isVisible(),
             !googleSignedIn);
    save(stack.get(), size, name);
    QDir(folder).removeRecursively();
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }
};

VEXAL_TEST_MAIN(ScreenRendersTest)
#include "tst_screen_renders.moc"

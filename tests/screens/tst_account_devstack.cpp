// The account screens end to end against vexal_devstack: a new number signs in with the code the
// stand-in prints, chooses a username and reaches the home header; the next start goes straight
// home.

#include "account_test_support.h"
#include "devstack_sign_in.h"
#include "devstack_process.h"
#include "models/profile_state.h"
#include "screens/home_screen.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "services/api_service.h"
#include "support/test_environment.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace accounttest;
using namespace std::chrono_literals;

class AccountDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;

 private slots:
  void initTestCase() {
    QVERIFY(_devstack.start());
    registerFacilities(_devstack.baseUrl() + "/api");
    // Only the first wait is shortened; the service's time limits stay as the product has them.
    SplashScreen::setTiming({300ms, 5000ms, 5000ms});
  }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void newNumberToHomeThenStraightHome() {
    resetStoredState();
    const QString mobile = QStringLiteral("9833344455");

    std::unique_ptr<ScreenStack> stack(openStack(new SplashScreen));
    stack->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInScreen *>(stack->top()), 5000);
    auto *signIn = static_cast<SignInScreen *>(stack->top());
    QCOMPARE(signIn->step(), SignInScreen::Step::input);

    enterNumberAndPrintedCode(stack.get(), _devstack, mobile);
    if (QTest::currentTestFailed()) return;

    // A new user has no name yet: the username step.
    QTRY_COMPARE_WITH_TIMEOUT(signIn->step(), SignInScreen::Step::username, 5000);
    QVERIFY(tokenStored());
    QTest::keyClicks(find<QLineEdit>(stack->top(), "usernameField"), "Asha");
    QTest::mouseClick(find<QAbstractButton>(stack->top(), "continueButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(stack->top()), 10000);
    QCOMPARE(static_cast<HomeScreen *>(stack->top())->name(), QStringLiteral("Asha"));
    auto *welcome = find<QLabel>(stack->top(), "welcome");
    QTRY_VERIFY(welcome->text().startsWith("Welcome,<br>Asha<span"));
    stack.reset();

    // The next start: a new process would hold no token copy and an empty profile state.
    ApiService::forgetTokenCopy();
    ProfileState::clear();
    stack.reset(openStack(new SplashScreen));
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<SplashScreen *>(stack->top()), 10000);
    QVERIFY(qobject_cast<HomeScreen *>(stack->top()));
    QCOMPARE(static_cast<HomeScreen *>(stack->top())->name(), QStringLiteral("Asha"));
    QTRY_VERIFY(find<QLabel>(stack->top(), "welcome")->text().startsWith("Welcome,<br>Asha<span"));
  }
};

VEXAL_TEST_MAIN(AccountDevstackTest)
#include "tst_account_devstack.moc"

#pragma once

#include "devstack_process.h"
#include "screens/sign_in_screen.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace accounttest {

// Types `mobile` into the sign-in screen on top of `stack`, sends it, and types the code the
// stand-in printed for it, as a person would. The caller checks the step the screen goes to.
inline void enterNumberAndPrintedCode(ScreenStack *stack, DevstackProcess &devstack,
                                      const QString &mobile) {
  auto *signIn = qobject_cast<SignInScreen *>(stack->top());
  QVERIFY(signIn);
  const auto find = [stack](const QString &name) {
    return stack->top()->findChild<QWidget *>(name);
  };
  const int mark = devstack.lineCount();
  QTest::keyClicks(find("mobileField"), mobile);
  QTest::mouseClick(find("sendOtpButton"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(signIn->step(), SignInScreen::Step::otp, 5000);
  const QString code = devstack.codeFor(mobile, mark);
  QCOMPARE(code.size(), 6);
  for (int i = 0; i < 6; ++i)
    QTest::keyClick(find(QStringLiteral("codeBox%1").arg(i)), code[i].toLatin1());
}

}  // namespace accounttest

// The studio's dialogs inside a real window: answers, dismissal rules, focus and context.

#include "studio/app/studio_dialog_overlay.h"
#include "studio/app/studio_dialogs.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/screen.h"
#include "ui/screen_stack.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// A screen that counts the back requests it is offered.
class CountingScreen : public Screen {
 public:
  // Returning true reports the request as handled, and the count lets a test prove the screen was
  // never offered one.
  bool handleBackRequest() override {
    ++asked;
    return true;
  }
  int asked = 0;
};

}  // namespace

// All tests share one shown 800x600 window whose full-size child serves as the dialog context.
// Each test builds its own StudioDialogs from a provider that returns that context when asked.
class StudioDialogsTest : public QObject {
  Q_OBJECT

  QWidget _window;
  // Parented to _window in initTestCase, so the window owns and deletes it.
  QWidget *_context = nullptr;

  // Returns the overlay currently open over _window, or null. Tests poll it with QTRY_VERIFY
  // because the overlay may not exist yet when the call that requests it returns.
  StudioDialogOverlay *open() { return StudioDialogs::openDialog(&_window); }

 private slots:
  // Waiting for exposure makes the focus, click and grab checks below act on a real, visible
  // window.
  void initTestCase() {
    _window.resize(800, 600);
    _context = new QWidget(&_window);
    _context->resize(800, 600);
    _window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&_window));
  }

  // The "none" row has the provider return null; the "hidden" row returns a parentless widget that
  // is never shown.
  void withoutAContextOnScreenNothingIsShown_data() {
    QTest::addColumn<QString>("context");
    QTest::newRow("no context") << "none";
    QTest::newRow("detached context") << "hidden";
  }
  // In both rows, the alert must resolve and the confirmation must resolve to false within 100 ms,
  // with no overlay ever opened on _window.
  void withoutAContextOnScreenNothingIsShown() {
    QFETCH(QString, context);
    QWidget hidden;
    StudioDialogs dialogs([&]() -> QWidget * { return context == "none" ? nullptr : &hidden; });
    QVERIFY(testsupport::awaitTask(dialogs.alert("x"), 100));
    QCOMPARE(testsupport::awaitTask(dialogs.confirm("x"), 100), std::optional(false));
    QVERIFY(!open());
  }

  void confirmAnswers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("confirming button") << "ok" << true;
    QTest::newRow("cancel button") << "cancel" << false;
    QTest::newRow("click outside") << "outside" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("enter on the focused confirming button") << "enter" << true;
  }
  void confirmAnswers() {
    QFETCH(QString, action);
    QFETCH(bool, answer);
    StudioDialogs dialogs([this] { return _context; });
    std::optional<bool> result;
    // The label check below expects the first string to appear as the text of the overlay's first
    // QLabel.
    dialogs.confirm("Sign out?", {"Switch Google account", "OK", "Cancel"}).then([&result](bool r) {
      result = r;
    });
    QTRY_VERIFY(open());
    StudioDialogOverlay *o = open();
    // Cancel first, the confirming button second, holding the focus.
    QVERIFY(o->cancelButton()->geometry().x() < o->okButton()->geometry().x());
    QTRY_COMPARE(QApplication::focusWidget(), o->okButton());
    QVERIFY(o->findChildren<QLabel *>().first()->text() == "Switch Google account");
    // "outside" clicks the overlay at (5, 5), a point expected to fall outside its card. "enter"
    // presses Return on whichever widget holds focus, which was checked above to be the confirming
    // button.
    if (action == "ok")
      QTest::mouseClick(o->okButton(), Qt::LeftButton);
    else if (action == "cancel")
      QTest::mouseClick(o->cancelButton(), Qt::LeftButton);
    else if (action == "outside")
      QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(5, 5));
    else if (action == "escape")
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The answer arrives through the continuation, so it is polled rather than read at once.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, answer);
    QTRY_VERIFY(!open());
  }

  void anAlertStaysUntilItsButton() {
    StudioDialogs dialogs([this] { return _context; });
    bool done = false;
    dialogs.alert("VEXAL Studio couldn't start:\n\nboom").then([&done] { done = true; });
    QTRY_VERIFY(open());
    StudioDialogOverlay *o = open();
    QVERIFY(!o->cancelButton());
    auto *message = o->findChild<QLabel *>("studio-dialog-message");
    // The two newlines in the message appear as two <br> breaks in the label text.
    QVERIFY(message->text().contains("couldn't start:<br><br>boom"));
    QVERIFY(message->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Neither an outside click nor Escape may dismiss an alert. processEvents lets any queued
    // dismissal run before done is checked.
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!done);
    QVERIFY(open());
    // The dark card, as drawn.
    const QImage picture = _window.grab().toImage();
    // Sample point: the card's horizontal middle, 8 px below its top edge.
    const QPoint inCard = o->card()->geometry().topLeft() + QPoint(o->card()->width() / 2, 8);
    QCOMPARE(QColor(picture.pixel(inCard)).name(), QStringLiteral("#16161a"));
    QTest::mouseClick(o->okButton(), Qt::LeftButton);
    QTRY_VERIFY(done);
  }

  // The window is heap-allocated so it can be deleted while the confirmation is open. The pending
  // answer must still arrive, as false.
  void aDialogTornDownWithItsWindowStillAnswers() {
    auto *window = new QWidget;
    window->resize(400, 300);
    window->show();
    StudioDialogs dialogs([window] { return window; });
    std::optional<bool> result;
    dialogs.confirm("x").then([&result](bool r) { result = r; });
    QTRY_VERIFY(StudioDialogs::openDialog(window));
    delete window;
    QTRY_COMPARE(result, std::optional(false));
  }

  // Over the screens, Escape and the back request are the open confirmation's: it answers no, and
  // the screen beneath is never asked to go back.
  void escapeAndBackOverScreensAreTheConfirmations_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape") << true;
    QTest::newRow("back request") << false;
  }
  // The provider hands back the top screen, yet the overlay is looked up on the stack itself.
  void escapeAndBackOverScreensAreTheConfirmations() {
    QFETCH(bool, escape);
    ScreenStack stack;
    stack.resize(800, 600);
    auto *first = new CountingScreen;
    auto *top = new CountingScreen;
    stack.push(first, ScreenTransition::none());
    stack.push(top, ScreenTransition::none());
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    StudioDialogs dialogs([top] { return top; });
    // A shared_ptr keeps the answer alive for the continuation independently of this frame.
    auto answer = std::make_shared<std::optional<bool>>();
    dialogs.confirm("Leave?").then([answer](bool a) { *answer = a; });
    QTRY_VERIFY(StudioDialogs::openDialog(&stack));

    if (escape)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
      QVERIFY(stack.requestBack());

    QTRY_COMPARE(*answer, std::optional(false));
    // Depth 2 and a zero count prove the back request went to the dialog and not to the screens.
    QCOMPARE(stack.depth(), 2);
    QCOMPARE(top->asked, 0);
  }
};

VEXAL_TEST_MAIN(StudioDialogsTest)
#include "tst_studio_dialogs.moc"

// The controls over the page's sidebar: their glyphs at several page scales, their hover colour,
// tooltip and press, and where the account menu opens.

#include "studio/sidebar/account_button.h"
#include "studio/sidebar/account_menu_card.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "support/test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

namespace {

// A pixel counts as drawn when its alpha is above 128; the point is rounded to the nearest pixel
// first.
bool isInk(const QImage &image, QPointF at) { return qAlpha(image.pixel(at.toPoint())) > 128; }

// Saves a picture for a person to look at when VEXAL_RENDER_DIR names a folder.
void keepRender(QWidget *widget, const QString &name) {
  // Nothing is saved unless the variable is set, so a normal run writes no files.
  const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
  if (!dir.isEmpty()) widget->grab().save(QDir(dir).filePath(name));
}

}  // namespace

// Tests the send-to-phone and account controls and the account menu card through painted pixels,
// placement rects, hover colour, tooltip timing and clicks.
class SidebarControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void glyphsFollowThePageScale_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
  }
  void glyphsFollowThePageScale() {
    QFETCH(double, scale);
    const double s = scale;
    // qCeil makes the image cover the whole glyph box when a scaled size is fractional.
    QImage phone(qCeil(16 * s), qCeil(20 * s), QImage::Format_ARGB32_Premultiplied);
    phone.fill(Qt::transparent);
    {
      QPainter p(&phone);
      p.setRenderHint(QPainter::Antialiasing);
      SendToPhoneButton::paintPhoneGlyph(p, QRectF(0, 0, 16 * s, 20 * s), s);
    }
    // Each probe is a scale-1 position multiplied by s, so the same part of the glyph is checked
    // at every scale; at scale 2 the home-dot probe is (16, 32).
    QVERIFY(isInk(phone, {8 * s, 20 * s - 4 * s}));     // the home dot
    QVERIFY(isInk(phone, {8 * s, 0.8 * s}));            // the top edge of the outline
    QVERIFY(!isInk(phone, {8 * s, 9 * s}));             // a hollow screen
    QVERIFY(!isInk(phone, {8 * s, 20 * s - 6.5 * s}));  // the dot is a dot

    QImage person(qCeil(16 * s), qCeil(18 * s), QImage::Format_ARGB32_Premultiplied);
    person.fill(Qt::transparent);
    {
      QPainter p(&person);
      p.setRenderHint(QPainter::Antialiasing);
      AccountButton::paintPersonGlyph(p, QRectF(0, 0, 16 * s, 18 * s), s);
    }
    QVERIFY(isInk(person, {8 * s, 0.3 * s}));  // the top of the head
    QVERIFY(!isInk(person, {8 * s, 5 * s}));   // a hollow head
    QVERIFY(isInk(person, {8 * s, 11 * s}));   // the top of the shoulders
    QVERIFY(!isInk(person, {8 * s, 15 * s}));  // only the upper half of the ellipse
  }

  void menuOpensAboveTheKey_data() {
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("card");
    QTest::addColumn<QRectF>("placed");
    // In the expected rects the card's right edge meets the anchor's and its bottom sits 8 above
    // the anchor: 644 − 280 = 364 and 500 − 8 − 48 = 444.
    QTest::newRow("right-aligned, 8 above") << QSizeF(1000, 800) << QRectF(600, 500, 44, 42)
                                            << QSizeF(280, 48) << QRectF(364, 444, 280, 48);
    // Aligned right, the card would start at 240 − 280 = −40, so it is held at 8.
    QTest::newRow("kept 8 from the left edge") << QSizeF(1000, 800) << QRectF(196, 688, 44, 42)
                                               << QSizeF(280, 48) << QRectF(8, 632, 280, 48);
    // Its top would be 100 − 8 − 200 = −108, so the top is held at 8 and the card covers the
    // anchor rather than losing its top.
    QTest::newRow("taller than the room above: pushed down, not cut")
        << QSizeF(1000, 800) << QRectF(196, 100, 44, 42) << QSizeF(280, 200)
        << QRectF(8, 8, 280, 200);
    // Aligned right it would start at 144, but the area is 400 wide, so it moves left to 400 − 8 −
    // 280 = 112.
    QTest::newRow("kept 8 from the right and bottom edges")
        << QSizeF(400, 300) << QRectF(380, 290, 44, 42) << QSizeF(280, 48)
        << QRectF(112, 234, 280, 48);
    // The card is cut to the area less 8 on each side: 200 − 16 = 184 and 150 − 16 = 134.
    QTest::newRow("larger than the area: shrunk to it")
        << QSizeF(200, 150) << QRectF(100, 100, 44, 42) << QSizeF(280, 200)
        << QRectF(8, 8, 184, 134);
  }
  void menuOpensAboveTheKey() {
    QFETCH(QSizeF, area);
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, card);
    QFETCH(QRectF, placed);
    QCOMPARE(AccountMenuCard::place(area, anchor, card), placed);
  }

  void keysWarmUnderThePointerAndCoolAfter() {
    QWidget host;
    host.resize(300, 100);
    auto *button = new SendToPhoneButton(1.0, &host);
    button->setGeometry(16, 20, 172, 42);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(button->faceColor(), QColor::fromRgba(SidebarButton::face));

    // The local point (10, 10) plus the button's offset (16, 20) gives the window and global point
    // (26, 30).
    QEnterEvent enter(QPointF(10, 10), QPointF(26, 30), QPointF(26, 30));
    QCoreApplication::sendEvent(button, &enter);
    QVERIFY(button->hovered());
    // QTRY_COMPARE waits while the colour animates towards the accent.
    QTRY_COMPARE(button->faceColor(), QColor::fromRgba(SidebarButton::accent));
    keepRender(&host, "send-hover.png");

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QVERIFY(!button->hovered());
    // The colour goes back over an animation, not at once.
    QCOMPARE(button->faceColor(), QColor::fromRgba(SidebarButton::accent));
    QTRY_COMPARE(button->faceColor(), QColor::fromRgba(SidebarButton::face));
  }

  void theTooltipWaitsForThePointerToRest() {
    QWidget host;
    host.resize(300, 100);
    auto *button = new AccountButton(1.0, &host);
    button->setGeometry(16, 20, 44, 42);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The real cursor is moved over the button so the toolkit sees the pointer resting there.
    QTest::mouseMove(button, QPoint(20, 20));
    // Started before the enter event, so the elapsed time measures the delay from the start of the
    // hover.
    QElapsedTimer rested;
    rested.start();
    QEnterEvent enter(QPointF(20, 20), QPointF(36, 40), QPointF(36, 40));
    QCoreApplication::sendEvent(button, &enter);
    // The toolkit's own tooltip event does not show it early.
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), button->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(button, &help);
    QVERIFY(!QToolTip::isVisible());
    QTRY_VERIFY(QToolTip::isVisible());
    // The tooltip may not appear before tooltipDelayMs has passed since the enter event.
    QVERIFY(rested.elapsed() >= SidebarButton::tooltipDelayMs);
    QCOMPARE(QToolTip::text(), QStringLiteral("Account"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  void aPressRunsTheAction_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("send to phone") << "send";
    QTest::newRow("account") << "account";
    QTest::newRow("switch Google account") << "menu";
  }
  void aPressRunsTheAction() {
    QFETCH(QString, control);
    int runs = 0;
    // runs is captured by reference, which is sound because host and its children are destroyed
    // when this function ends, and their connections go with them.
    const auto action = [&runs] { ++runs; };
    QWidget host;
    host.resize(500, 300);
    host.setStyleSheet("background: black;");
    QWidget *target = nullptr;
    if (control == "send") {
      auto *button = new SendToPhoneButton(1.5, &host);
      connect(button, &SendToPhoneButton::clicked, this, action);
      target = button;
      // These left edges and sizes match SidebarGeometry's rects at scale 1.5.
      target->setGeometry(24, 200, 258, 63);
    } else if (control == "account") {
      auto *button = new AccountButton(1.5, &host);
      connect(button, &AccountButton::clicked, this, action);
      target = button;
      target->setGeometry(294, 200, 66, 63);
    } else {
      auto *menu = new AccountMenuCard(&host);
      connect(menu, &AccountMenuCard::switchAccountRequested, this, action);
      // The card is sized by its own hint, which must fall within the card's width bounds.
      menu->setGeometry(QRect(QPoint(20, 20), menu->sizeHint()));
      QVERIFY(menu->width() >= AccountMenuCard::minWidth);
      QVERIFY(menu->width() <= AccountMenuCard::maxWidth);
      // The click goes to the switch-account row, not to the card, so the row must pass it on as
      // switchAccountRequested.
      target = menu->switchAccountRow();
    }
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    keepRender(&host, control + "-at-1.5.png");
    // (5, 5) lies inside each target, near its top-left corner.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    // Exactly one run: one press must not fire the action twice.
    QCOMPARE(runs, 1);
  }
};

VEXAL_TEST_MAIN(SidebarControlsTest)
#include "tst_sidebar_controls.moc"

// The title bar follows the desktop's dark or light preference on X11: read from the desktop portal
// at start and followed when it changes, seen from outside as the window's _GTK_THEME_VARIANT
// property. The portal is an object on a second connection to the test's private session bus.

#include "host/title_bar_theme.h"
#include "support/test_environment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

class FakePortalSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  uint scheme = 1;

 public slots:
  // Portals wrap the value in a second variant.
  QDBusVariant Read(const QString &group, const QString &key) {
    if (group != "org.freedesktop.appearance" || key != "color-scheme") return {};
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
  }
};

class TestTitleBarTheme : public QObject {
  Q_OBJECT

  static QString variantOf(const QWidget &window) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window.winId()), "_GTK_THEME_VARIANT"});
    xprop.waitForFinished(10000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  }

 private slots:
  void followsTheDesktopPreference() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "runs on a virtual X display");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
    FakePortalSettings portal;
    QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &portal,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));

    QWidget window;
    window.resize(320, 200);
    auto *theme = new TitleBarTheme(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(theme->applied(), std::optional<bool>(true));
    QTRY_COMPARE(variantOf(window), QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"dark\""));

    // The user switches to light while the program runs.
    QDBusMessage changed = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
    changed << QString("org.freedesktop.appearance") << QString("color-scheme")
            << QVariant::fromValue(QDBusVariant(uint(2)));
    QVERIFY(bus.send(changed));
    QTRY_COMPARE(theme->applied(), std::optional<bool>(false));
    QTRY_COMPARE(variantOf(window), QStringLiteral("_GTK_THEME_VARIANT(UTF8_STRING) = \"light\""));

    // Another setting changes nothing.
    QDBusMessage other = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
    other << QString("org.freedesktop.appearance") << QString("accent-color")
          << QVariant::fromValue(QDBusVariant(uint(1)));
    QVERIFY(bus.send(other));
    QTest::qWait(200);  // nothing to await: a change that must not come
    QCOMPARE(theme->applied(), std::optional<bool>(false));
    bus.unregisterService("org.freedesktop.portal.Desktop");
  }
};

VEXAL_TEST_MAIN(TestTitleBarTheme)
#include "tst_title_bar_theme.moc"

// Handing things to the desktop: web addresses to the browser, folders and files to the file
// manager (through its session-bus service when there is one), and the application's settings
// page. The desktop's helper programs are small scripts on PATH; the file manager's service is an
// object on a second connection to the test's private session bus.

#include "platform/qt_folder_opener.h"
#include "platform/qt_permissions.h"
#include "platform/qt_url_launcher.h"
#include "stub_program.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QtTest>

// Stands in for the file manager's session-bus service, exported with ExportAllSlots. Each call to
// ShowFolders or ShowItems appends the method name and the space-joined URIs to calls, and the
// second argument is ignored.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  // Kept in the order the calls arrive, and compared as a whole list.
  QStringList calls;

 public slots:
  void ShowFolders(const QStringList &uris, const QString &) {
    calls << QStringLiteral("ShowFolders ") + uris.join(u' ');
  }
  void ShowItems(const QStringList &uris, const QString &) {
    calls << QStringLiteral("ShowItems ") + uris.join(u' ');
  }
};

// Each test makes its own StubPrograms, so PATH is restored when the test ends. _dir holds the
// folders and files the opener is pointed at.
class TestDesktopLaunch : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;

  template <typename T>
  static T wait(QCoro::Task<T> task) {
    // 30000 is passed as the wait limit. A facility that never answers ends the whole run through
    // qFatal instead of surfacing as a wrong value.
    const auto value = testsupport::awaitTask(std::move(task), 30000);
    if (!value) qFatal("the facility never answered");
    return *value;
  }

 private slots:
  void urlLauncher_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("browserExit");
    QTest::addColumn<bool>("launched");
    // Only http and https addresses with a host, and mailto, are expected to launch. file, a
    // custom scheme, javascript and a host-less https are refused. An exit status of 4 makes the
    // xdg-open stub fail.
    QTest::newRow("https") << "https://vexal.localhost/terms?x=1" << 0 << true;
    QTest::newRow("http") << "http://example.localhost/" << 0 << true;
    QTest::newRow("mail") << "mailto:help@vexal.localhost" << 0 << true;
    QTest::newRow("browser failed") << "https://vexal.localhost/" << 4 << false;
    QTest::newRow("local file") << "file:///etc/passwd" << 0 << false;
    QTest::newRow("custom handler") << "steam://run/1" << 0 << false;
    QTest::newRow("script") << "javascript:alert(1)" << 0 << false;
    QTest::newRow("no host") << "https:///path" << 0 << false;
  }

  void urlLauncher() {
    QFETCH(QString, url);
    QFETCH(int, browserExit);
    QFETCH(bool, launched);
    StubPrograms stubs;
    stubs.add("xdg-open", browserExit);
    QtUrlLauncher launcher;
    QCOMPARE(wait(launcher.launch(QUrl(url))), launched);
    // A refused address never reaches xdg-open. So the log is expected to hold the fully encoded
    // address exactly when it was accepted or the stub failed. For "browser failed", the exit is 4
    // and launched is false, so handedOver is true and one line is expected.
    const bool handedOver = browserExit != 0 || launched;
    QCOMPARE(stubs.arguments("xdg-open"),
             handedOver ? QStringList{QUrl(url).toString(QUrl::FullyEncoded)} : QStringList{});
  }

  void urlLauncherWithoutABrowser() {
    StubPrograms stubs;
    // Only the stub folder is on PATH and no xdg-open stub was added, so no helper exists and the
    // launcher must answer false.
    stubs.hideOtherPrograms();
    QtUrlLauncher launcher;
    QVERIFY(!wait(launcher.launch(QUrl("https://vexal.localhost/"))));
  }

  void folderOpenerWithoutFileManagerService() {
    StubPrograms stubs;
    stubs.add("xdg-open");
    QtFolderOpener opener;
    const QString folder = _dir.filePath("VEXAL Studio");
    // The folder does not exist yet, so the opener must fail without starting xdg-open.
    QVERIFY(!wait(opener.openFolder(folder)));  // not there yet
    QVERIFY(stubs.arguments("xdg-open").isEmpty());
    QDir().mkpath(folder);
    QVERIFY(wait(opener.openFolder(folder)));
    QFile file(folder + "/a b.png");
    file.open(QIODevice::WriteOnly);
    file.close();
    QVERIFY(wait(opener.revealFile(file.fileName())));
    const QString url = QUrl::fromLocalFile(folder).toString();
    // Without the service, revealing a file is expected to open its containing folder, so both
    // calls log the same folder URL.
    QCOMPARE(stubs.arguments("xdg-open"), (QStringList{url, url}));
  }

  void folderOpenerSelectsTheFileThroughTheService() {
    // A second bus connection named "file-manager" owns the FileManager1 name, so the opener sees
    // a running service separate from its own connection.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager");
    QVERIFY(bus.isConnected());
    FakeFileManager manager;
    QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
    StubPrograms stubs;
    stubs.add("xdg-open");

    QtFolderOpener opener;
    const QString file = _dir.filePath("picked.png");
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(wait(opener.revealFile(file)));
    QVERIFY(wait(opener.openFolder(_dir.path())));
    // The file goes to ShowItems and the folder to ShowFolders, each as one file URL, in call
    // order, and xdg-open is never started.
    QCOMPARE(manager.calls,
             (QStringList{"ShowItems " + QUrl::fromLocalFile(file).toString(),
                          "ShowFolders " + QUrl::fromLocalFile(_dir.path()).toString()}));
    QVERIFY(stubs.arguments("xdg-open").isEmpty());
    // Releasing the name and closing the connection keep later tests from seeing the service.
    bus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
  }

  void settingsCommand_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("command");
    const QStringList gnome{"gnome-control-center", "applications", "app.vexal.Studio"};
    // GNOME is recognised also as one entry of a colon-separated desktop value such as
    // "ubuntu:GNOME". KDE and an empty value get no command.
    QTest::newRow("GNOME") << "GNOME" << gnome;
    QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << gnome;
    QTest::newRow("KDE") << "KDE" << QStringList{};
    QTest::newRow("none") << "" << QStringList{};
  }

  void settingsCommand() {
    QFETCH(QString, desktop);
    QFETCH(QStringList, command);
    QCOMPARE(QtPermissions::settingsCommand(desktop, "app.vexal.Studio"), command);
  }

  void openAppSettings_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<int>("panelExit");
    QTest::addColumn<AppSettingsResult>("expected");
    QTest::newRow("GNOME opens its panel") << "GNOME" << 0 << AppSettingsResult::opened;
    QTest::newRow("GNOME panel fails") << "GNOME" << 1 << AppSettingsResult::failed;
    QTest::newRow("another desktop has none") << "XFCE" << 0 << AppSettingsResult::none;
  }

  void openAppSettings() {
    QFETCH(QString, desktop);
    QFETCH(int, panelExit);
    QFETCH(AppSettingsResult, expected);
    StubPrograms stubs;
    stubs.add("gnome-control-center", panelExit);
    // XDG_CURRENT_DESKTOP and the desktop file name are set for the whole process before
    // QtPermissions is built. That desktop file name is the id the panel is expected to receive.
    qputenv("XDG_CURRENT_DESKTOP", desktop.toLocal8Bit());
    QGuiApplication::setDesktopFileName("app.vexal.Studio");
    QtPermissions permissions;
    QCOMPARE(wait(permissions.openAppSettings()), expected);
    const QStringList opened{"applications", "app.vexal.Studio"};
    // The panel is started, and logs its arguments, whenever the desktop has one, even when it
    // then fails. A desktop without a panel starts nothing.
    QCOMPARE(stubs.arguments("gnome-control-center"),
             expected == AppSettingsResult::none ? QStringList() : opened);
    // The storage request is expected to be granted on every desktop in the table.
    QCOMPARE(wait(permissions.requestStorage()), PermissionStatus::granted);
  }
};

VEXAL_TEST_MAIN(TestDesktopLaunch)
#include "tst_desktop_launch.moc"

// The product's whole road against vexal_devstack: a picture is generated on the demo studio page
// and saved; "Send to phone" opens the dialog with it selected; the QR code read back from the
// dialog's pixels leads a headless Chromium to the phone page, which saves the picture
// (byte-identical) and sends a file back; that file is listed under "Received from phone" and
// lies in the receive folder.
#include "devstack_process.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/downloads/download_saver.h"
#include "studio/phone/pc_link.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class SendToPhoneRoadTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;

  static QVariant evaluate(StudioController *c, const QString &script) {
    return testsupport::awaitTask(c->mainView()->evaluate(script))
        .value_or(web::ScriptResult{})
        .value;
  }

  static QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private slots:
  void initTestCase() {
    QVERIFY2(_devstack.start(), qPrintable(_devstack.output()));
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    StudioHosts::setForTesting(_devstack.studioHosts());
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    qputenv("VEXAL_RELAY", _devstack.baseUrl().toUtf8());
  }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void generateSaveSendAndReceive() {
    const QString token = _devstack.signIn(QStringLiteral("9811122233"));
    QVERIFY(!token.isEmpty());
    const QString demo = QStringLiteral("http://gemini.localhost:%1/share/vexal-demo?skid=demo")
                             .arg(_devstack.port());
    StudioSurface surface(demo, true,
                          [token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
    surface.resize(1440, 900);
    surface.show();
    StudioController *c = surface.controller();

    // The demo page asks for a Google sign-in first; the stand-in takes any address.
    QTRY_VERIFY_WITH_TIMEOUT(c->signInRedirected() && c->mainView(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(c, "!!document.getElementById('identifierId')").toBool(),
                             30000);
    evaluate(c,
             "document.getElementById('identifierId').value = 'road@example.com', "
             "document.getElementById('signin-form').submit(), true");
    QTRY_VERIFY_WITH_TIMEOUT(!c->signInRedirected() && c->mainOnGemini() && !c->splashVisible(),
                             60000);

    // Generate a picture and save it, as a person would with the page's buttons.
    evaluate(c,
             "document.getElementById('prompt').value = 'Linen summer dress, soft daylight', "
             "document.getElementById('generate').click(), true");
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(c, "!!document.querySelector('#results li.result button.download')").toBool(),
        30000);
    evaluate(c, "document.querySelector('#results li.result button.download').click(), true");
    QTRY_COMPARE_WITH_TIMEOUT(c->downloads()->sessionImages().size(), 1, 30000);
    const QString savedPath = c->downloads()->sessionImages().first();
    const QByteArray picture = readAll(savedPath);
    QVERIFY(picture.startsWith("\x89PNG"));

    // "Send to phone" in the page's sidebar: the page's picture and the saved one are the same
    // file, listed once.
    QWidget *sendButton = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sendButton = surface.shell()->layer(QStringLiteral("send"))), 30000);
    QTest::mouseClick(sendButton, Qt::LeftButton, {}, sendButton->rect().center());
    SendToPhoneDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = surface.findChild<SendToPhoneDialog *>()), 30000);
    QCOMPARE(dialog->files().size(), 1);
    QVERIFY(dialog->files().first().selected);
    QCOMPARE(dialog->files().first().bytes, picture);
    QVERIFY(dialog->tiles().first()->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusText(),
                              QStringLiteral("Scan the QR code with your phone"), 30000);

    // The phone scans the code: the address comes from the dialog's pixels.
    QTemporaryDir work;
    const QString shot = work.filePath("dialog.png");
    QVERIFY(surface.grab().save(shot));
    if (qEnvironmentVariableIsSet("VEXAL_RENDER_DIR"))
      QFile::copy(shot, qEnvironmentVariable("VEXAL_RENDER_DIR") + "/send-to-phone-road.png");
    QProcess zbar;
    zbar.start("zbarimg", {"-q", "--raw", shot});
    QVERIFY(zbar.waitForFinished(60000));
    const QString phoneUrl = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    QCOMPARE(phoneUrl, dialog->link()->phoneUrl());

    const QString phoneFolder = work.filePath("phone");
    QVERIFY(QDir().mkpath(phoneFolder));
    const QString back = work.filePath("from-phone.jpg");
    const QByteArray backBytes = QByteArray("phone bytes ").repeated(30000);
    {
      QFile f(back);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(backBytes);
    }
    QProcess phone;
    phone.setProcessChannelMode(QProcess::SeparateChannels);
    phone.start(QStringLiteral(VEXAL_NODE_PATH),
                {QStringLiteral(VEXAL_E2E_DIR "/phone_road.mjs"), phoneUrl, phoneFolder, back});
    QTRY_VERIFY_WITH_TIMEOUT(phone.state() == QProcess::NotRunning, 150000);
    const QByteArray out = phone.readAllStandardOutput();
    QVERIFY2(phone.exitCode() == 0, phone.readAllStandardError().constData());
    const QJsonObject result = QJsonDocument::fromJson(out.trimmed()).object();
    const QString savedName = result.value("saved").toString();
    QCOMPARE(savedName, dialog->files().first().name);
    QCOMPARE(readAll(QDir(phoneFolder).filePath(savedName)), picture);

    QTRY_COMPARE_WITH_TIMEOUT(dialog->received(), QStringList{"from-phone.jpg"}, 30000);
    QCOMPARE(readAll(QDir(dialog->receiveFolder()).filePath("from-phone.jpg")), backBytes);
    QCOMPARE(dialog->receiveFolder(),
             QDir(Platform::knownFolders().downloads()).filePath("VEXAL Studio"));
    dialog->closeDialog();
    QTRY_VERIFY(!surface.findChild<SendToPhoneDialog *>());
  }
};

VEXAL_TEST_MAIN(SendToPhoneRoadTest)
#include "tst_send_to_phone_road.moc"

// The file picker and the image picker: the real file dialog driven as a person would, the
// gallery source's check of what was picked, and the camera source on a computer without a camera.

#include "pending_task.h"
#include "platform/qt_camera_capture.h"
#include "platform/qt_file_picker.h"
#include "platform/qt_image_picker.h"
#include "support/test_environment.h"
#include "support/test_images.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

namespace {

// The camera of a computer that has one: no CI machine does.
class CameraThatTakes final : public CameraCapture {
 public:
  explicit CameraThatTakes(QString photo) : _photo(std::move(photo)) {}
  bool available() const override { return true; }
  // The capture returns the given path at once, so the image picker's camera path runs without a
  // device.
  QCoro::Task<std::optional<QString>> capture() override { co_return _photo; }

 private:
  QString _photo;
};

using Picked = std::optional<QStringList>;

}  // namespace

class TestPickers : public QObject {
  Q_OBJECT

  QTemporaryDir _files;

  QString write(const QString &name, const QByteArray &bytes) {
    QFile f(_files.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }

  // The callers use it only after a pick has been started, so the dialog is already showing.
  static QFileDialog *openDialog() { return shownDialog<QFileDialog>(); }

  // Types the names into the dialog's name field and presses Open (none: Cancel).
  static void answer(const QStringList &names) {
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    if (names.isEmpty()) {
      dialog->reject();
      return;
    }
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(edit);
    QStringList quoted;
    for (const QString &n : names) quoted << u'"' + n + u'"';
    // One name is typed bare; several are each put in double quotes and joined by spaces, which
    // QFileDialog's name field reads as a multiple choice. For example, {"a.png", "notes.pdf"}
    // becomes "a.png" "notes.pdf" with the quotes included.
    edit->setText(names.size() == 1 ? names.first() : quoted.join(u' '));
    QTest::keyClick(edit, Qt::Key_Return);
  }

 private slots:
  void filePicker_data() {
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("several files of any type")
        << true << QStringList{"a.png", "notes.pdf"} << QStringList{"a.png", "notes.pdf"};
    QTest::newRow("one file") << false << QStringList{"notes.pdf"} << QStringList{"notes.pdf"};
    QTest::newRow("cancelled") << true << QStringList{} << QStringList{};
  }

  void filePicker() {
    QFETCH(bool, multiple);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, expected);
    write("a.png", testsupport::pngBytes(8));
    write("notes.pdf", "%PDF-1.4\n");
    QtFilePicker picker;
    // The options give the dialog title, the multiple flag, an empty third value and the starting
    // folder; typed names are resolved against that folder.
    auto result = startTask(picker.pickFiles({"Add files to send", multiple, {}, _files.path()}));
    QFileDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Add files to send"));
    answer(typed);
    // The outer optional is filled when the task finishes; the inner Picked is empty when the
    // dialog is cancelled.
    QTRY_VERIFY(result->has_value());
    const Picked picked = **result;
    if (expected.isEmpty()) {
      // Cancelling gives no list at all, not an empty list.
      QVERIFY(!picked);
      return;
    }
    QVERIFY(picked);
    QStringList names;
    for (const QString &p : *picked) names << QFileInfo(p).fileName();
    QCOMPARE(names, expected);
    // Only bare names were typed, yet the picked paths come back absolute.
    QVERIFY(QFileInfo(picked->first()).isAbsolute());
  }

  void galleryPicksOnePicture_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("a picture") << "photo.png" << testsupport::pngBytes(12) << "";
    QTest::newRow("text named like a picture")
        << "fake.png" << QByteArray("text") << "The chosen file is not a picture.";
  }

  void galleryPicksOnePicture() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = write(name, bytes);
    QtFilePicker files;
    QtImagePicker picker(files, std::make_unique<QtCameraCapture>());
    auto failure = std::make_shared<QString>();
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    picker.pickImage(ImageSource::gallery)
        .then([result](std::optional<QString> p) { *result = p; },
              [failure](const std::exception &e) { *failure = QString::fromUtf8(e.what()); });
    answer({path});
    // The test waits for either outcome, so a failure does not end in a timeout.
    QTRY_VERIFY(result->has_value() || !failure->isEmpty());
    QCOMPARE(*failure, error);
    // A picture is returned unchanged, as the same path that was typed.
    if (error.isEmpty()) QCOMPARE(**result, std::optional<QString>(path));
  }

  void cameraWithoutACameraFails() {
    QtFilePicker files;
    QtImagePicker picker(files, std::make_unique<QtCameraCapture>());
    // The test needs a machine with no camera; QtCameraCapture must report none before the pick is
    // tried.
    QVERIFY2(!QtCameraCapture().available(), "this test needs a computer without a camera");
    QString failure;
    picker.pickImage(ImageSource::camera)
        .then([](std::optional<QString>) {},
              [&failure](const std::exception &e) { failure = QString::fromUtf8(e.what()); });
    // The rejection comes asynchronously, so QTRY_COMPARE polls until the message arrives.
    QTRY_COMPARE(failure, QStringLiteral("No camera was found on this computer."));
  }

  void cameraPhotoIsThePick() {
    const QString photo = write("taken.png", testsupport::pngBytes(10));
    QtFilePicker files;
    QtImagePicker picker(files, std::make_unique<CameraThatTakes>(photo));
    auto result = startTask(picker.pickImage(ImageSource::camera));
    QTRY_VERIFY(result->has_value());
    // The camera's file path becomes the pick as it is, with no dialog shown.
    QCOMPARE(**result, std::optional<QString>(photo));
  }
};

VEXAL_TEST_MAIN(TestPickers)
#include "tst_pickers.moc"

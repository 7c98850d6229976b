/*
 * Shows a window-modal dialog with a live preview from the default camera and takes one still
 * photo on request. The camera, capture session, still capture and widgets are all children of the
 * dialog, so deleting the dialog once it has finished tears them down. A successful capture is
 * saved as a new PNG temporary file, and its name goes into a shared string that the coroutine
 * reads after the dialog closes.
 */
#include "platform/qt_camera_capture.h"

#include "platform/dialog_parent.h"

#include <QCamera>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <qcoro/qcorosignal.h>

bool QtCameraCapture::available() const { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<std::optional<QString>> QtCameraCapture::capture() {
  QPointer<QDialog> dialog = new QDialog(dialogParent());
  dialog->setWindowTitle(QStringLiteral("Take photo"));
  dialog->setWindowModality(Qt::WindowModal);
  auto *camera = new QCamera(QMediaDevices::defaultVideoInput(), dialog);
  auto *session = new QMediaCaptureSession(dialog);
  auto *still = new QImageCapture(dialog);
  auto *preview = new QVideoWidget(dialog);
  preview->setMinimumSize(480, 360);
  session->setCamera(camera);
  session->setImageCapture(still);
  session->setVideoOutput(preview);
  auto *status = new QLabel(dialog);
  auto *take = new QPushButton(QStringLiteral("Take photo"), dialog);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(status, 1);
  buttons->addWidget(cancel);
  buttons->addWidget(take);
  auto *layout = new QVBoxLayout(dialog);
  layout->addWidget(preview, 1);
  layout->addLayout(buttons);

  auto photo = std::make_shared<QString>();
  QObject::connect(take, &QPushButton::clicked, still, [still, take] {
    // The button stays disabled while a capture is under way, so one click gives one photo; a
    // failed save turns it back on.
    take->setEnabled(false);
    still->capture();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(camera, &QCamera::errorOccurred, status,
                   [status](QCamera::Error, const QString &text) { status->setText(text); });
  QObject::connect(
      still, &QImageCapture::imageCaptured, dialog,
      [dialog = dialog.data(), photo, status, take](int, const QImage &image) {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vexal-photo-XXXXXX.png"));
        // The file must outlive this handler, because its name is what the caller receives; on
        // failure it is removed explicitly below.
        file.setAutoRemove(false);
        if (file.open() && image.save(&file, "PNG")) {
          *photo = file.fileName();
          dialog->accept();
          return;
        }
        file.remove();
        status->setText(QStringLiteral("The photo could not be saved."));
        take->setEnabled(true);
      });
  camera->start();
  dialog->open();
  // Deleted here once answered (see QtFilePicker: not on close); the camera stops with it.
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (dialog) dialog->deleteLater();
  // A rejected dialog, or one closed before any photo was saved, yields nothing.
  if (result != QDialog::Accepted || photo->isEmpty()) co_return std::nullopt;
  co_return *photo;
}

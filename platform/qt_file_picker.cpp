#include "platform/qt_file_picker.h"

#include "platform/dialog_parent.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>

#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QStringList>> QtFilePicker::pickFiles(FilePickOptions options) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    throw PickerFailed("This program has no windows to show a file dialog in.");
  QPointer<QFileDialog> dialog =
      new QFileDialog(dialogParent(), options.title, options.startFolder);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("vexalFilePicker"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!options.nameFilters.isEmpty()) dialog->setNameFilters(options.nameFilters);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The dialog is deleted later, after this answer; a dialog torn down with its parent never
  // answers, and the waiting flow is dropped with it.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) co_return std::nullopt;
  co_return files;
}

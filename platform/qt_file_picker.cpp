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
  dialog->setObjectName(QStringLiteral("vexalFilePicker"));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!options.nameFilters.isEmpty()) dialog->setNameFilters(options.nameFilters);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  // Deleted by this flow once it has the answer, not on close: the wait for `finished` would
  // never resume for a dialog already on its way out. A dialog torn down with its parent never
  // answers, and the waiting flow is dropped with it.
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
  dialog->deleteLater();
  if (files.isEmpty()) co_return std::nullopt;
  co_return files;
}

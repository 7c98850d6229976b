#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;
class StudioDialogOverlay;

// Title and button texts of a confirmation.
struct StudioConfirmOptions {
  QString title = QStringLiteral("VEXAL Studio");
  QString ok = QStringLiteral("OK");
  QString cancel = QStringLiteral("Cancel");
};

// The studio's alert and yes/no confirmation in its dark style. Dialogs appear in the window of the
// shell's current context; without a context on screen they are skipped (an alert completes at
// once, a confirmation answers false).
class StudioDialogs : public QObject {
  Q_OBJECT
 public:
  using ContextSource = std::function<QWidget *()>;
  using ConfirmOptions = StudioConfirmOptions;

  explicit StudioDialogs(ContextSource contextSource, QObject *parent = nullptr);

  QCoro::Task<> alert(QString message);
  QCoro::Task<bool> confirm(QString message, ConfirmOptions options = {});

  // The dialog open over `window`, if any (the shell leaves Escape to it).
  static StudioDialogOverlay *openDialog(QWidget *window);

 private:
  QWidget *context() const;
  QCoro::Task<bool> show(StudioDialogOverlay *overlay);

  ContextSource _contextSource;
};

#include "studio/app/studio_dialogs.h"

#include "studio/app/studio_dialog_overlay.h"

#include <QWidget>

#include <qcoro/qcorosignal.h>

StudioDialogs::StudioDialogs(ContextSource contextSource, QObject *parent)
    : QObject(parent), _contextSource(std::move(contextSource)) {}

QWidget *StudioDialogs::context() const {
  QWidget *w = _contextSource ? _contextSource() : nullptr;
  // A context that is not on screen any more counts as none.
  if (!w || !w->isVisible() || !w->window() || !w->window()->isVisible()) return nullptr;
  return w;
}

StudioDialogOverlay *StudioDialogs::openDialog(QWidget *window) {
  if (!window) return nullptr;
  const auto overlays = window->findChildren<StudioDialogOverlay *>(Qt::FindDirectChildrenOnly);
  for (StudioDialogOverlay *o : overlays)
    if (o->isVisible()) return o;
  return nullptr;
}

QCoro::Task<bool> StudioDialogs::show(StudioDialogOverlay *overlay) {
  QPointer<StudioDialogOverlay> guard(overlay);
  const auto answer = co_await qCoro(overlay, &StudioDialogOverlay::finished);
  co_return answer;
}

QCoro::Task<> StudioDialogs::alert(QString message) {
  QWidget *w = context();
  if (!w) co_return;
  auto *overlay = new StudioDialogOverlay(
      {QStringLiteral("VEXAL Studio"), message, QStringLiteral("OK"), QString(), true},
      w->window());
  co_await show(overlay);
}

QCoro::Task<bool> StudioDialogs::confirm(QString message, ConfirmOptions options) {
  QWidget *w = context();
  if (!w) co_return false;
  auto *overlay = new StudioDialogOverlay(
      {options.title, message, options.ok, options.cancel, false}, w->window());
  co_return co_await show(overlay);
}

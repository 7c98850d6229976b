#include "studio/app/studio_dialogs.h"

#include "platform/with_timeout.h"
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
  // The answer is relayed through an object of this wait, not the overlay itself: a dialog torn
  // down with its window answers from its destructor, after which nothing of it may be touched.
  struct State {
    detail::TimeoutRelay relay;
    std::optional<bool> answer;
  };
  auto state = std::make_shared<State>();
  connect(overlay, &StudioDialogOverlay::finished, &state->relay, [s = state.get()](bool answer) {
    s->answer = answer;
    emit s->relay.done();
  });
  if (!state->answer) co_await qCoro(&state->relay, &detail::TimeoutRelay::done);
  co_return state->answer.value_or(false);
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

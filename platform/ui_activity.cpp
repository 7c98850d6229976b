/*
 * Builds the describe() text from one static state: the last screen name and the names of live
 * scopes, in the order they began.
 */
#include "platform/ui_activity.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace {

struct Action {
  quint64 id;
  QString name;
};

struct State {
  QString screen;
  QList<Action> actions;
  quint64 nextId = 1;
};

State &state() {
  static State s;
  return s;
}

}  // namespace

void UiActivity::setScreen(const QString &name) { state().screen = name; }

QString UiActivity::describe() {
  const State &s = state();
  QString text = s.screen.isEmpty() ? QStringLiteral("starting") : s.screen;
  QStringList actions;
  for (const Action &action : s.actions) actions << action.name;
  if (!actions.isEmpty()) text += QStringLiteral(": ") + actions.join(QStringLiteral(", "));
  return text;
}

// A fresh id per scope lets the destructor remove only its own entry, even when two live actions
// share a name.
UiActivity::Scope::Scope(QString action) : _id(state().nextId++) {
  state().actions.append({_id, std::move(action)});
}

UiActivity::Scope::~Scope() {
  state().actions.removeIf([id = _id](const Action &a) { return a.id == id; });
}

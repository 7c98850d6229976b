#pragma once

#include "models/profile_snapshot.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

// The observable holder of the current profile snapshot. Listeners hear `changed` every time the
// snapshot is replaced by another snapshot object.
class ProfileNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const ProfileSnapshot &value() const { return *_value; }
  std::shared_ptr<const ProfileSnapshot> shared() const { return _value; }
  void setValue(std::shared_ptr<const ProfileSnapshot> next);

 signals:
  void changed();

 private:
  std::shared_ptr<const ProfileSnapshot> _value = ProfileSnapshot::empty();
};

// The one process-wide profile state shared by the home header, the account drawer and the profile
// screen, so a change made on one shows at once on the others. Not persisted.
class ProfileState {
 public:
  static ProfileNotifier &notifier();

  // Sets the name when no name is known yet; keeps everything else.
  static void seed(const QString &name);
  // Replaces the whole snapshot with the values of a service user object.
  static void updateFromUserJson(const QJsonObject &user);
  static void clear();
};

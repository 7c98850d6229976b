/*
 * Keeps one process-wide profile snapshot behind a notifier; seed fills a missing name,
 * updateFromUserJson replaces everything, clear restores the shared empty snapshot.
 */
#include "models/profile_state.h"

#include "models/json_read.h"

#include <QCoreApplication>

void ProfileNotifier::setValue(std::shared_ptr<const ProfileSnapshot> next) {
  // Compares pointers, not contents: an equal but new snapshot still emits changed, while setting
  // the same object again does not.
  if (next == _value) return;
  _value = std::move(next);
  emit changed();
}

ProfileNotifier &ProfileState::notifier() {
  static ProfileNotifier *instance = [] {
    auto *n = new ProfileNotifier(QCoreApplication::instance());
    return n;
  }();
  return *instance;
}

void ProfileState::seed(const QString &name) {
  const ProfileSnapshot &current = notifier().value();
  // An existing non-empty name wins; an empty one is replaced.
  if (current.name && !current.name->isEmpty()) return;
  notifier().setValue(std::make_shared<const ProfileSnapshot>(current.copyWith(name)));
}

void ProfileState::updateFromUserJson(const QJsonObject &user) {
  auto next = std::make_shared<ProfileSnapshot>();
  // textForm keeps non-text values as text, so a numeric mobile such as 5551234 becomes "5551234"
  // instead of failing.
  next->name = jsonread::textForm(user.value(QStringLiteral("name")));
  next->firstName = jsonread::textForm(user.value(QStringLiteral("first_name")));
  next->lastName = jsonread::textForm(user.value(QStringLiteral("last_name")));
  next->email = jsonread::textForm(user.value(QStringLiteral("email")));
  next->mobile = jsonread::textForm(user.value(QStringLiteral("mobile")));
  next->profilePhotoUrl = jsonread::textForm(user.value(QStringLiteral("profile_photo_url")));
  notifier().setValue(std::move(next));
}

void ProfileState::clear() { notifier().setValue(ProfileSnapshot::empty()); }

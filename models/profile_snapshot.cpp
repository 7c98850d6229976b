/*
 * Derives the name texts a profile snapshot shows, and provides one shared empty instance and a
 * copy that replaces only the name.
 */
#include "models/profile_snapshot.h"

#include <QRegularExpression>

std::shared_ptr<const ProfileSnapshot> ProfileSnapshot::empty() {
  // Built on first call; every caller gets the same pointer, so repeated clears hand back an
  // identical object.
  static const auto emptySnapshot = std::make_shared<const ProfileSnapshot>();
  return emptySnapshot;
}

ProfileSnapshot ProfileSnapshot::copyWith(const std::optional<QString> &newName) const {
  ProfileSnapshot copy = *this;
  copy.name = newName;
  return copy;
}

QString ProfileSnapshot::displayName() const {
  const QString trimmed = name.value_or(QString()).trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  return (firstName.value_or(QString()) + u' ' + lastName.value_or(QString())).trimmed();
}

std::optional<QString> ProfileSnapshot::effectiveFirstName() const {
  const QString first = firstName.value_or(QString()).trimmed();
  if (!first.isEmpty()) return first;
  const QString full = name.value_or(QString()).trimmed();
  if (!full.isEmpty()) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // A name of "  Ada  Lovelace " is trimmed, split on whitespace runs and gives "Ada".
    return full.split(whitespace).first();
  }
  return std::nullopt;
}

QString ProfileSnapshot::initial() const {
  const QString source = effectiveFirstName().value_or(name.value_or(QString()));
  // A first name "ada" gives "A"; with no names at all the fallback is "U".
  if (source.isEmpty()) return QStringLiteral("U");
  return QString(source.at(0)).toUpper();
}

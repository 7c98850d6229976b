#pragma once

#include <QString>

#include <memory>
#include <optional>

// The profile values the account screens show. Immutable; every field is text or none.
class ProfileSnapshot {
 public:
  std::optional<QString> name;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> email;
  std::optional<QString> mobile;
  std::optional<QString> profilePhotoUrl;

  // The one shared empty snapshot.
  static std::shared_ptr<const ProfileSnapshot> empty();

  ProfileSnapshot copyWith(const std::optional<QString> &name) const;

  // The trimmed name, or else "first last" trimmed (may be empty).
  QString displayName() const;
  // The trimmed first name, or else the first word of the name; none when both are blank.
  std::optional<QString> effectiveFirstName() const;
  // One upper-case character for the avatar; "U" when no name is known.
  QString initial() const;
};

#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

// One notification of the inbox, as the service sends it. Items are never changed in place.
struct NotificationItem {
  qint64 id = 0;
  QString title;
  QString body;
  QString timeAgo;  // shown as the service words it; the client computes no times
  QString iconName;
  char16_t icon = 0;
  QColor color;
  bool unread = false;

  // None when the object has no numeric `id` (such an item cannot be marked read).
  static std::optional<NotificationItem> fromJson(const QJsonObject &json);
  // The icon and colour for a service icon name; unknown names get the outlined information icon.
  static std::pair<char16_t, QColor> iconFromName(const QString &name);
  NotificationItem copyWith() const;  // a read copy
};

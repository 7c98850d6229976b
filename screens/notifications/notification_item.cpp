/*
 * Turns one inbox object from the service into a NotificationItem, resolving its icon name to a
 * glyph and colour, and makes read copies of items, which are otherwise never changed in place.
 */
#include "screens/notifications/notification_item.h"

#include "screens/widgets/account_icons.h"
#include "ui/material_icons.h"

#include <cmath>

std::optional<NotificationItem> NotificationItem::fromJson(const QJsonObject &json) {
  const QJsonValue id = json.value(QStringLiteral("id"));
  // A missing, non-numeric or infinite id rejects the whole item; a string id such as "42" also
  // counts as missing, because only isDouble passes.
  if (!id.isDouble() || !std::isfinite(id.toDouble())) return std::nullopt;
  NotificationItem item;
  item.id = qint64(id.toDouble());
  item.title = json.value(QStringLiteral("title")).toString();
  item.body = json.value(QStringLiteral("body")).toString();
  item.timeAgo = json.value(QStringLiteral("time_ago")).toString();
  item.iconName = json.value(QStringLiteral("icon")).toString();
  const auto [icon, color] = iconFromName(item.iconName);
  item.icon = icon;
  item.color = color;
  // An absent or non-boolean "unread" reads as false, so such an item shows as already read.
  item.unread = json.value(QStringLiteral("unread")).toBool(false);
  return item;
}

std::pair<char16_t, QColor> NotificationItem::iconFromName(const QString &name) {
  const QColor amber(0xFF, 0xC1, 0x07);
  if (name == QLatin1String("workspace_premium")) return {AccountIcons::workspacePremium, amber};
  if (name == QLatin1String("auto_awesome")) return {MaterialIcons::autoAwesome, amber};
  if (name == QLatin1String("photo_library"))
    return {MaterialIcons::photoLibrary, QColor(0x34, 0xD3, 0x99)};
  if (name == QLatin1String("campaign")) return {AccountIcons::campaign, QColor(0x60, 0xA5, 0xFA)};
  if (name == QLatin1String("warning_amber"))
    return {AccountIcons::warningAmber, QColor(0xF5, 0x9E, 0x0B)};
  // Any other name, the empty one included, falls through to the outlined information icon.
  return {AccountIcons::infoOutline, QColor(0x60, 0xA5, 0xFA)};
}

NotificationItem NotificationItem::copyWith() const {
  NotificationItem copy = *this;
  copy.unread = false;
  return copy;
}

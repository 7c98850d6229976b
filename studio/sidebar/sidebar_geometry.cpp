/*
 * Turns the page-pixel constants into logical pixels for one shell height and page scale.
 */
#include "studio/sidebar/sidebar_geometry.h"

SidebarGeometry::SidebarGeometry(double height, double scale)
    : scale(scale),
      top(height - bottomGap * scale - buttonHeight * scale),
      accountLeft(sendLeft * scale + sendWidth * scale + buttonGap * scale),
      fits(top / scale > minimumRoomAbove) {}

QRectF SidebarGeometry::sendButton() const {
  return QRectF(sendLeft * scale, top, sendWidth * scale, buttonHeight * scale);
}

QRectF SidebarGeometry::accountButton() const {
  return QRectF(accountLeft, top, accountWidth * scale, buttonHeight * scale);
}

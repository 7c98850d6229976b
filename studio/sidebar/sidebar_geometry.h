#pragma once

#include <QRectF>

// Where the native controls sit over the studio page's own left sidebar. The page lays its sidebar
// out in page pixels; `scale` (the controller's pageScale) turns them into the shell's logical
// pixels, so the controls stay aligned with the page at any zoom. The shell's layout, its press
// rule and the rule that hides the controls in a short window all read these numbers.
struct SidebarGeometry {
  // Page pixels.
  static constexpr double sidebarWidth = 256;  // the page's own sidebar strip
  static constexpr double bottomGap = 70;      // the button row ends this far above the bottom
  static constexpr double buttonHeight = 42;
  static constexpr double sendLeft = 16;
  static constexpr double sendWidth = 172;
  static constexpr double buttonGap = 8;
  static constexpr double accountWidth = 44;
  static constexpr double minimumRoomAbove = 500;  // page pixels the controls must leave free

  // For a shell `height` logical pixels high at page scale `scale`.
  SidebarGeometry(double height, double scale);

  double scale;
  double top;          // top edge of the button row
  double accountLeft;  // left edge of the account button
  bool fits;           // room enough above the controls to show them

  // The page's sidebar strip, in logical pixels from the left edge.
  double stripWidth() const { return sidebarWidth * scale; }
  QRectF sendButton() const;
  QRectF accountButton() const;
};

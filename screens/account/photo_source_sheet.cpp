/*
 * Builds the profile photo's bottom sheet and paints its white body with rounded top corners and a
 * small grab bar. Each tile's click goes through _answer, which closes the enclosing modal route
 * with that tile's word, so whoever opened the route gets "camera", "gallery" or "remove" as its
 * result. The remove tile and the thin divider above it are added only when canRemove is true.
 */
#include "screens/account/photo_source_sheet.h"

#include "screens/widgets/account_icons.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/drawer_tile.h"
#include "ui/accessibility.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painting.h"

#include <QPainter>
#include <QVBoxLayout>

PhotoSourceSheet::PhotoSourceSheet(bool canRemove, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("photoSourceSheet"));
  setAccessibleName(QStringLiteral("Profile photo"));
  auto *layout = new QVBoxLayout(this);
  // The top margin is 12 above the grab bar drawn in paintEvent, plus its 4 of height, plus 12
  // more before the first tile.
  layout->setContentsMargins(16, 12 + 4 + 12, 16, 24);
  layout->setSpacing(0);
  const QColor amberBox(0xFF, 0xC1, 0x07, 0x2E);
  auto *camera =
      new DrawerTile({AccountIcons::cameraAlt, AppColors::text(), AppColors::text(), amberBox},
                     QStringLiteral("Take photo"), this);
  camera->setObjectName(QStringLiteral("sheetCamera"));
  connect(camera, &QAbstractButton::clicked, this, [this] { _answer(QStringLiteral("camera")); });
  layout->addWidget(camera);
  auto *gallery =
      new DrawerTile({AccountIcons::image, AppColors::text(), AppColors::text(), amberBox},
                     QStringLiteral("Choose from gallery"), this);
  gallery->setObjectName(QStringLiteral("sheetGallery"));
  connect(gallery, &QAbstractButton::clicked, this, [this] { _answer(QStringLiteral("gallery")); });
  layout->addWidget(gallery);
  if (canRemove) {
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #EEF0F3;"));
    // The divider is only decoration, so it is kept out of the accessibility tree and only the
    // tiles are announced.
    a11y::hideDecoration(line);
    layout->addSpacing(6);
    layout->addWidget(line);
    layout->addSpacing(6);
    const QColor red(0xEF, 0x44, 0x44);
    auto *remove = new DrawerTile({AccountIcons::deleteOutline, red, red, QColor(0xFE, 0xE2, 0xE2)},
                                  QStringLiteral("Remove current photo"), this);
    remove->setObjectName(QStringLiteral("sheetRemove"));
    connect(remove, &QAbstractButton::clicked, this, [this] { _answer(QStringLiteral("remove")); });
    layout->addWidget(remove);
  }
}

void PhotoSourceSheet::_answer(const QString &choice) {
  // A sheet that is not inside a modal route finds none, and the click does nothing.
  if (ModalRoute *route = ModalRoute::of(this)) route->close(choice);
}

void PhotoSourceSheet::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(painting::topRoundedRect(QRectF(rect()), 20), Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xEE, 0xF0, 0xF3));
  // The grab bar is 40 wide and 4 high, centred across the sheet and 12 from the top, which
  // matches the top margin set in the constructor.
  p.drawRoundedRect(QRectF((width() - 40) / 2.0, 12, 40, 4), 2, 2);
}

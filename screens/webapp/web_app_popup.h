#pragma once

#include <QSize>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace web {
class BrowserView;
}

// A window the web app screen's page opened, shown as a dialog over the screen: a rounded panel
// inset 16 pixels from the window's sides, 80% of its height, holding a browser view that takes
// over the page's window, with a close button at its top right corner. The page closing its
// window, or the close button, closes the dialog.
class WebAppPopup : public QWidget {
  Q_OBJECT
 public:
  static constexpr int inset = 16;

  explicit WebAppPopup(std::optional<int> windowId, QWidget *parent = nullptr);

  // The popup's size in a window of `window`: the full width less the insets, 80% of the height,
  // and never more than the window less its insets.
  static QSize popupSize(const QSize &window);

  web::BrowserView *browserView() const { return _view; }
  QPushButton *closeButton() const { return _close; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void closeDialog();

  web::BrowserView *_view = nullptr;
  QPushButton *_close = nullptr;
};

// Opens `popup` (the route takes it) over the window of `context`, placed by the modal route.
QCoro::Task<> showWebAppPopup(QWidget *context, WebAppPopup *popup);

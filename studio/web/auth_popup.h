#pragma once

#include "platform/web/new_window_request.h"
#include "studio/app/popup_request.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class StudioController;

namespace web {
class BrowserView;
}

// A sign-in window the studio page opened, shown as a dialog over the studio: a header with the
// page's title and a close key, and a browser view that takes over the page's window. It shares
// the studio's cookie store, so a sign-in made here holds for the studio page. It does not watch
// addresses: the sign-in is over when the page closes its window or the user closes the popup.
class AuthPopup : public QWidget {
  Q_OBJECT
 public:
  static constexpr auto untitled = "Sign in";

  AuthPopup(StudioController *controller, const web::NewWindowRequest &request,
            QWidget *parent = nullptr);

  // The popup's size in a window of `window` for a page that asked for `requested` (a side of 0
  // or less: not asked): at least 420 by 560 (520 by 680 unless asked), at most 16 pixels short
  // of each window edge, never below 200 by 200.
  static QSize popupSize(const QSize &window, const QSize &requested);

  QString title() const { return _title; }
  bool isClosed() const { return _closed; }
  web::BrowserView *browserView() const { return _view; }
  QAbstractButton *closeButton() const { return _close; }

  QSize sizeHint() const override;

  // Closes the popup once; a second close (a double press, the page closing after the user did)
  // removes nothing else.
  void closePopup();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void setTitle(const QString &pageTitle);

  QPointer<StudioController> _controller;
  QSize _requested;
  QString _title = QString::fromLatin1(untitled);
  bool _closed = false;
  QLabel *_titleLabel = nullptr;
  QAbstractButton *_close = nullptr;
  web::BrowserView *_view = nullptr;
};

// Shows the sign-in popup for `request` over the window of `context`; completes when it closes.
QCoro::Task<> showAuthPopup(QWidget *context, StudioController *controller, PopupRequest request);

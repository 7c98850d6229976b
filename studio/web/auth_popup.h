#pragma once

#include "platform/web/engine_download.h"
#include "platform/web/new_window_request.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;

namespace web {
class BrowserView;
}

// A sign-in window the studio page opened, shown as a dialog over the studio: a header with the
// page's title, under it the host the window is on (with a lock for https; a host off the sign-in
// hosts is said plainly, since the title is the page's to choose), and a close key, and a browser
// view that takes over the page's window. It shares the studio's cookie store, so a sign-in made
// here holds for the studio page. It does not watch addresses: the sign-in is over when the page
// closes its window or the user closes the popup.
// Windows its page opens go to a sink (a web address loads in the popup instead).
class AuthPopup : public QWidget {
  Q_OBJECT
 public:
  static constexpr auto untitled = "Sign in";

  explicit AuthPopup(const web::NewWindowRequest &request, QWidget *parent = nullptr);

  // The popup's size in a window of `window` for a page that asked for `requested` (a side of 0
  // or less: not asked): at least 420 by 560 (520 by 680 unless asked), at most 16 pixels short
  // of each window edge, never below 200 by 200.
  static QSize popupSize(const QSize &window, const QSize &requested);

  QString title() const { return _title; }
  // What the address line shows: the host, whether it has the lock, and whether it says the
  // window has left the sign-in hosts.
  QString shownHost() const { return _host; }
  bool shownSecure() const { return _secure; }
  bool shownAwayFromSignIn() const { return _away; }
  int windowId() const { return _windowId; }
  bool isClosed() const { return _closed; }
  web::BrowserView *browserView() const { return _view; }
  QAbstractButton *closeButton() const { return _close; }

  QSize sizeHint() const override;

  // Closes the popup once; a second close (a double press, the page closing after the user did)
  // removes nothing else.
  void closePopup();

 signals:
  // A window the popup's page opened waits for a sink.
  void sinkRequested(int windowId);
  void downloadOffered(web::EngineDownload *download);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void setTitle(const QString &pageTitle);
  void setAddress(const QUrl &url);

  QSize _requested;
  int _windowId;
  QString _title = QString::fromLatin1(untitled);
  bool _closed = false;
  QLabel *_titleLabel = nullptr;
  QWidget *_addressLine = nullptr;
  QString _host;
  bool _secure = false;
  bool _away = false;
  QAbstractButton *_close = nullptr;
  web::BrowserView *_view = nullptr;
};

// Shows `popup` over the window of `context`; completes when it closes. Without a context the popup
// goes and its window is let go.
QCoro::Task<> showAuthPopup(QWidget *context, AuthPopup *popup);

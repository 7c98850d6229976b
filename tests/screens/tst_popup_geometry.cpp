// Where the two popups land through the real modal route, for windows from small to very wide and
// very tall: the sign-in popup over the studio and the web app screen's popup, each with its
// whole frame and its close button inside the window.

#include "platform/web/new_window_request.h"
#include "screens/webapp/web_app_popup.h"
#include "studio/web/auth_popup.h"
#include "support/test_environment.h"
#include "ui/modal_route.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

class PopupGeometryTest : public QObject {
  Q_OBJECT

  // The topmost route's content and its close button, in the window's coordinates.
  static std::pair<QRect, QRect> shown(QWidget *window, const QWidget *close) {
    ModalRoute *route = ModalRoute::topmost(window);
    if (!route || !route->content() || !close) return {};
    const QWidget *content = route->content();
    return {QRect(content->mapTo(window, QPoint(0, 0)), content->size()),
            QRect(close->mapTo(window, QPoint(0, 0)), close->size())};
  }

 private slots:
  void popupsStayInsideTheWindow_data() {
    QTest::addColumn<QSize>("openedAt");  // the window's size when the popup opens
    QTest::addColumn<QSize>("window");    // and when it is measured
    QTest::addColumn<QRect>("signIn");    // a sign-in popup that asked for 900 by 900
    QTest::addColumn<QRect>("webApp");
    QTest::newRow("small") << QSize(420, 320) << QSize(420, 320) << QRect(16, 16, 388, 288)
                           << QRect(16, 32, 388, 256);
    QTest::newRow("800 x 600") << QSize(800, 600) << QSize(800, 600) << QRect(16, 16, 768, 568)
                               << QRect(16, 60, 768, 480);
    QTest::newRow("1440 x 900") << QSize(1440, 900) << QSize(1440, 900)
                                << QRect(270, 16, 900, 868) << QRect(16, 90, 1408, 720);
    QTest::newRow("very wide") << QSize(2560, 600) << QSize(2560, 600) << QRect(830, 16, 900, 568)
                               << QRect(16, 60, 2528, 480);
    QTest::newRow("very tall") << QSize(600, 1600) << QSize(600, 1600) << QRect(16, 350, 568, 900)
                               << QRect(16, 160, 568, 1280);
    QTest::newRow("800 x 600 after 1440 x 900")
        << QSize(1440, 900) << QSize(800, 600) << QRect(16, 16, 768, 568)
        << QRect(16, 60, 768, 480);
  }
  void popupsStayInsideTheWindow() {
    QFETCH(QSize, openedAt);
    QFETCH(QSize, window);
    QFETCH(QRect, signIn);
    QFETCH(QRect, webApp);
    for (const bool studio : {true, false}) {
      QWidget host;
      host.resize(openedAt);
      host.show();
      QVERIFY(QTest::qWaitForWindowExposed(&host));
      QAbstractButton *close = nullptr;
      if (studio) {
        web::NewWindowRequest request;
        request.windowId = -1;  // no window of a page: the popup makes its own
        request.geometry = QRect(0, 0, 900, 900);
        auto *popup = new AuthPopup(request);
        close = popup->closeButton();
        showAuthPopup(&host, popup);
      } else {
        auto *popup = new WebAppPopup(std::nullopt);
        close = popup->closeButton();
        showWebAppPopup(&host, popup);
      }
      host.resize(window);
      const QRect expected = studio ? signIn : webApp;
      QTRY_COMPARE(shown(&host, close).first, expected);
      QVERIFY2(host.rect().contains(shown(&host, close).second), studio ? "sign-in" : "web app");
      QVERIFY(expected.contains(shown(&host, close).second));
      const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
      if (!dir.isEmpty())
        host.grab().save(QStringLiteral("%1/popup-%2-%3.png")
                             .arg(dir, studio ? "sign-in" : "web-app", QTest::currentDataTag())
                             .replace(' ', '-'));
    }
  }
};

VEXAL_TEST_MAIN(PopupGeometryTest)
#include "tst_popup_geometry.moc"

// The studio's URL rules, one table per rule, and where a page's new window goes.

#include "platform/web/new_window_request.h"
#include "studio/config/studio_hosts.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_urls.h"
#include "support/test_environment.h"

#include <QTest>

namespace {

const QString gemini = QStringLiteral("https://gemini.test");
const QString accounts = QStringLiteral("https://accounts.test");
// The studio home page with a path and query, used as the usual opener.
const QString home = gemini + QStringLiteral("/share/abc?skid=1");

std::optional<QString> orNone(const QString &input) {
  return input == u"<none>" ? std::nullopt : std::optional(input);
}

}  // namespace

class StudioUrlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The hosts stay set for the whole run; the rows rely on accounts.test and
    // accounts.youtube.test being among them.
    StudioHosts::setForTesting(
        {gemini, accounts, "https://myaccount.test", "https://accounts.youtube.test", {}});
  }

  void geminiUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("gemini");
    QTest::newRow("gemini page") << home << true;
    QTest::newRow("gemini upper case") << "HTTPS://GEMINI.TEST/app" << true;
    // A bare origin with no path is not a studio page and a host that only begins with gemini.test
    // is refused, while case in scheme and host does not matter.
    QTest::newRow("gemini origin without slash") << gemini << false;
    QTest::newRow("gemini look-alike host") << "https://gemini.test.evil/x" << false;
  }
  void geminiUrls() {
    QFETCH(QString, url);
    QFETCH(bool, gemini);
    QCOMPARE(isGeminiUrl(url), gemini);
  }

  void signInUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("signIn");
    // The whole address becomes one continue parameter with every reserved character
    // percent-encoded: space as %20, ? as %3F, & as %26, and é as its UTF-8 bytes %C3%A9.
    QTest::newRow("sign-in url encodes everything reserved")
        << "https://gemini.test/share/a b?skid=1&x=é"
        << accounts +
               "/ServiceLogin?continue=https%3A%2F%2Fgemini.test%2Fshare%2Fa%20b%3Fskid%3D1%26x%3D%"
               "C3%A9";
  }
  void signInUrls() {
    QFETCH(QString, url);
    QFETCH(QString, signIn);
    QCOMPARE(googleSignInUrl(url), signIn);
  }

  void authPopupUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("popup");
    // No address, an empty one and about:blank with any fragment count as a sign-in window, as do
    // both accounts hosts in any case; other sites and mail links do not.
    QTest::newRow("none") << "<none>" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("about blank") << "about:blank#blocked" << true;
    QTest::newRow("google accounts") << "https://ACCOUNTS.test/signin?x" << true;
    QTest::newRow("youtube accounts") << "https://accounts.youtube.test/x" << true;
    QTest::newRow("other site") << "https://www.pinterest.com/pin/1" << false;
    QTest::newRow("mail link") << "mailto:a@b.c" << false;
  }
  void authPopupUrls() {
    QFETCH(QString, url);
    QFETCH(bool, popup);
    QCOMPARE(isAuthPopupUrl(orNone(url)), popup);
  }

  void sites_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("site");
    // siteOf lower-cases the host, drops a leading www, keeps the last two labels (de.x.com gives
    // x.com) and leaves a single-label host as it is; no address or text that is not a URL gives
    // empty.
    QTest::newRow("www dropped") << "https://www.Pinterest.com/pin/1"
                                 << "pinterest.com";
    QTest::newRow("last two labels") << "https://de.pinterest.com/x"
                                     << "pinterest.com";
    QTest::newRow("two labels") << "https://pinterest.com"
                                << "pinterest.com";
    QTest::newRow("single label") << "http://localhost:8080/"
                                  << "localhost";
    QTest::newRow("none") << "<none>"
                          << "";
    QTest::newRow("not a url") << "::not a url"
                               << "";
  }
  void sites() {
    QFETCH(QString, url);
    QFETCH(QString, site);
    QCOMPARE(siteOf(orNone(url)), site);
  }

  // Only a mail link the user clicked on one of the studio's own sites leaves for the system;
  // every other address a window asks for opens nothing at all.
  void newWindowRoutes_data() {
    QTest::addColumn<bool>("fromPanel");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("gesture");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("route");
    using R = StudioPage::WindowRoute;
    QTest::newRow("no address, clicked on the studio page: sign-in popup")
        << false << "<none>" << true << home << int(R::signInPopup);
    QTest::newRow("about:blank, clicked on Google's sign-in: sign-in popup")
        << false << "about:blank" << true << accounts + "/x" << int(R::signInPopup);
    // An empty window can be made to look like anything: nobody else gets one.
    QTest::newRow("no address without a click")
        << false << "<none>" << false << home << int(R::refused);
    QTest::newRow("about:blank from a foreign page")
        << false << "about:blank" << true << "https://evil.test/" << int(R::refused);
    QTest::newRow("no address from the panel")
        << true << "<none>" << true << home << int(R::refused);
    QTest::newRow("about:blank from the panel")
        << true << "about:blank#x" << true << "https://evil.test/" << int(R::refused);
    // An accounts address is a sign-in popup even from the panel, without a click and from a
    // foreign opener.
    QTest::newRow("Google's sign-in from the panel: sign-in popup")
        << true << accounts + "/signin" << false << "https://evil.test/" << int(R::signInPopup);
    // A web page from the main view goes to the panel, with or without a click.
    QTest::newRow("web page: panel")
        << false << "https://www.pinterest.com/pin/1" << false << home << int(R::panel);
    QTest::newRow("mail link clicked on the studio page")
        << false << "mailto:help@vexal.test" << true << home << int(R::external);
    // The mail scheme is matched whatever its case.
    QTest::newRow("mail link clicked on Google's sign-in")
        << false << "MAILTO:help@vexal.test" << true << accounts + "/x" << int(R::external);
    QTest::newRow("mail link without a click")
        << false << "mailto:help@vexal.test" << false << home << int(R::refused);
    QTest::newRow("mail link from a foreign page")
        << false << "mailto:help@vexal.test" << true << "https://evil.test/" << int(R::refused);
    QTest::newRow("mail link from the panel")
        << true << "mailto:help@vexal.test" << true << home << int(R::refused);
    // Every other scheme, file, script, data and custom or system handlers alike, is refused even
    // when clicked on the studio page.
    QTest::newRow("local file") << false << "file:///etc/passwd" << true << home << int(R::refused);
    QTest::newRow("script") << false << "javascript:alert(1)" << true << home << int(R::refused);
    QTest::newRow("data") << false << "data:text/html,<b>x</b>" << true << home << int(R::refused);
    QTest::newRow("custom protocol")
        << false << "vexal-tool://run?x=1" << true << home << int(R::refused);
    QTest::newRow("Windows handler scheme")
        << false << "ms-settings:privacy" << true << home << int(R::refused);
    QTest::newRow("search protocol")
        << false << "search-ms:query=x&crumb=location:C%3A%5C" << true << home << int(R::refused);
  }
  void newWindowRoutes() {
    QFETCH(bool, fromPanel);
    QFETCH(QString, url);
    QFETCH(bool, gesture);
    QFETCH(QString, opener);
    QFETCH(int, route);
    web::NewWindowRequest request;
    // Leaving url unset stands for a window opened with no address.
    if (url != u"<none>") request.url = QUrl(url);
    request.userInitiated = gesture;
    request.opener = QUrl(opener);
    const auto sender = fromPanel ? StudioPage::Sender::panel : StudioPage::Sender::main;
    // Routes are compared as ints so the data table can hold them.
    QCOMPARE(int(StudioPage::routeWindow(sender, request)), route);
  }
};

VEXAL_TEST_MAIN(StudioUrlsTest)
#include "tst_studio_urls.moc"

// Which addresses belong to a list of sites: a domain covers itself and the hosts under it, by
// whole labels, never by a piece of text.
#include "platform/web/site_list.h"
#include "support/test_environment.h"

#include <QTest>
#include <QUrl>

class SiteListTest : public QObject {
  Q_OBJECT

 private slots:
  void membership_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("member");
    QTest::newRow("the domain itself") << "https://example.com/" << true;
    QTest::newRow("a host under it") << "https://a.b.example.com/x" << true;
    QTest::newRow("letter case and the root's dot") << "http://A.Example.COM./" << true;
    // Each row's address is checked against a list holding "example.com" and " .Accounts.Test ";
    // the accepted rows show that spaces, a leading dot and capital letters do not keep an entry
    // from matching.
    QTest::newRow("an exact host") << "https://accounts.test:8443/" << true;
    QTest::newRow("a host under an exact host") << "https://x.accounts.test/" << true;
    // Matching works by whole labels, so "badexample.com" is not under "example.com".
    QTest::newRow("a name that only ends in the domain") << "https://badexample.com/" << false;
    QTest::newRow("the domain as a prefix of another")
        << "https://example.com.other.net/" << false;
    QTest::newRow("the domain in the path") << "https://other.net/example.com" << false;
    QTest::newRow("the domain in the query") << "https://other.net/?h=example.com" << false;
    QTest::newRow("the domain as user information") << "https://example.com@other.net/" << false;
    // Only http and https addresses are members; this row and the file row are refused even though
    // their host or path spells the domain.
    QTest::newRow("another scheme") << "ftp://example.com/" << false;
    QTest::newRow("a file") << "file:///example.com" << false;
    QTest::newRow("no address") << "" << false;
  }
  void membership() {
    QFETCH(QString, url);
    QFETCH(bool, member);
    // " .Accounts.Test " covers accounts.test on any port, as well as the hosts under it.
    const web::SiteList sites({QStringLiteral("example.com"), QStringLiteral(" .Accounts.Test ")});
    QCOMPARE(sites.contains(QUrl(url)), member);
  }
};

VEXAL_TEST_MAIN(SiteListTest)
#include "tst_site_list.moc"

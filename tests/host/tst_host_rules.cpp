// The host's start-up decisions that the Linux and the Windows host share.

#include "host/host_rules.h"

#include <QtTest>

using namespace hostrules;

// QFETCH and addColumn only accept types known to the meta-type system, so these lets the data
// rows carry environment values and the optional answers.
Q_DECLARE_METATYPE(hostrules::EnvValue)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace {

// A default EnvValue is how every row below writes a variable that is not set; value() makes one
// that is set, possibly to the empty string.
EnvValue value(const char16_t *s) { return std::u16string(s); }
const EnvValue unset;
// The two lengths straddle the limit: environmentBufferUnits - 1 units is still taken, while
// environmentBufferUnits units is refused.
const std::u16string longest(environmentBufferUnits - 1, u'x');
const std::u16string tooLong(environmentBufferUnits, u'x');

}  // namespace

class TestHostRules : public QObject {
  Q_OBJECT

 private slots:
  // Columns: the user's own engine folder, VEXAL_DATA_DIR, the default folder, and the folder the
  // host hands the engine, unset meaning it hands none. Traced through the rows, a set user folder
  // always yields unset, whatever its length; otherwise a non-empty dataDir beats the fallback.
  void dataFolderForEngine_data() {
    QTest::addColumn<EnvValue>("userFolder");
    QTest::addColumn<EnvValue>("dataDir");
    QTest::addColumn<EnvValue>("fallback");
    QTest::addColumn<EnvValue>("expected");
    const EnvValue fallback = value(u"/home/u/.local/share/VexalStudio");
    QTest::newRow("VEXAL_DATA_DIR wins") << unset << value(u"/data") << fallback << value(u"/data");
    QTest::newRow("unset: the default") << unset << unset << fallback << fallback;
    QTest::newRow("empty counts as unset") << unset << value(u"") << fallback << fallback;
    QTest::newRow("no default either") << unset << unset << unset << unset;
    QTest::newRow("user's engine folder stands")
        << value(u"/mine") << value(u"/data") << fallback << unset;
    QTest::newRow("user's too-long engine folder still stands")
        << EnvValue(tooLong) << value(u"/data") << fallback << unset;
    QTest::newRow("empty engine folder counts as unset")
        << value(u"") << value(u"/data") << fallback << value(u"/data");
    QTest::newRow("longest that fits")
        << unset << EnvValue(longest) << fallback << EnvValue(longest);
    // A too-long VEXAL_DATA_DIR does not drop back to the fallback: the answer is unset, so a
    // cut-short path is never used.
    QTest::newRow("too long: never in part") << unset << EnvValue(tooLong) << fallback << unset;
    QTest::newRow("too-long default: never in part")
        << unset << unset << EnvValue(tooLong) << unset;
  }

  void dataFolderForEngine() {
    QFETCH(EnvValue, userFolder);
    QFETCH(EnvValue, dataDir);
    QFETCH(EnvValue, fallback);
    QFETCH(EnvValue, expected);
    QCOMPARE(hostrules::dataFolderForEngine(userFolder, dataDir, fallback), expected);
  }

  // Only an unset or empty user value gets the host's switches; anything the user wrote is left
  // alone, shown by an empty optional.
  void switchesToSet_data() {
    QTest::addColumn<EnvValue>("user");
    QTest::addColumn<bool>("set");
    QTest::newRow("unset") << unset << true;
    QTest::newRow("empty") << value(u"") << true;
    QTest::newRow("user's own") << value(u"--disable-gpu") << false;
  }

  void switchesToSet() {
    QFETCH(EnvValue, user);
    QFETCH(bool, set);
    const auto switches = hostrules::switchesToSet(user);
    QCOMPARE(switches.has_value(), set);
    if (set)
      QCOMPARE(*switches, std::u16string(u"--disable-site-isolation-trials "
                                         u"--disable-features=IsolateOrigins,site-per-process"));
  }

  // Windows reads AppsUseLightTheme, where 0 is dark and every other number light. The desktop's
  // color-scheme has 1 dark, 2 light and 0 no preference, which counts as light; any other number,
  // or no reading at all, gives no answer.
  void titleBar_data() {
    QTest::addColumn<bool>("windows");
    QTest::addColumn<std::optional<std::uint32_t>>("number");
    QTest::addColumn<std::optional<bool>>("dark");
    using N = std::optional<std::uint32_t>;
    using D = std::optional<bool>;
    QTest::newRow("Windows dark") << true << N(0) << D(true);
    QTest::newRow("Windows light") << true << N(1) << D(false);
    QTest::newRow("Windows odd number is light") << true << N(7) << D(false);
    QTest::newRow("Windows unreadable") << true << N() << D();
    QTest::newRow("desktop prefers dark") << false << N(1) << D(true);
    QTest::newRow("desktop prefers light") << false << N(2) << D(false);
    QTest::newRow("desktop has no preference") << false << N(0) << D(false);
    QTest::newRow("desktop unknown value") << false << N(9) << D();
    QTest::newRow("desktop unreadable") << false << N() << D();
  }

  void titleBar() {
    QFETCH(bool, windows);
    QFETCH(std::optional<std::uint32_t>, number);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(windows ? darkFromAppsUseLightTheme(number) : darkFromColorScheme(number), dark);
  }

  // Each value is scaled by dpi / 96 and rounded to nearest. At 168 dpi the factor is 1.75, so 10
  // becomes 17.5, rounded to 18, and 1440 becomes 2520.
  void scaleForDpi_data() {
    QTest::addColumn<unsigned>("dpi");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("100 %") << 96u << QRect(10, 10, 1440, 900);
    QTest::newRow("125 %") << 120u << QRect(13, 13, 1800, 1125);
    QTest::newRow("150 %") << 144u << QRect(15, 15, 2160, 1350);
    QTest::newRow("175 % rounds") << 168u << QRect(18, 18, 2520, 1575);
    QTest::newRow("unknown counts as 100 %") << 0u << QRect(10, 10, 1440, 900);
  }

  void scaleForDpi() {
    QFETCH(unsigned, dpi);
    QFETCH(QRect, pixels);
    // The default WindowRect is the 100 % rectangle, (10, 10, 1440, 900), as the 96 and 0 dpi rows
    // show.
    const WindowRect r = hostrules::scaleForDpi(WindowRect{}, dpi);
    QCOMPARE(QRect(r.x, r.y, r.width, r.height), pixels);
  }
};

// The rules are plain functions, so no application object is made.
QTEST_APPLESS_MAIN(TestHostRules)
#include "tst_host_rules.moc"

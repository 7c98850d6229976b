// The shared profile values: readings of the service's user object and the derived names.

#include "models/profile_state.h"
#include "support/test_environment.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Text that is not a JSON object gives an empty object.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }
// A null pointer means the field has no value, so rows can compare optional fields directly.
std::optional<QString> opt(const char *text) {
  return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}
}  // namespace

class TestProfileState : public QObject {
  Q_OBJECT

 private slots:
  // ProfileState is shared by every test, so each test starts from a cleared state.
  void init() { ProfileState::clear(); }

  void derivedNames_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("effectiveFirstName");  // "<none>"
    QTest::addColumn<QString>("initial");
    QTest::newRow("first name with blanks") << R"({"first_name":"  sun  "})"
                                            << "sun"
                                            << "sun"
                                            << "S";
    QTest::newRow("name of two words") << R"({"name":"blue  sky"})"
                                       << "blue  sky"
                                       << "blue"
                                       << "B";
    QTest::newRow("blank name, first name") << R"({"name":"   ","first_name":"sun"})"
                                            << "sun"
                                            << "sun"
                                            << "S";
    QTest::newRow("first and last") << R"({"first_name":"Asha","last_name":"Rao"})"
                                    << "Asha Rao"
                                    << "Asha"
                                    << "A";
    QTest::newRow("nothing") << "{}"
                             << ""
                             << "<none>"
                             << "U";
    QTest::newRow("blank name only keeps it for the initial") << R"({"name":" x"})"
                                                              << "x"
                                                              << "x"
                                                              << "X";
  }

  void derivedNames() {
    QFETCH(QString, user);
    QFETCH(QString, displayName);
    QFETCH(QString, effectiveFirstName);
    QFETCH(QString, initial);
    ProfileState::updateFromUserJson(json(user.toUtf8().constData()));
    const ProfileSnapshot &s = ProfileState::notifier().value();
    QCOMPARE(s.displayName(), displayName);
    QCOMPARE(s.effectiveFirstName().value_or(QStringLiteral("<none>")), effectiveFirstName);
    QCOMPARE(s.initial(), initial);
  }

  // Each update replaces the whole snapshot. A numeric mobile arrives as its digits in text, and a
  // field the new object omits, or sets to null, becomes empty.
  void updateReplacesEveryField() {
    ProfileState::updateFromUserJson(
        json(R"({"name":"A","mobile":9876543210,"profile_photo_url":"photo.png"})"));
    QCOMPARE(ProfileState::notifier().value().mobile, opt("9876543210"));
    QCOMPARE(ProfileState::notifier().value().profilePhotoUrl, opt("photo.png"));

    ProfileState::updateFromUserJson(json(R"({"name":"A","email":null})"));
    QCOMPARE(ProfileState::notifier().value().profilePhotoUrl, std::nullopt);
    QCOMPARE(ProfileState::notifier().value().email, std::nullopt);
  }

  // seed writes the name only when it is missing or empty, and signals only when it does. The
  // second call changes nothing, so the spy counts one.
  void seedOnlyFillsAMissingName() {
    QSignalSpy changed(&ProfileState::notifier(), &ProfileNotifier::changed);
    ProfileState::seed(QStringLiteral("Asha"));
    QCOMPARE(ProfileState::notifier().value().name, opt("Asha"));
    ProfileState::seed(QStringLiteral("Other"));
    QCOMPARE(ProfileState::notifier().value().name, opt("Asha"));
    QCOMPARE(changed.count(), 1);

    // An empty name counts as missing: the seed fills it and keeps the email from the same update.
    ProfileState::updateFromUserJson(json(R"({"name":"","email":"a@b"})"));
    ProfileState::seed(QStringLiteral("Ravi"));
    QCOMPARE(ProfileState::notifier().value().name, opt("Ravi"));
    QCOMPARE(ProfileState::notifier().value().email, opt("a@b"));

    // A name made only of blanks is not missing, so the seed leaves it as it is.
    ProfileState::updateFromUserJson(json(R"({"name":"   "})"));
    ProfileState::seed(QStringLiteral("Ravi"));
    QCOMPARE(ProfileState::notifier().value().name, opt("   "));
  }

  // Clearing a state that is already empty emits nothing. The update emits once and the clear
  // after it emits again, which makes two.
  void clearNotifiesOnlyWhenSomethingIsReplaced() {
    QSignalSpy changed(&ProfileState::notifier(), &ProfileNotifier::changed);
    ProfileState::clear();
    QCOMPARE(changed.count(), 0);
    ProfileState::updateFromUserJson(json("{}"));
    ProfileState::clear();
    QCOMPARE(changed.count(), 2);
  }
};

VEXAL_TEST_MAIN(TestProfileState)
#include "tst_profile_state.moc"

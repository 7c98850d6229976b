// The preferences file (remember-me and the cached user record among its values) and its folder
// are the user's alone, whatever the process's default permissions, and a file an older version
// left open is narrowed.

#include "platform/qt_preferences.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

QString preferencesFile() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("VexalStudio"),
                   QStringLiteral("preferences"))
      .fileName();
}

}  // namespace

class TestPreferences : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QFile::remove(preferencesFile());
    QDir(QFileInfo(preferencesFile()).absolutePath()).removeRecursively();
  }

  void writtenForTheUserAlone() {
    // Even with a default that lets everyone read.
    const mode_t previous = ::umask(022);
    QtPreferences preferences;
    preferences.setValue(QStringLiteral("saved_username"), QStringLiteral("asha"));
    ::umask(previous);
    QCOMPARE(preferences.value(QStringLiteral("saved_username")).value_or(QVariant()).toString(),
             QStringLiteral("asha"));
    QCOMPARE(modeOf(preferencesFile()), 0600);
    QCOMPARE(modeOf(QFileInfo(preferencesFile()).absolutePath()), 0700);
  }

  void anOpenFileIsNarrowedOnStart() {
    const QString file = preferencesFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("[General]\nremember_me=\"[true]\"\n");
    }
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    QtPreferences preferences;
    QCOMPARE(modeOf(file), 0600);
    QVERIFY(preferences.value(QStringLiteral("remember_me")).value_or(QVariant()).toBool());
  }
};

VEXAL_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"

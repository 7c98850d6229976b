#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class DrawerTile;
class QLabel;

// The account drawer that slides in from the right over the home screen: who is signed in (from
// the shared profile state, refreshed from the service when the drawer opens), the profile,
// terms, privacy and account deletion entries, and sign-out.
class AccountDrawer : public QWidget {
  Q_OBJECT
 public:
  // `displayName`: the name the home screen was opened with (may be empty).
  explicit AccountDrawer(const QString &displayName, QWidget *parent = nullptr);

  bool signingOut() const { return _signingOut; }
  // What the header shows now.
  QString shownName() const;
  QString shownLetter() const;
  QString shownEmail() const;
  bool showsPhoto() const { return !_photo.isNull(); }

  QCoro::Task<> _loadProfile();
  QCoro::Task<> _openExternal(QString path, QString what);
  void _handleSignOut();

  QSize sizeHint() const override;

 signals:
  // The drawer has closed; the profile screen or the account deletion should open.
  void profileRequested();
  void deleteAccountRequested();
  // "Sign Out" was pressed: the drawer shows that it is signing out until it is taken away.
  void signOutRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _onProfileChanged();
  QCoro::Task<> _loadPhoto(QString url);
  void _closeAndAnnounce(void (AccountDrawer::*announcement)());

  QString _displayName;
  bool _signingOut = false;
  QString _photoUrl;
  QImage _photo;
  QWidget *_avatar = nullptr;
  QLabel *_name = nullptr;
  QLabel *_email = nullptr;
  DrawerTile *_signOut = nullptr;
};

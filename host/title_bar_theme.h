#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

#ifdef VEXAL_SESSION_BUS
#include <QDBusMessage>
#endif

// Keeps the window's title bar dark or light with the desktop's preference, now and whenever it
// changes. Linux: the preference comes from the desktop portal (org.freedesktop.appearance
// color-scheme) and reaches the title bar as the window's _GTK_THEME_VARIANT property, which
// GNOME's window manager honours on X11; other window managers and Wayland compositors draw their
// own title bars and ignore it. Windows: AppsUseLightTheme and the window's dark-mode attribute.
class TitleBarTheme : public QObject {
  Q_OBJECT
 public:
  explicit TitleBarTheme(QWidget *window);

  // The variant last applied: true dark, false light, none when the desktop told nothing.
  std::optional<bool> applied() const { return _applied; }

 signals:
  void appliedChanged();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

#ifdef VEXAL_SESSION_BUS
 private slots:
  void onSettingChanged(const QDBusMessage &message);
#endif

 private:
  // Subscribes to the desktop's changes and reads its preference.
  void followDesktop();
  void readPreference();
  void apply(std::optional<bool> dark);
  void applyToWindow();

  QPointer<QWidget> _window;
  std::optional<bool> _applied;
};

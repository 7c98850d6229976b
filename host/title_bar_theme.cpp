#include "host/title_bar_theme.h"

#include "host/host_rules.h"
#include "platform/after_first_frame.h"

#include <QEvent>
#include <QGuiApplication>

#ifdef VEXAL_SESSION_BUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qcoro/qcorodbus.h>
#endif
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <xcb/xcb.h>
#endif

#ifdef Q_OS_WIN
#include "host/windows/win32_host.h"
#endif

namespace {

#ifdef VEXAL_SESSION_BUS
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Portals answer Read with the value inside one or two variants.
std::optional<std::uint32_t> schemeNumber(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  bool ok = false;
  const uint number = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name),
      nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t a = reply->atom;
  free(reply);
  return a;
}
#endif

}  // namespace

TitleBarTheme::TitleBarTheme(QWidget *window) : QObject(window), _window(window) {
  if (_window) _window->installEventFilter(this);
#ifdef VEXAL_SESSION_BUS
  // The desktop is asked once the window has shown its first frame: reaching the session bus
  // takes a while (tens of milliseconds, more where the bus must be started), and the title bar's
  // variant is only a detail of the frame around it.
  runAfterFirstFrame(_window, this, [this] { followDesktop(); });
#else
  readPreference();
#endif
}

void TitleBarTheme::followDesktop() {
#ifdef VEXAL_SESSION_BUS
  QDBusConnection::sessionBus().connect(QString(), portalPath, settingsInterface,
                                        QStringLiteral("SettingChanged"), this,
                                        SLOT(onSettingChanged(QDBusMessage)));
#endif
  readPreference();
}

void TitleBarTheme::readPreference() {
#ifdef VEXAL_SESSION_BUS
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                     QStringLiteral("Read"));
  call << appearance << colorScheme;
  const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 5000);
  QPointer<TitleBarTheme> self(this);
  // Answered later; the window shows with the manager's default until then.
  qCoro(pending).waitForFinished().then([self](const QDBusMessage &reply) {
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    self->apply(hostrules::darkFromColorScheme(schemeNumber(reply.arguments().first())));
  });
#elif defined(Q_OS_WIN)
  apply(hostrules::darkFromAppsUseLightTheme(win32host::readAppsUseLightTheme()));
#endif
}

#ifdef VEXAL_SESSION_BUS
void TitleBarTheme::onSettingChanged(const QDBusMessage &message) {
  // SettingChanged(group, key, value).
  const QList<QVariant> args = message.arguments();
  if (args.size() < 3 || args[0].toString() != appearance || args[1].toString() != colorScheme)
    return;
  apply(hostrules::darkFromColorScheme(schemeNumber(args[2])));
}
#endif

bool TitleBarTheme::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _window) {
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) applyToWindow();
#ifdef Q_OS_WIN
    // Windows tells every window when the user switches between light and dark app mode.
    if (event->type() == QEvent::ThemeChange) readPreference();
#endif
  }
  return QObject::eventFilter(watched, event);
}

void TitleBarTheme::apply(std::optional<bool> dark) {
  // An unreadable preference changes nothing, as if it had not been asked.
  if (!dark) return;
  _applied = dark;
  applyToWindow();
  emit appliedChanged();
}

void TitleBarTheme::applyToWindow() {
  if (!_window || !_applied || !_window->testAttribute(Qt::WA_WState_Created)) return;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t *connection = x11->connection();
  const QByteArray variant = *_applied ? "dark" : "light";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                      static_cast<xcb_window_t>(_window->winId()),
                      atom(connection, "_GTK_THEME_VARIANT"), atom(connection, "UTF8_STRING"), 8,
                      static_cast<uint32_t>(variant.size()), variant.constData());
  xcb_flush(connection);
#elif defined(Q_OS_WIN)
  win32host::applyDarkTitleBar(reinterpret_cast<void *>(_window->winId()), *_applied);
#endif
}

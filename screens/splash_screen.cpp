/*
 * Shows a painted, animated splash while it decides where the app starts, then reports the choice
 * as a signal. After an initial wait it looks for a stored token. With no token it tries
 * auto-login from remembered credentials. Otherwise it checks the session within a time limit and
 * refreshes home data, falling back to the cached user record. The result is homeChosen with a
 * name, or signInChosen, whose flag is true only when a name was reached but is blank. A 2-second
 * main animation drives every fade-in; past 60 % it starts the heart scaling, and paintEvent reads
 * the values the animation lambdas store.
 */
#include "screens/splash_screen.h"

#include "platform/app_info.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/with_timeout.h"
#include "screens/widgets/app_colors.h"
#include "services/api_service.h"
#include "ui/app_fonts.h"
#include "ui/curves.h"
#include "ui/material_icons.h"
#include "ui/painting.h"
#include "ui/screen_stack.h"

#include <QFontMetricsF>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <qcoro/qcorotimer.h>

namespace {

// A function-local static gives one Timing per process, built on first use and shared by every
// SplashScreen. Each wait reads it when that wait starts, so setTiming affects only waits that
// have not begun yet.
SplashScreen::Timing &timingSetting() {
  static SplashScreen::Timing t;
  return t;
}

// Log form of a result, e.g. {success: true, invalidSession: false, message: ok}.
QString describe(const ApiResult &r) {
  return QStringLiteral("{success: %1, invalidSession: %2, message: %3}")
      .arg(r.success ? QStringLiteral("true") : QStringLiteral("false"),
           r.invalidSession ? QStringLiteral("true") : QStringLiteral("false"), r.message);
}

// Log form of the cached record: "null" when absent, otherwise one line of compact JSON.
QString describe(const std::optional<QJsonObject> &record) {
  if (!record) return QStringLiteral("null");
  return QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact));
}

// The text form of a cached record's name; empty when absent.
QString nameOf(const QJsonObject &record) {
  // A string is returned as is; undefined or null give an empty string; any other value goes
  // through QVariant, so a number 42 reads as "42".
  const QJsonValue v = record.value(QStringLiteral("name"));
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return QString();
  return v.toVariant().toString();
}

void console_(const QString &text) { console::line(QStringLiteral("SplashScreen - ") + text); }

}  // namespace

void SplashScreen::setTiming(const Timing &timing) { timingSetting() = timing; }
SplashScreen::Timing SplashScreen::timing() { return timingSetting(); }

SplashScreen::SplashScreen(QWidget *parent) : Screen(parent) {
  setObjectName(QStringLiteral("SplashScreen"));
  // Everything here is painted; a reader hears the product's name and what it is doing.
  setAccessibleName(QStringLiteral("Vexal Studio"));
  setAccessibleDescription(QStringLiteral("AI catalogue generator. Starting"));
  // Fonts are loaded before any paintEvent asks AppFonts for them.
  AppFonts::ensureLoaded();

  // Progress runs from 0 to 1 in 2000 ms with the default linear easing; paintEvent maps slices of
  // it, such as 0.3–0.5 for the title, onto separate fades.
  _mainController = new QVariantAnimation(this);
  _mainController->setStartValue(0.0);
  _mainController->setEndValue(1.0);
  _mainController->setDuration(2000);
  connect(_mainController, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _main = v.toReal();
    // The flag starts the heart only once, on the first tick at or past 0.6, the same point where
    // the footer begins to fade in.
    if (!_heartStarted && _main >= 0.6) {
      _heartStarted = true;
      _heartController->start();
    }
    update();
  });

  // Runs back and forth from 800 ms on; nothing visible follows it.
  _pulseController = new QVariantAnimation(this);
  _pulseController->setStartValue(0.0);
  _pulseController->setKeyValueAt(0.5, 1.0);
  _pulseController->setEndValue(0.0);
  _pulseController->setDuration(4000);
  // A loop count of -1 repeats until the destructor stops it.
  _pulseController->setLoopCount(-1);

  // Runs once, so the heart ends at 1.2 times its size and stays there.
  _heartController = new QVariantAnimation(this);
  _heartController->setStartValue(1.0);
  _heartController->setEndValue(1.2);
  _heartController->setDuration(800);
  _heartController->setEasingCurve(curves::easeInOut());
  connect(_heartController, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _heartScale = v.toReal();
    update();
  });

  _mainController->start();
  // The context object cancels this timer if the screen is destroyed first.
  QTimer::singleShot(800, this, [this]() { _pulseController->start(); });

  try {
    const AppInfo &info = Platform::appInfo();
    // E.g. version 1.2.0 and build 15 give "v1.2.0 (15)".
    _versionText = QStringLiteral("v%1 (%2)").arg(info.version(), info.buildNumber());
  } catch (const FacilityMissing &) {
    // Without version information the line stays empty.
  }

  // The task is not awaited. It runs up to its first sleep and resumes from the event loop, so no
  // routing signal can fire before the constructor returns.
  _checkSessionAndNavigate();
}

SplashScreen::~SplashScreen() {
  _mainController->stop();
  _pulseController->stop();
  _heartController->stop();
}

QCoro::Task<> SplashScreen::_checkSessionAndNavigate() {
  // The screen can be destroyed while suspended; each resume checks this guard and ends quietly if
  // it is gone.
  QPointer<SplashScreen> self(this);
  co_await QCoro::sleepFor(timing().initialWait);
  if (!self) co_return;

  const std::optional<QString> token = co_await ApiService::getToken();
  if (!self) co_return;
  // Read before any network step, so the later fallback uses the record as it was at launch.
  const std::optional<QJsonObject> cached = ApiService::getUserData();
  console_(QStringLiteral("Token: ") + (token ? QStringLiteral("exists") : QStringLiteral("null")));
  console_(QStringLiteral("UserData: ") + describe(cached));

  if (!token) {
    const SavedCredentials saved = co_await ApiService::getSavedCredentials();
    if (!self) co_return;
    // Auto-login needs remember-me and both saved fields non-empty; otherwise, or after a failed
    // login, the user goes to sign-in with flag false.
    if (saved.rememberMe && !saved.username.isEmpty() && !saved.password.isEmpty()) {
      console_(QStringLiteral("Attempting auto-login with saved credentials"));
      const ApiResult result = co_await ApiService::login(saved.username, saved.password);
      if (!self) co_return;
      if (result.success && result.user) {
        // Same record shape as _refreshAndGoHome writes; the email is null when the user has none.
        QVariantMap record;
        record.insert(QStringLiteral("name"), result.user->name());
        record.insert(QStringLiteral("email"),
                      result.user->email() ? QVariant(*result.user->email()) : QVariant());
        ApiService::setUserData(record);
        console_(QStringLiteral("Auto-login successful for ") + result.user->name());
        _goHomeWith(result.user->name());
        co_return;
      }
    }
    _goToSignIn();
    co_return;
  }

  const std::optional<ApiResult> checked =
      co_await withTimeout(ApiService::checkSession(), timing().sessionCheckLimit);
  if (!self) co_return;
  ApiResult session;
  if (checked) {
    session = *checked;
  } else {
    console_(QStringLiteral("Session check timed out, using cached data"));
    // A time-out counts as a working session, so an unreachable server does not sign the user out;
    // only an answer marked invalidSession clears the data.
    session.success = true;
  }
  console_(QStringLiteral("Session check result: ") + describe(session));

  if (session.invalidSession) {
    console_(QStringLiteral("Session invalid (multiple login detected), clearing data"));
    co_await ApiService::clearAllData();
    if (!self) co_return;
    _goToSignIn();
    co_return;
  }
  // A missing cache becomes an empty object, which _refreshAndGoHome treats as "no cache".
  co_await _refreshAndGoHome(cached.value_or(QJsonObject{}));
}

// The record is taken by value, so the copy lives in the coroutine frame across the await.
QCoro::Task<> SplashScreen::_refreshAndGoHome(QJsonObject cached) {
  QPointer<SplashScreen> self(this);
  const std::optional<ApiResult> refreshed =
      co_await withTimeout(ApiService::getHomeScreenData(), timing().refreshLimit);
  if (!self) co_return;
  // Fresh data is used only when an answer arrived, succeeded and carries a user. A failed answer
  // falls to the cache without a log line; only a time-out is logged.
  if (refreshed && refreshed->success && refreshed->user) {
    const User &user = *refreshed->user;
    QVariantMap record;
    record.insert(QStringLiteral("name"), user.name());
    record.insert(QStringLiteral("email"), user.email() ? QVariant(*user.email()) : QVariant());
    ApiService::setUserData(record);
    _goHomeWith(user.name());
    co_return;
  }
  if (!refreshed)
    console_(QStringLiteral("Error refreshing user data: no answer within the time limit"));

  if (cached.isEmpty()) {
    console_(QStringLiteral("No cached user data and API unreachable, routing to login"));
    _goToSignIn();
    co_return;
  }
  // A blank cached name makes _goHomeWith emit signInChosen(true) instead of going home.
  const QString name = nameOf(cached);
  console_(QStringLiteral("Navigating to home: userName=") + name);
  _goHomeWith(name);
}

void SplashScreen::_goHomeWith(const QString &name) {
  // Trimmed, so a name of only spaces counts as blank.
  if (!name.trimmed().isEmpty())
    emit homeChosen(name);
  else
    emit signInChosen(true);
}

void SplashScreen::_goToSignIn() { emit signInChosen(false); }

void SplashScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), AppColors::darkBackground());
  const qreal w = width(), h = height();

  // Five small decorative dots at fixed places.
  painting::drawGlowDot(p, QPointF(w * 0.18, h * 0.16), 6, AppColors::accent(), 0.9, 12);
  painting::drawGlowDot(p, QPointF(w * 0.82, h * 0.12), 4, Qt::white, 0.6, 0);
  painting::drawGlowDot(p, QPointF(w * 0.74, h * 0.30), 5, AppColors::accent(), 0.55, 10);
  painting::drawGlowDot(p, QPointF(w * 0.10, h * 0.70), 4, Qt::white, 0.35, 8);
  painting::drawGlowDot(p, QPointF(w * 0.88, h * 0.78), 6, AppColors::accent(), 0.7, 12);

  const qreal t = _main;
  const QFont titleFont = AppFonts::sans(32, QFont::ExtraBold);
  const QFont subtitleFont = AppFonts::sans(12, QFont::Bold, 4);
  const QFont footerFont = AppFonts::sans(12, QFont::Medium);
  const QFont versionFont = AppFonts::sans(11);
  const qreal titleH = QFontMetricsF(titleFont).height();
  const qreal subtitleH = QFontMetricsF(subtitleFont).height();
  const qreal footerH = QFontMetricsF(footerFont).height();
  const qreal versionH = QFontMetricsF(versionFont).height();
  const qreal lineH = 4, gapTitle = 10, gapLine = 22, gapFooter = 6, bottom = 24;

  // Column: flexible space 3 shares, title, subtitle, line, flexible space 4 shares, footer,
  // version, bottom margin.
  const qreal fixed =
      titleH + gapTitle + subtitleH + gapLine + lineH + footerH + gapFooter + versionH + bottom;
  // Clamped at zero: in a window shorter than the fixed parts, the column starts at the top and
  // runs past the bottom.
  const qreal flex = std::max(0.0, h - fixed);
  // E.g. h 800 and fixed 200 give flex 600, so the title sits at y ≈ 257; the other 4/7 of flex
  // goes below the line.
  qreal y = flex * 3 / 7;

  // Title: fades in and rises from 30 % of its height below, 0.3–0.5.
  const qreal titleFade = curves::interval(t, 0.3, 0.5, curves::easeOut());
  const qreal titleSlide = curves::interval(t, 0.3, 0.5, curves::easeOutCubic());
  p.setOpacity(titleFade);
  p.setFont(titleFont);
  p.setPen(Qt::white);
  // The offset shrinks from 30 % of the title height to zero as titleSlide goes from 0 to 1, e.g.
  // 12 px to 0 for a 40 px title.
  p.drawText(QRectF(0, y + titleH * 0.3 * (1 - titleSlide), w, titleH), Qt::AlignCenter,
             QStringLiteral("Vexal Studio"));
  y += titleH + gapTitle;

  p.setOpacity(curves::interval(t, 0.4, 0.6, curves::easeOut()));
  p.setFont(subtitleFont);
  p.setPen(AppColors::accent());
  // Letter spacing adds space after the last letter too; shift by half of it to stay centred.
  p.drawText(QRectF(2, y, w, subtitleH), Qt::AlignCenter, QStringLiteral("AI CATALOGUE GENERATOR"));
  y += subtitleH + gapLine;

  p.setOpacity(1);
  // A 140 px track centred horizontally; its accent fill grows with the 0.5–0.7 slice.
  const QRectF track(w / 2 - 70, y, 140, lineH);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1F, 0x24, 0x2E));
  p.drawRoundedRect(track, 2, 2);
  const qreal fill = 140 * curves::interval(t, 0.5, 0.7, curves::easeInOutCubic());
  // At zero progress the fill is skipped rather than drawn with zero width.
  if (fill > 0) {
    p.setBrush(AppColors::accent());
    p.drawRoundedRect(QRectF(track.left(), y, fill, lineH), 2, 2);
  }
  y += lineH + flex * 4 / 7;

  const qreal footerFade = curves::interval(t, 0.6, 0.8, curves::easeOut());
  p.setOpacity(footerFade);
  p.setFont(footerFont);
  p.setPen(QColor(0x9C, 0xA3, 0xAF));
  const QString footer = QStringLiteral("Made with love in India ");
  const qreal footerW = QFontMetricsF(footerFont).horizontalAdvance(footer);
  const qreal heart = 14;
  // Text and the 14 px heart slot are centred as one unit, e.g. footerW 160 on w 400 gives left =
  // 200 − 87 = 113.
  const qreal left = w / 2 - (footerW + heart) / 2;
  p.drawText(QRectF(left, y, footerW + 1, footerH), Qt::AlignLeft | Qt::AlignVCenter, footer);
  const qreal hs = heart * _heartScale;
  // The icon is centred in its fixed slot, so scaling to 1.2 (16.8 px) grows it about its centre
  // without moving the text.
  MaterialIcons::paint(
      p, QRectF(left + footerW + heart / 2 - hs / 2, y + footerH / 2 - hs / 2, hs, hs),
      MaterialIcons::favorite, AppColors::accent(), hs);
  y += footerH + gapFooter;
  p.setFont(versionFont);
  p.setPen(QColor(0x6B, 0x72, 0x80));
  // Stays empty when the version lookup failed in the constructor.
  p.drawText(QRectF(0, y, w, versionH), Qt::AlignCenter, _versionText);
}

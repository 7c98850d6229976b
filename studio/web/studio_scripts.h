#pragma once

#include "platform/web/user_script.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The four page scripts of one studio start, read from the module's assets. The key script gets a
// fresh nonce at every load; both views of a studio share it.
class StudioScripts {
 public:
  QString hideGemini;
  QString appFrame;
  QString noAutoplay;
  QString hostKeys;

  // Reads "assets/studio/*.js" below `assetRoot` (default: the module's folder) and inserts a new
  // nonce into the key script. Throws std::runtime_error when an asset cannot be read.
  static QCoro::Task<StudioScripts> load(QString assetRoot = {});

  // hideGemini (top frame only), appFrame, hostKeys.
  const QList<web::UserScript> forMainView() const;
  // noAutoplay, hostKeys.
  const QList<web::UserScript> forPanel() const;

  // 32 lower-case hex digits from 16 bytes of the system's secure random generator.
  static QString makeNonce();
  static inline const QString noncePlaceholder = QStringLiteral("__VEXAL_KEY_NONCE__");
  // The folder that holds the application module (and its assets/ folder).
  static QString moduleDir();

 private:
  static web::UserScript _script(const QString &source, bool topFrameOnly,
                                 const QString &name = {});
};

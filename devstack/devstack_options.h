#pragma once

#include <QHash>
#include <QString>

// What the command line decides, plus the addresses of the sites derived from the port.
struct DevstackOptions {
  quint16 port = 0;
  QString dataDir;
  bool reset = false;
  // Lifetimes and limits; shortened only by tests.
  int codeLifetimeMs = 5 * 60 * 1000;
  int codeResendWaitMs = 30 * 1000;
  int codeMaxWrongTries = 5;
  int roomIdleMs = 10 * 60 * 1000;
  // A room that a phone opened closes when no computer joins it within this time: phones need
  // no sign-in, so they must not keep rooms of their own.
  int phoneRoomMs = 60 * 1000;
  // Open HTTP connections at once, and how long a request head may take to arrive.
  int maxConnections = 1024;
  int requestHeadMs = 10 * 1000;
  // How long a request body may take to arrive once its head is complete.
  int requestBodyMs = 60 * 1000;
  // DNS-over-HTTPS answers: lower-case name -> address text.
  QHash<QString, QString> dnsTable;

  QString origin(const QString &host) const {
    return QStringLiteral("http://%1:%2").arg(host).arg(port);
  }
  QString loopbackOrigin() const { return origin(QStringLiteral("127.0.0.1")); }
  QString apiBase() const { return loopbackOrigin() + QStringLiteral("/api"); }
  QString serviceWebOrigin() const { return origin(QStringLiteral("vexal.localhost")); }
  QString studioOrigin() const { return origin(QStringLiteral("gemini.localhost")); }
  QString studioPage() const {
    return studioOrigin() + QStringLiteral("/share/vexal-demo?skid=demo");
  }
  QString accountsOrigin() const { return origin(QStringLiteral("accounts.localhost")); }
  QString myAccountOrigin() const { return origin(QStringLiteral("myaccount.localhost")); }
  QString youtubeAccountsOrigin() const {
    return origin(QStringLiteral("accounts.youtube.localhost"));
  }
};

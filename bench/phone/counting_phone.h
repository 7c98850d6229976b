#pragma once

#include <QObject>
#include <QString>
#include <QWebSocket>

#include <atomic>

// A phone that asks for the first offered file and counts what arrives, without keeping it.
// Lives on the relay thread; its counters are read from the UI thread.
class CountingPhone : public QObject {
  Q_OBJECT

 public:
  CountingPhone();

  void join(const QString &relayBase, const QString &room);
  void get(const QString &id);

  std::atomic<bool> offered{false};
  std::atomic<bool> fileEnded{false};
  std::atomic<qint64> bytes{0};
  QString firstOfferedId;  // valid once `offered` is true

 private:
  QWebSocket _socket;
};

#pragma once

#include "studio/web/studio_message_reader.h"

#include <QObject>
#include <QVariant>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

// What a studio page tells the host through its `vexal` handler, read through one table
// (readStudioMessage) into typed signals. Each row names a tag (a whole message, a prefix, or the
// `type` of a JSON object), the sites whose main frame may send it, and the signal it becomes;
// anything no row takes, and arguments of the wrong kind, are dropped without a word.
class StudioMessages : public QObject {
  Q_OBJECT
 public:
  using Sender = StudioSender;

  explicit StudioMessages(Sender sender, QObject *parent = nullptr);

  Sender sender() const { return _sender; }

  // Reads one message sent by the main frame of the document at `from`; answers whether a row
  // took it.
  bool receive(const QString &text, const QUrl &from);

  // The `vexal` handler that feeds this reader: the page calls it with the message as its first
  // argument, and anything else is dropped. `from` answers the address of the calling page.
  std::function<QVariant(const QVariantList &)> handler(std::function<QUrl()> from);

  // The origins whose main frame may reach this sender's handler at all ("*" for any site).
  static QStringList acceptedOrigins(Sender sender);

 signals:
  void keyPressed(const QString &name);
  void pixelRatioReported(double ratio);
  void readyReported();
  void signInRequested(const QString &url);
  void sidebarClicked();
  void imagesFound(const QVariantList &items);
  // The part of picture `image` (counted by the page in this collection) that starts at `at` of
  // its `total` characters; see ImageCollection.
  void imagePartFound(qint64 image, qint64 at, qint64 total, const QString &data);
  void sourceDumped(const QString &html);
  void downloadOffered(const QString &dataUrl, const QString &name);
  // A picture the page has just made appeared, at `src` (an http(s) or data address, or a
  // "vexal-parts:" name of parts sent before it as madePartFound).
  void pictureMade(const QString &src, const QString &name);
  void madePartFound(qint64 image, qint64 at, qint64 total, const QString &data);

 private:
  Sender _sender;
};

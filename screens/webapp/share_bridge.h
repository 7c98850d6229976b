#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace web {
class BrowserPage;
}

namespace webapp {

// Turns what the web app screen's page shares (the files of a web share, or a link) into files in
// the temporary folder and hands them to the system share facility, behind the screen's share
// cover. One share runs at a time; a request that comes while one runs is dropped.
class ShareBridge : public QObject {
  Q_OBJECT
 public:
  // What the bridge needs of its screen.
  struct Screen {
    std::function<bool()> shown;
    std::function<void(bool sharing, const QString &status)> setCover;
    std::function<void(const QString &text)> confirm;  // green, after a share went through
    std::function<void(const QString &text)> fail;     // red, when a share could not be made
  };

  // A page may hand over anything: more files than this in one share, or a file bigger than
  // this, fails the share instead of filling the disk.
  static constexpr int kMaxFiles = 50;
  static constexpr qint64 kMaxFileBytes = 64ll * 1024 * 1024;

  explicit ShareBridge(Screen screen, QObject *parent = nullptr);

  // Registers the page-to-host handlers on the screen's page.
  void registerHandlers(web::BrowserPage *page);

  // The share part of the script run after every load. It ends the whole script when it already
  // ran in the document, so it must stand at the top level of the script, not inside a function
  // of its own. `closingLine` is the script's last line, logged once everything is installed.
  static QString sharePart();
  static QString closingLine();

  QCoro::Task<> shareFile(QString url, std::optional<QString> text = std::nullopt);
  QCoro::Task<> shareMultipleFiles(QStringList urls, std::optional<QString> text = std::nullopt);

  bool isSharing() const { return _isSharing; }

  // The share sheet's subject: the page's text when it gave one (even an empty one).
  static QString subjectFor(const std::optional<QString> &text);
  // Type and extension of a shared file: a type missing from the download table counts as a JPEG
  // picture's extension.
  static QString extensionFor(const QString &mimeType);

  // A data URL as the share reads it. `matched` is false when it is not of the form
  // "data:[type][;base64],payload"; `bytes` is empty with `error` set when the payload is not
  // base64 or too big.
  struct DataUrl {
    bool matched = false;
    QString mimeType;
    QByteArray bytes;
    QString error;
  };
  static DataUrl readDataUrl(const QString &url);

 private:
  struct Prepared {
    QString path;
    QString mimeType;
  };
  // Prepares the files and opens the share sheet; answers the reason when the share failed.
  QCoro::Task<std::optional<QString>> _prepareAndShare(QStringList urls,
                                                       std::optional<QString> text);
  // Fetches one link; answers the reason when the whole share must fail, or sets `skip`.
  QCoro::Task<std::optional<QString>> _fetch(QString url, int index, QByteArray *bytes,
                                             QString *mimeType, bool *skip);
  void _setStatus(const QString &status);

  Screen _screen;
  bool _isSharing = false;
  QNetworkAccessManager *_network = nullptr;
};

}  // namespace webapp

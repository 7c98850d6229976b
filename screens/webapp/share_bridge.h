#pragma once

#include "platform/screened_fetch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QTemporaryDir;

namespace web {
class BrowserPage;
class SiteList;
}  // namespace web

namespace webapp {

// Turns what the web app screen's page shares (the files of a web share, or a link) into files in
// a private folder of the temporary folder (the user's alone) and hands them to the system share
// facility, behind the screen's share cover. One share runs at a time; a request that comes while
// one runs is dropped. The copies of a share stay while what it was shared with may still read
// them (a paste of copied files, a mail being written): until the next share, a share that was
// dismissed or failed, or the end of the screen.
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

  // `limits` bound what the bridge fetches for the page (its own size cap and time limit apply).
  ShareBridge(Screen screen, FetchLimits limits, QObject *parent = nullptr);
  ~ShareBridge() override;

  // Registers the page-to-host handlers on the screen's page, for the main frame of `sites` only.
  void registerHandlers(web::BrowserPage *page, const web::SiteList &sites);

  // The folder that holds the current share's copies; empty when there is none.
  QString shareFolder() const;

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
  ScreenedFetch *_fetcher = nullptr;
  std::unique_ptr<QTemporaryDir> _folder;
};

}  // namespace webapp

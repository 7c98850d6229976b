#pragma once

#include "platform/screened_fetch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace web {
class BrowserPage;
class SiteList;
class WebViewHandle;
struct DownloadStart;
}  // namespace web

namespace webapp {

// Turns what the web app screen's page downloads (images it makes as blob: and data: links,
// files behind plain links, the engine's own downloads) into files in the "Vexal" folder of the
// user's documents, images also in the gallery album "Vexal". The page side batches its downloads;
// the host works them off one at a time behind the screen's download notice.
class DownloadBridge : public QObject {
  Q_OBJECT
 public:
  // What the bridge needs of its screen.
  struct Screen {
    std::function<bool()> shown;
    std::function<web::WebViewHandle *()> view;
    std::function<void(bool downloading, const QString &status)> setNotice;
    std::function<QCoro::Task<bool>()> requestStoragePermission;
    std::function<void(const QString &text)> confirm;  // the green notice after a batch
  };

  // `limits` bound what the bridge fetches for the page (its size cap is the bridge's own).
  DownloadBridge(Screen screen, bool showDownloadSnackbar, FetchLimits limits,
                 QObject *parent = nullptr);

  // Registers the page-to-host handlers on the screen's page, for the main frame of `sites` only.
  void registerHandlers(web::BrowserPage *page, const web::SiteList &sites);

  // The script run in every new document before the page's own, and the download part of the
  // script run after every load.
  static QString earlyScript();
  static QString downloadPart();

  void onDownloadStart(const web::DownloadStart &download);
  void downloadFile(const QString &url, const std::optional<QString> &fileName = std::nullopt);
  void downloadMultipleFiles(const QVariantList &urls);

  static QString generateUniqueFileName(const QString &extension, int index = 0);
  static QString generateRandomString();
  // The documents folder's "Vexal".
  static QString storageFolder();

  int batchTotal() const { return _batchTotal; }
  int batchDone() const { return _batchDone; }
  bool isProcessingQueue() const { return _isProcessingQueue; }

 private:
  struct Entry {
    QString url;
    std::optional<QString> fileName;
    QUrl origin;  // the page that handed it over
  };
  QCoro::Task<> _processDownloadQueue();
  // Stores one URL; answers the reason when it failed.
  QCoro::Task<std::optional<QString>> _downloadSingleFile(QString url, QUrl origin);
  // The page's address now, recorded on the files it hands over.
  QUrl _pageUrl() const;
  QCoro::Task<QString> _resolveBlobUrl(QString url);
  QString _statusText() const;
  void _onHostChannelMessage(const QString &message);

  Screen _screen;
  bool _showDownloadSnackbar;
  QList<Entry> _downloadQueue;
  bool _isProcessingQueue = false;
  int _batchTotal = 0;
  int _batchDone = 0;
  ScreenedFetch *_fetch = nullptr;
};

}  // namespace webapp

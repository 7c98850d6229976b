#pragma once

#include "platform/screened_fetch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

class DownloadSaver;

// A copy of a picture the studio page made, in the kept-pictures folder.
struct KeptPicture {
  QString path;     // the copy, named by the picture's SHA-1
  QByteArray sha1;  // 20 bytes
  QString name;     // the name the page gave it; empty when none
  QString type;     // its media type
};

struct PictureKeeperLimits {
  // The folder's size: beyond it the oldest copies go first.
  qint64 maxFolderBytes = qint64(2) * 1024 * 1024 * 1024;
  // Pictures at http(s) addresses: fetched like the page's own downloads, and at most this big.
  FetchLimits fetch = [] {
    FetchLimits limits;
    limits.maxBytes = qint64(64) * 1024 * 1024;
    return limits;
  }();
};

// Keeps a copy of every picture the studio page makes, so a page lost to a crash or a reload
// before the user saved its pictures loses none of them. The page tells of each picture as it
// appears; its bytes (a data address read on a worker, an http(s) address fetched through the
// screened fetch) are written into the kept folder under their SHA-1, through a part file, and the
// oldest copies are evicted once the folder passes its size. Each new copy is "made" in the
// picture history. All disk work runs on the keeper's one worker thread, in order.
class PictureKeeper : public QObject {
  Q_OBJECT
 public:
  using Limits = PictureKeeperLimits;
  using CookieReader = ScreenedFetch::CookieReader;

  explicit PictureKeeper(QString folder, CookieReader cookies = {}, Limits limits = {},
                         QObject *parent = nullptr);
  ~PictureKeeper() override;

  const QString &folder() const { return _folder; }

  // Keeps the picture at `src` (a data address of an image, or an http(s) address) that the
  // page shows under `name`. Anything else, or a picture that cannot be had, is left with a
  // console line.
  QCoro::Task<> keep(QString src, QString name);

  // The pictures kept since the page last started, handed over; the next ones count for the new
  // page.
  QList<KeptPicture> takeThisPage();

  // Saves copies of `pictures` into the Downloads folder through `saver`, under the names the
  // page gave them. Answers how many were still there to be saved.
  static QCoro::Task<int> saveAll(QList<KeptPicture> pictures, DownloadSaver &saver);

 signals:
  // A picture is in the kept folder (again).
  void kept(const KeptPicture &picture);

 private:
  QCoro::Task<> _store(QByteArray bytes, QString type, QString name);

  QString _folder;
  Limits _limits;
  ScreenedFetch _fetch;
  QThreadPool _disk;
  qint64 _lastStamp = 0;  // only on the disk thread
  QList<KeptPicture> _thisPage;
};

#pragma once

#include "studio/phone/shared_file.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class PcLink;
class PhoneFileTile;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QrCodeView;
class ReceivedList;
class SendToPhoneFeed;
class ThumbnailWorker;
class TileFlowLayout;

// The send-to-phone dialog: the candidate files as selectable tiles, the QR code of this
// session's phone page, the link's status, what is selected and what came back from the phone.
// It runs one phone link session for as long as it is open and ends it when its close button is
// pressed (nothing else closes it). Every change of the selection is offered to the phone at once.
class SendToPhoneDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 1040;
  static constexpr int kMaxHeight = 680;
  static constexpr int kWindowMargin = 12;

  // `feed` may be none: the dialog then has nothing to refresh from.
  SendToPhoneDialog(SendToPhoneFeed *feed, QString token, QList<SharedFile> files,
                    QString receiveFolder, QWidget *parent = nullptr);
  ~SendToPhoneDialog() override;

  // "Nothing selected to send", or "<n> file(s) selected · <size of the selected bytes>".
  static QString summaryText(const QList<SharedFile> &files);
  // The QR code's side for a dialog of this height.
  static int qrSide(int dialogHeight);

  const QList<SharedFile> &files() const { return _files; }
  QString statusText() const { return _status; }
  QStringList received() const;
  // The files still arriving from the phone: "<name> · <bytes> so far", newest first.
  QStringList arriving() const;
  QString receiveFolder() const { return _receiveFolder; }
  bool refreshing() const { return _refreshing; }
  PcLink *link() const { return _link.get(); }
  QrCodeView *qrCode() const { return _qr; }
  QList<PhoneFileTile *> tiles() const { return _tiles; }
  QString summary() const;

  // Appends the records whose identifiers are not listed yet (the first of several new ones with
  // the same identifier), selected, and offers the new selection; nothing when all are listed.
  void addFiles(const QList<SharedFile> &files);
  // Gathers the page's and the saved images again and adds what is new.
  QCoro::Task<> refresh();
  // The system's file picker; the chosen files are added.
  QCoro::Task<> addFromComputer();
  // The local files (not folders, not remote addresses) among what is dragged over the dialog;
  // dropped, they are added as the picker's are.
  static QStringList droppedFiles(const QMimeData *data);
  // Creates the receive folder and shows it in the file manager.
  QCoro::Task<> openFolder();
  void selectAll(bool selected);
  // Ends the session and closes the dialog.
  void closeDialog();

  QSize sizeHint() const override { return {kMaxWidth, kMaxHeight}; }
  QSize minimumSizeHint() const override { return {0, 0}; }
  // The size follows the window alone, never the wrapping of a text inside.
  bool hasHeightForWidth() const override { return false; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _onArriving(const QString &name, qint64 received);
  PhoneFileTile *_tileOf(const QString &fileId) const;
  void _buildHeader();
  // Reads the files at `paths` (on a worker) and adds them.
  QCoro::Task<> addPaths(QStringList paths);
  QWidget *_buildFileArea();
  QWidget *_emptyNotice();
  QWidget *_buildPhoneColumn();
  void _selectionChanged();
  void _showStatus(const QString &text);
  void _onReceived(const QString &name);
  void _disposeLink();
  void _layoutHeader();

  QPointer<SendToPhoneFeed> _feed;
  QString _token;
  QList<SharedFile> _files;
  QString _receiveFolder;
  QString _status;
  bool _refreshing = false;
  std::unique_ptr<PcLink> _link;
  ThumbnailWorker *_thumbnails = nullptr;

  QLabel *_title = nullptr;
  QLabel *_subtitle = nullptr;
  QPushButton *_close = nullptr;
  QStackedWidget *_fileStack = nullptr;
  QWidget *_empty = nullptr;
  QScrollArea *_tileScroll = nullptr;
  TileFlowLayout *_tileLayout = nullptr;
  QList<PhoneFileTile *> _tiles;
  QPushButton *_refreshButton = nullptr;
  QLabel *_statusLabel = nullptr;
  QLabel *_summaryLabel = nullptr;
  QrCodeView *_qr = nullptr;
  ReceivedList *_receivedList = nullptr;
  // The lines of files still arriving, by their name.
  QHash<QString, QListWidgetItem *> _arriving;
};

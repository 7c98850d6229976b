/*
 * Builds the modal send-to-phone window: a header, a grid of file tiles on the left, and a phone
 * column with the status, summary, QR code and received list on the right. The constructor creates
 * a PcLink. Callbacks give it the selected files and a relay token, and its signals update the
 * tiles, the status and the received list. _files is the one list of offered records. Each change
 * to it goes through _selectionChanged, which syncs the tile checks, the summary and the empty
 * notice, and then calls the link's sendOffer. Closing hands the link off to finish in the
 * background.
 */
#include "studio/phone/send_to_phone_dialog.h"

#include "platform/file_names.h"
#include "platform/file_picker.h"
#include "platform/folder_opener.h"
#include "platform/platform.h"
#include "platform/release_on_worker.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/phone/pc_link.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/qr_code_view.h"
#include "studio/phone/received_list.h"
#include "studio/phone/send_to_phone.h"
#include "studio/phone/send_to_phone_feed.h"
#include "studio/phone/shared_files.h"
#include "studio/phone/thumbnail_worker.h"
#include "studio/phone/tile_flow_layout.h"
#include "ui/app_fonts.h"
#include "ui/file_drag.h"
#include "ui/modal_route.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// kInk is the dialog's own fill in paintEvent. kText and kMuted are the label colours.
const char *kInk = "#0B0B0D";
const char *kText = "#F4F4F1";
const char *kMuted = "#96969E";

const QString kSubtitle = QStringLiteral(
    "Pick files for your phone, scan the QR code, and send files back from the phone too. Works "
    "on any network.");

// The transparent label background lets the dialog's painted fill show through.
QLabel *label(const QString &text, qreal pixelSize, QFont::Weight weight, const char *color,
              QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(AppFonts::sans(pixelSize, weight));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
  return l;
}

// The dialog's outlined button: 38 pixels high, 13-pixel label, dark fill and a thin border.
QPushButton *dialogButton(const QString &text, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setFont(AppFonts::sans(13));
  b->setFixedHeight(38);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton { color: #F4F4F1; background: #16161A; border: 1px solid #323238;"
                     " border-radius: 4px; padding: 2px 10px; }"
                     "QPushButton:disabled { color: #96969E; }"
                     "QPushButton:hover { background: #1E1E23; }"
                     "QPushButton:focus { border-color: #FFDE59; }"));
  return b;
}

// The close icon, an "×" of two strokes in #A1A1A9.
QIcon closeIcon() {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xA1, 0xA1, 0xA9), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(14, 14), QPointF(34, 34));
  p.drawLine(QPointF(34, 14), QPointF(14, 34));
  return QIcon(pixmap);
}

// The count is returned through the out-pointer. For example, records of 1000, 2000 and 500 bytes
// with the first and third selected give count 2 and a total of 1500.
qint64 selectedBytes(const QList<SharedFile> &files, int *count) {
  qint64 total = 0;
  *count = 0;
  for (const SharedFile &f : files) {
    if (!f.selected) continue;
    ++*count;
    total += f.bytes.size();
  }
  return total;
}

}  // namespace

SendToPhoneDialog::SendToPhoneDialog(SendToPhoneFeed *feed, QString token, QList<SharedFile> files,
                                     QString receiveFolder, QWidget *parent)
    : QWidget(parent),
      _feed(feed),
      _token(std::move(token)),
      _receiveFolder(std::move(receiveFolder)),
      _status(QStringLiteral("Connecting…")),
      _thumbnails(new ThumbnailWorker(this)) {
  setObjectName(QStringLiteral("SendToPhoneDialog"));
  setAccessibleName(QStringLiteral("Send to phone"));
  // The background is the rounded fill drawn in paintEvent, not a style-sheet background.
  setAttribute(Qt::WA_StyledBackground, false);
  // Drops are accepted only if droppedFiles finds local files in them.
  setAcceptDrops(true);

  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("SendToPhoneHeader"));
  // The header has no layout. _layoutHeader places its children by hand on each resize.
  header->setFixedHeight(86);
  root->addWidget(header);
  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  root->addLayout(body, 1);

  _title = label(QStringLiteral("Send to phone"), 24, QFont::Bold, kText, header);
  _subtitle = label(kSubtitle, 13, QFont::Normal, kMuted, header);
  // The accessible name keeps the whole subtitle, because the visible text is elided in
  // _layoutHeader.
  _subtitle->setAccessibleName(kSubtitle);
  _close = new QPushButton(header);
  _close->setIcon(closeIcon());
  _close->setIconSize(QSize(24, 24));
  _close->setFixedSize(40, 40);
  _close->setToolTip(QStringLiteral("Close"));
  _close->setAccessibleName(QStringLiteral("Close"));
  _close->setCursor(Qt::PointingHandCursor);
  _close->setStyleSheet(
      QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px; }"
                     "QPushButton:hover { background: #1E1E23; }"
                     "QPushButton:focus { border: 1px solid #FFDE59; }"));
  connect(_close, &QPushButton::clicked, this, &SendToPhoneDialog::closeDialog);

  body->addWidget(_buildFileArea(), 1);
  body->addWidget(_buildPhoneColumn());

  // The link's callbacks may run after the dialog or the feed is gone, so both are held through
  // QPointers.
  QPointer<SendToPhoneDialog> self(this);
  QPointer<SendToPhoneFeed> owner(feed);
  const QString initialToken = _token;
  _link = std::make_unique<PcLink>(
      _receiveFolder,
      [self]() {
        // Copies of the records selected at call time, or nothing once the dialog is gone.
        QList<SharedFile> selected;
        if (!self) return selected;
        for (const SharedFile &f : self->_files)
          if (f.selected) selected.append(f);
        return selected;
      },
      // A token renewed while the dialog is open is used on the next connection.
      [owner, initialToken]() -> QCoro::Task<std::optional<QString>> {
        // The token falls back to the one the dialog opened with when the feed is gone or gives no
        // usable token.
        if (owner) {
          const std::optional<QString> fresh = co_await owner->relayToken();
          if (fresh && !fresh->isEmpty()) co_return fresh;
        }
        co_return initialToken;
      },
      PcLink::defaultRelayBase());
  connect(_link.get(), &PcLink::fileReceived, this, [this](const QString &name) {
    // The line that counted its bytes gives way to the saved file's name.
    for (QListWidgetItem *item : std::exchange(_arriving, {})) delete item;
    // A file saved while the dialog is hidden is not listed.
    if (isVisible()) _onReceived(name);
  });
  connect(_link.get(), &PcLink::receiveProgress, this, &SendToPhoneDialog::_onArriving);
  // take removes the entry. For an unknown name it returns a null pointer, and deleting that does
  // nothing.
  connect(_link.get(), &PcLink::receiveDropped, this,
          [this](const QString &name) { delete _arriving.take(name); });
  connect(_link.get(), &PcLink::sendProgress, this,
          [this](const QString &id, qint64 sent, qint64 total) {
            // Progress for an id with no tile is ignored.
            if (PhoneFileTile *tile = _tileOf(id)) tile->setProgress(sent, total);
          });
  connect(_link.get(), &PcLink::fileSent, this, [this](const QString &id) {
    if (PhoneFileTile *tile = _tileOf(id)) tile->markSent();
  });
  connect(_link.get(), &PcLink::statusChanged, this, &SendToPhoneDialog::_showStatus);
  // The QR code holds the link's phone URL, which stays fixed for the dialog's lifetime.
  _qr->setText(_link->phoneUrl());
  addFiles(files);
  // addFiles returns early when nothing is new, so this call still sets the summary and the empty
  // notice for an empty start.
  _selectionChanged();
  _link->start();
  // The phone URL is also written to the diagnostics as phone-url.txt, but only when the feed has
  // diagnostics.
  if (feed && feed->diagnostics())
    feed->diagnostics()->writeText(QStringLiteral("phone-url.txt"), _link->phoneUrl());
}

SendToPhoneDialog::~SendToPhoneDialog() {
  _disposeLink();
  // The file records are moved out and given to releaseOnWorker.
  releaseOnWorker(std::exchange(_files, {}));
}

// With two files selected, the text reads "2 files selected · " followed by humanSize of their
// total. With one, it reads "file".
QString SendToPhoneDialog::summaryText(const QList<SharedFile> &files) {
  int count = 0;
  const qint64 bytes = selectedBytes(files, &count);
  if (count == 0) return QStringLiteral("Nothing selected to send");
  return QStringLiteral("%1 %2 selected · %3")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"), humanSize(bytes));
}

// Heights of 600, 500 and 800 give sides of 200, 140 (from 100, raised to the minimum) and 260
// (from 400, lowered to the maximum).
int SendToPhoneDialog::qrSide(int dialogHeight) { return qBound(140, dialogHeight - 400, 260); }

QString SendToPhoneDialog::summary() const { return _summaryLabel->text(); }

// Saved files are the items with no progress entry, listed newest first, because each one is
// inserted at the top.
QStringList SendToPhoneDialog::received() const {
  QStringList names;
  for (int i = 0; i < _receivedList->count(); ++i)
    if (!_arriving.values().contains(_receivedList->item(i))) names << _receivedList->item(i)->text();
  return names;
}

// The progress lines that are still showing, newest first.
QStringList SendToPhoneDialog::arriving() const {
  QStringList lines;
  for (int i = 0; i < _receivedList->count(); ++i)
    if (_arriving.values().contains(_receivedList->item(i))) lines << _receivedList->item(i)->text();
  return lines;
}

void SendToPhoneDialog::_onArriving(const QString &name, qint64 received) {
  // operator[] makes a null entry for a new name, so the first progress report creates the line
  // and later reports only change its text.
  QListWidgetItem *&item = _arriving[name];
  if (!item) {
    item = new QListWidgetItem;
    // Not a file yet: nothing to drag out.
    item->setFlags(Qt::ItemIsEnabled);
    item->setForeground(QColor(0x96, 0x96, 0x9E));
    // New arrivals go to the top, above the files already saved.
    _receivedList->insertItem(0, item);
  }
  item->setText(QStringLiteral("%1 · %2 so far").arg(name, humanSize(received)));
}

PhoneFileTile *SendToPhoneDialog::_tileOf(const QString &fileId) const {
  // A linear search by id. Returns null when no tile has that id.
  for (PhoneFileTile *tile : _tiles)
    if (tile->fileId() == fileId) return tile;
  return nullptr;
}

// Built the first time there is nothing to show: laying out its rich text took a fifth of the
// dialog's first frame, on every opening with pictures too.
QWidget *SendToPhoneDialog::_emptyNotice() {
  // The notice is built at most once and reused afterwards.
  if (_empty) return _empty;
  auto *empty = new QLabel(_fileStack);
  empty->setObjectName(QStringLiteral("SendToPhoneEmpty"));
  empty->setFont(AppFonts::sans(14));
  empty->setAlignment(Qt::AlignCenter);
  empty->setWordWrap(true);
  empty->setContentsMargins(24, 24, 24, 24);
  empty->setTextFormat(Qt::RichText);
  empty->setText(QStringLiteral(
      "<div style=\"line-height: 140%; color: #96969E;\">No images on this screen yet.<br><br>"
      "Open your results or the Gallery in VEXAL and click Refresh,<br>"
      "or add files from this computer.</div>"));
  empty->setAccessibleName(QStringLiteral(
      "No images on this screen yet. Open your results or the Gallery in VEXAL and click "
      "Refresh, or add files from this computer."));
  // Adding the notice does not show it. _selectionChanged decides which page of the stack is
  // current.
  _fileStack->addWidget(empty);
  _empty = empty;
  return _empty;
}

// Builds the left side: a stack that switches between the scrolling tile grid and the empty
// notice, above a bar of buttons.
QWidget *SendToPhoneDialog::_buildFileArea() {
  auto *area = new QWidget(this);
  auto *column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _fileStack = new QStackedWidget(area);

  _tileScroll = new QScrollArea(area);
  _tileScroll->setObjectName(QStringLiteral("SendToPhoneTiles"));
  _tileScroll->setAccessibleName(QStringLiteral("Files to send"));
  // The grid is resized to the viewport, so its width follows the dialog and only vertical
  // scrolling is needed.
  _tileScroll->setWidgetResizable(true);
  _tileScroll->setFrameShape(QFrame::NoFrame);
  _tileScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _tileScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Only the scroll bar is styled: a style sheet on an ancestor of the tiles would make the
  // style polish every one of hundreds of tiles.
  _tileScroll->viewport()->setAutoFillBackground(false);
  _tileScroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 10px; }"
      "QScrollBar::handle:vertical { background: #3C3C42; border-radius: 4px; min-height: 30px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
  auto *tiles = new QWidget;
  tiles->setObjectName(QStringLiteral("SendToPhoneTileGrid"));
  _tileLayout = new TileFlowLayout(tiles);
  _tileLayout->setContentsMargins(14, 4, 14, 14);
  // The scroll area takes the unparented grid widget as its content.
  _tileScroll->setWidget(tiles);
  // The scroll area paints its content's background; the dialog's own shows through instead.
  tiles->setAutoFillBackground(false);
  _fileStack->addWidget(_tileScroll);
  column->addWidget(_fileStack, 1);

  auto *bar = new QWidget(area);
  bar->setFixedHeight(64);
  auto *buttons = new QHBoxLayout(bar);
  buttons->setContentsMargins(20, 0, 20, 0);
  buttons->setSpacing(8);
  auto *selectAllButton = dialogButton(QStringLiteral("Select all"), bar);
  auto *clearButton = dialogButton(QStringLiteral("Clear"), bar);
  auto *addButton = dialogButton(QStringLiteral("Add from computer…"), bar);
  _refreshButton = dialogButton(QStringLiteral("Refresh"), bar);
  for (QPushButton *b : {selectAllButton, clearButton, addButton, _refreshButton})
    buttons->addWidget(b);
  // The stretch keeps the buttons packed at the left.
  buttons->addStretch(1);
  connect(selectAllButton, &QPushButton::clicked, this, [this] { selectAll(true); });
  connect(clearButton, &QPushButton::clicked, this, [this] { selectAll(false); });
  connect(addButton, &QPushButton::clicked, this, [this] { addFromComputer(); });
  // Refresh does nothing for a dialog that has no feed, as when it was opened from file paths.
  connect(_refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
  column->addWidget(bar);
  return area;
}

// Builds the right side: a column fixed at 360 pixels wide that scrolls vertically when the dialog
// is short.
QWidget *SendToPhoneDialog::_buildPhoneColumn() {
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("SendToPhoneColumn"));
  scroll->setAccessibleName(QStringLiteral("Phone"));
  scroll->setFixedWidth(360);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bottom-right radius matches the 10-pixel corners in paintEvent.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea { background: #16161A; border-bottom-right-radius: 10px; }"
                     "QScrollArea > QWidget > QWidget { background: #16161A; }"
                     "QScrollBar:vertical { background: transparent; width: 8px; }"
                     "QScrollBar::handle:vertical { background: #3C3C42; border-radius: 4px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(30, 20, 30, 16);
  column->setSpacing(0);

  // The label starts from _status, which is "Connecting…" until the link reports a status. Word
  // wrap keeps long statuses inside the column.
  _statusLabel = label(_status, 16, QFont::Bold, kText, content);
  _statusLabel->setWordWrap(true);
  column->addWidget(_statusLabel);
  column->addSpacing(6);
  _summaryLabel = label(QString(), 13, QFont::Normal, kMuted, content);
  column->addWidget(_summaryLabel);
  column->addSpacing(14);
  // The QR code's side is set on each resize, from qrSide.
  _qr = new QrCodeView(content);
  column->addWidget(_qr, 0, Qt::AlignLeft);
  column->addSpacing(16);
  column->addWidget(label(QStringLiteral("Received from phone"), 13, QFont::Bold, kText, content));
  column->addSpacing(6);
  _receivedList = new ReceivedList(content);
  connect(_receivedList, &ReceivedList::dragStarted, this, [this](const QString &name) {
    // Only saved names reach here, because progress lines are not selectable. The dragged path is
    // the name inside the receive folder, with no preview image.
    startFileDrag(_receivedList, {QDir(_receiveFolder).filePath(name)}, QImage());
  });
  _receivedList->setObjectName(QStringLiteral("SendToPhoneReceived"));
  _receivedList->setAccessibleName(QStringLiteral("Received from phone"));
  _receivedList->setFixedSize(300, 110);
  _receivedList->setFont(AppFonts::sans(12.5));
  _receivedList->setTextElideMode(Qt::ElideRight);
  // The list is there to show items and to start drags, so it takes neither selection nor focus.
  _receivedList->setSelectionMode(QAbstractItemView::NoSelection);
  _receivedList->setFocusPolicy(Qt::NoFocus);
  _receivedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _receivedList->setStyleSheet(QStringLiteral(
      "QListWidget { background: #101013; border: none; color: #F4F4F1; padding: 0 8px; }"
      "QListWidget::item { padding: 2px 0; }"
      "QScrollBar:vertical { background: transparent; width: 8px; }"
      "QScrollBar::handle:vertical { background: #3C3C42; border-radius: 4px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
  column->addWidget(_receivedList);
  column->addSpacing(10);
  auto *open = dialogButton(QStringLiteral("Open folder"), content);
  connect(open, &QPushButton::clicked, this, [this] { openFolder(); });
  column->addWidget(open, 0, Qt::AlignLeft);
  column->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

void SendToPhoneDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The 10-pixel rounded rectangle is filled with antialiasing. The corners outside it are left
  // unpainted.
  shape.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(shape, QColor(kInk));
}

void SendToPhoneDialog::resizeEvent(QResizeEvent *event) {
  // Both the header's positions and the QR code's side depend on the new size.
  QWidget::resizeEvent(event);
  _layoutHeader();
  _qr->setSide(qrSide(height()));
}

void SendToPhoneDialog::_layoutHeader() {
  const int w = width();
  // The 60 pixels kept free on the right belong to the close button. At a width of 900, the title
  // is 820 wide and the button sits at x = 852.
  _title->setGeometry(20, 14, qMax(0, w - 20 - 60), 32);
  const int subtitleWidth = qMax(0, w - 24 - 60);
  _subtitle->setGeometry(24, 54, subtitleWidth, 20);
  // The text is elided from kSubtitle each time, so widening the dialog brings the full text back.
  _subtitle->setText(_subtitle->fontMetrics().elidedText(kSubtitle, Qt::ElideRight, subtitleWidth));
  _close->move(w - 8 - _close->width(), 8);
}

void SendToPhoneDialog::_showStatus(const QString &text) {
  // _status keeps the text as well as the label.
  _status = text;
  _statusLabel->setText(text);
}

void SendToPhoneDialog::_onReceived(const QString &name) { _receivedList->insertItem(0, name); }

void SendToPhoneDialog::_selectionChanged() {
  // Each tile's check is set from its record's selected flag. The search is nested, so it does
  // tiles × files comparisons.
  for (PhoneFileTile *tile : std::as_const(_tiles)) {
    for (const SharedFile &f : std::as_const(_files)) {
      if (f.id != tile->fileId()) continue;
      // Blocking signals stops setChecked from emitting toggled, which would call this method
      // again from inside itself.
      const QSignalBlocker quiet(tile);
      tile->setChecked(f.selected);
      break;
    }
  }
  _summaryLabel->setText(summaryText(_files));
  // The empty notice is built only the first time the list is empty.
  _fileStack->setCurrentWidget(_files.isEmpty() ? _emptyNotice() : _tileScroll);
  // After _disposeLink, _link is null, so later selection changes send nothing.
  if (_link) _link->sendOffer();
}

void SendToPhoneDialog::selectAll(bool selected) {
  for (SharedFile &f : _files) f.selected = selected;
  _selectionChanged();
}

void SendToPhoneDialog::addFiles(const QList<SharedFile> &files) {
  // Ids are checked against both the existing records and the new batch. With {a, b} present, an
  // incoming {b, c, c} adds c once.
  QSet<QString> known;
  for (const SharedFile &f : std::as_const(_files)) known.insert(f.id);
  QList<SharedFile> fresh;
  for (const SharedFile &f : files) {
    if (known.contains(f.id)) continue;
    known.insert(f.id);
    fresh.append(f);
  }
  // Nothing new means no tiles to add and no new offer to send.
  if (fresh.isEmpty()) return;
  for (const SharedFile &f : fresh) {
    _files.append(f);
    // Tiles are parented to the grid widget and added to its flow layout in the same order as
    // _files.
    auto *tile = new PhoneFileTile(f, _tileLayout->parentWidget());
    _tileLayout->addWidget(tile);
    _tiles.append(tile);
    const QString id = f.id;
    // The handler captures the id, not an index, and updates each record that has that id.
    connect(tile, &PhoneFileTile::toggled, this, [this, id](bool checked) {
      for (SharedFile &file : _files)
        if (file.id == id) file.selected = checked;
      _selectionChanged();
    });
    // Thumbnails are requested only for images, and the callback puts the result on the tile.
    if (f.isImage())
      _thumbnails->request(tile, f.bytes, [tile](QImage image) { tile->setThumbnail(image); });
  }
  _selectionChanged();
}

QCoro::Task<> SendToPhoneDialog::refresh() {
  // A second press during a refresh, or a dialog that has no feed, does nothing.
  if (_refreshing || !_feed) co_return;
  QPointer<SendToPhoneDialog> self(this);
  _refreshing = true;
  _refreshButton->setEnabled(false);
  _refreshButton->setText(QStringLiteral("Refreshing…"));
  setCursor(Qt::WaitCursor);
  // Restores the button and the cursor whether gathering succeeds or throws.
  const auto finish = [self] {
    if (!self) return;
    self->_refreshing = false;
    self->_refreshButton->setEnabled(true);
    self->_refreshButton->setText(QStringLiteral("Refresh"));
    self->unsetCursor();
  };
  QList<SharedFile> files;
  try {
    files = co_await gatherStudioFiles(_feed);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // The dialog may have been destroyed while gathering, so it is checked before anything is added.
  if (!self) co_return;
  addFiles(files);
}

QCoro::Task<> SendToPhoneDialog::addFromComputer() {
  QPointer<SendToPhoneDialog> self(this);
  std::optional<QStringList> paths;
  try {
    FilePickOptions options;
    options.title = QStringLiteral("Add files to send");
    options.multiple = true;
    paths = co_await Platform::filePicker().pickFiles(options);
  } catch (const std::exception &) {
    co_return;  // no picker: nothing is added
  }
  // A cancelled pick, an empty pick, or a dialog destroyed during the pick adds nothing.
  if (!self || !paths || paths->isEmpty()) co_return;
  co_await addPaths(*paths);
}

// The paths are taken by value, so they stay in the coroutine's frame while it is suspended.
QCoro::Task<> SendToPhoneDialog::addPaths(QStringList paths) {
  QPointer<SendToPhoneDialog> self(this);
  const QList<SharedFile> files = co_await sharedFilesFromPaths(paths);
  if (!self) co_return;
  addFiles(files);
}

QStringList SendToPhoneDialog::droppedFiles(const QMimeData *data) {
  // Only local URLs that point at existing regular files count, as absolute paths. Folders, remote
  // URLs and null data give nothing.
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl &url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.isFile()) paths << info.absoluteFilePath();
  }
  return paths;
}

void SendToPhoneDialog::dragEnterEvent(QDragEnterEvent *event) {
  // Ignoring a drag that holds no usable file tells the drag source that a drop is refused here.
  if (droppedFiles(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void SendToPhoneDialog::dragMoveEvent(QDragMoveEvent *event) {
  // The same check runs on each move, so the accept state follows the drag's data.
  if (droppedFiles(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void SendToPhoneDialog::dropEvent(QDropEvent *event) {
  const QStringList paths = droppedFiles(event->mimeData());
  if (paths.isEmpty()) return event->ignore();
  event->acceptProposedAction();
  addPaths(paths);
}

QCoro::Task<> SendToPhoneDialog::openFolder() {
  // mkpath also succeeds when the folder already exists. If it fails, nothing is opened.
  if (!QDir().mkpath(_receiveFolder)) co_return;
  try {
    co_await Platform::folderOpener().openFolder(_receiveFolder);
  } catch (const std::exception &) {
    // Nothing to show it with: the folder exists all the same.
  }
}

void SendToPhoneDialog::_disposeLink() {
  // A second call does nothing, because the link has already been moved out. closeDialog and the
  // destructor both call this.
  if (!_link) return;
  // The session ends in the background: its socket says goodbye to the relay after the dialog
  // is gone, and the link goes with it.
  [](std::unique_ptr<PcLink> link) -> QCoro::Task<> { co_await link->dispose(); }(std::move(_link));
}

void SendToPhoneDialog::closeDialog() {
  _disposeLink();
  // A dialog shown through a ModalRoute closes its route. Otherwise it is only hidden.
  if (ModalRoute *route = ModalRoute::of(this))
    route->close();
  else
    hide();
}

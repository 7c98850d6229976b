/*
 * Builds the library screen: a header, a chip with the folder path and file count, and a stacked
 * body above the bottom navigation that shows a spinner, an error, an empty notice or the picture
 * grid. All state lives in a few fields (loading flag, error, file list, folder, selection), and
 * every change ends in _redraw, which derives the whole view from them. _load reads the folder on
 * a worker thread and drops stale results by a generation number. Selection, sharing and deletion
 * act on the selected paths, and each deletion ends in a fresh _load. The preview gets a copy of
 * the list and reports deletions back through a callback holding a weak pointer.
 */
#include "screens/library/library_screen.h"

#include "platform/file_names.h"
#include "platform/permissions.h"
#include "platform/platform.h"
#include "platform/share.h"
#include "platform/work_pool.h"
#include "screens/library/library_folder.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/app_bottom_nav.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/confirm_dialog.h"
#include "screens/widgets/glyph_view.h"
#include "screens/widgets/spinner.h"
#include "screens/widgets/square_icon_button.h"
#include "services/picture_history.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/file_drag.h"
#include "ui/material_icons.h"
#include "ui/painting.h"
#include "ui/screen_stack.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

#include <qcoro/qcorofuture.h>

namespace {

// The enumerators double as page indices of the stacked body: _buildBody inserts the pages in this
// order and _redraw selects them by these values, so the two must stay in step.
enum BodyPage { kSpinner, kError, kEmpty, kGrid };

// A file that cannot be removed stays (the reload shows what is left); one that goes is told to
// the history.
void removePicture(const QString &path) {
  if (QFile::remove(path)) picture_history::noteGone(HistoryEvent::Kind::deletedInLibrary, path);
}

// The result of one folder reading: the files, or an error text when the listing threw; _load
// checks the error first and ignores the files then.
struct Listing {
  QStringList files;
  std::optional<QString> error;
};

// Runs on a worker thread; any std::exception thrown by the listing becomes the error text, so the
// coroutine awaiting the future never sees an exception.
Listing readFolder(const QString &dir) {
  try {
    return {LibraryFolder::list(dir), std::nullopt};
  } catch (const std::exception &e) {
    return {{}, QString::fromUtf8(e.what())};
  }
}

// The folder's path on one line, cut with an ellipsis, and the number of files at the end.
class PathChip : public QWidget {
 public:
  explicit PathChip(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("libraryPathChip"));
    setFixedHeight(40);
  }
  void set(const QString &path, int count) {
    _path = path;
    _count =
        QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    setAccessibleName(_path + QStringLiteral(", ") + _count);
    update();
  }
  QString countText() const { return _count; }

 protected:
  // Layout across the chip: the folder icon in x 10 to 30, the path from x 38, and the count
  // right-aligned 12 px from the right edge, with 12 px between path and count. With a width of
  // 400 and a count 50 px wide, the path gets 400 − 38 − 50 − 24 = 288 px and is elided in the
  // middle to fit.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px antialiased border stroke inside the widget's rect.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painting::drawCard(p, r, 12, AppColors::inactiveFill(), AppColors::border(), 1);
    MaterialIcons::paint(p, QRectF(10, 0, 20, height()), AccountIcons::folderOpen,
                         AppColors::secondaryText(), 18);
    const QFont countFont = AppFonts::sans(12, QFont::Bold);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(_count);
    p.setFont(countFont);
    p.setPen(AppColors::text());
    p.drawText(QRectF(width() - 12 - countWidth, 0, countWidth, height()), Qt::AlignVCenter,
               _count);
    const QFont pathFont = AppFonts::sans(12, QFont::Medium);
    p.setFont(pathFont);
    p.setPen(AppColors::secondaryText());
    const int pathWidth = width() - 38 - countWidth - 24;
    p.drawText(QRectF(38, 0, pathWidth, height()), Qt::AlignVCenter,
               QFontMetrics(pathFont).elidedText(_path, Qt::ElideMiddle, pathWidth));
  }

 private:
  // Shown until _redraw first sets the real path.
  QString _path = QStringLiteral("…");
  QString _count = QStringLiteral("0 files");
};

}  // namespace

// _redraw runs before _load so every widget reflects the initial loading state; _load is started
// without being awaited and completes when the folder reading returns.
LibraryScreen::LibraryScreen(QWidget *parent) : Screen(parent) {
  setObjectName(QStringLiteral("libraryScreen"));
  accountui::fillBackground(this, AppColors::lightBackground());

  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(20, 12, 20, 12);
  layout->setSpacing(14);
  layout->addWidget(_buildHeader());
  // Kept as a plain QWidget pointer because PathChip is private to this file; _redraw casts it
  // back.
  _chip = new PathChip(column);
  layout->addWidget(_chip);
  layout->addWidget(_buildBody(), 1);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new CenteredMaxWidth(column, 760), 1);
  _bottomNav = new AppBottomNav(AppNavTab::library, nullptr, this);
  outer->addWidget(_bottomNav);
  _redraw();
  _load();
}

int LibraryScreen::noticeBottomInset() const { return _bottomNav->sizeHint().height(); }

QWidget *LibraryScreen::_buildHeader() {
  auto *header = new QWidget;
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  _leading = new SquareIconButton(AccountIcons::arrowBack, QStringLiteral("Back"),
                                  SquareIconButton::Style::light, header);
  _leading->setObjectName(QStringLiteral("libraryLeading"));
  // One button serves two roles: in selection mode it clears the selection (and _redraw gives it a
  // close icon), otherwise it pops this screen, but only when a screen lies beneath it, so the
  // stack is never emptied.
  connect(_leading, &QAbstractButton::clicked, this, [this] {
    if (inSelectionMode()) {
      _clearSelection();
    } else if (ScreenStack *s = stack(); s && s->depth() > 1) {
      s->pop();
    }
  });
  row->addWidget(_leading);

  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto *caption =
      accountui::plainLabel(QStringLiteral("LIBRARY"), AppFonts::sans(10, QFont::ExtraBold, 2),
                            QStringLiteral("#B45309"), header);
  titles->addWidget(caption);
  _title = accountui::plainLabel(QString(), AppFonts::sans(20, QFont::ExtraBold),
                                 QStringLiteral("#111827"), header);
  _title->setObjectName(QStringLiteral("libraryTitle"));
  titles->addWidget(_title);
  row->addLayout(titles, 1);

  auto *history = new SquareIconButton(AccountIcons::history, QStringLiteral("History"),
                                       SquareIconButton::Style::light, header);
  history->setObjectName(QStringLiteral("libraryHistory"));
  // The screen only emits historyRequested; whoever owns it opens the history.
  connect(history, &QAbstractButton::clicked, this, &LibraryScreen::historyRequested);
  auto *refresh = new SquareIconButton(AccountIcons::refresh, QStringLiteral("Refresh"),
                                       SquareIconButton::Style::light, header);
  refresh->setObjectName(QStringLiteral("libraryRefresh"));
  // The tasks returned by refresh, share and delete are dropped here; each of these coroutines
  // checks a QPointer to this screen after its awaits.
  connect(refresh, &QAbstractButton::clicked, this, [this] { _load(); });
  auto *share = new SquareIconButton(AccountIcons::share, QStringLiteral("Share"),
                                     SquareIconButton::Style::light, header);
  share->setObjectName(QStringLiteral("libraryShare"));
  connect(share, &QAbstractButton::clicked, this, [this] { _shareSelected(); });
  auto *remove = new SquareIconButton(AccountIcons::deleteOutline, QStringLiteral("Delete"),
                                      SquareIconButton::Style::light, header);
  remove->setObjectName(QStringLiteral("libraryDelete"));
  connect(remove, &QAbstractButton::clicked, this, [this] { _deleteSelected(); });
  row->addWidget(history);
  row->addWidget(refresh);
  row->addWidget(share);
  row->addWidget(remove);
  // Kept so _redraw can swap the buttons: history and refresh outside selection, share and delete
  // inside it.
  _history = history;
  _refresh = refresh;
  _share = share;
  _delete = remove;
  return header;
}

QWidget *LibraryScreen::_buildBody() {
  _body = new QStackedWidget;
  _body->setObjectName(QStringLiteral("libraryBody"));

  auto *spinnerPage = new QWidget;
  auto *spinnerLayout = new QVBoxLayout(spinnerPage);
  auto *spinner = new Spinner(22, 2.5, AppColors::accent(), spinnerPage);
  spinner->setObjectName(QStringLiteral("librarySpinner"));
  spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);

  auto *errorPage = new QWidget;
  errorPage->setObjectName(QStringLiteral("libraryError"));
  auto *errorLayout = new QVBoxLayout(errorPage);
  errorLayout->addStretch(1);
  errorLayout->addWidget(
      new GlyphView(AccountIcons::warningAmber, QColor(0xF5, 0x9E, 0x0B), 40, errorPage), 0,
      Qt::AlignHCenter);
  _errorText = accountui::plainLabel(QString(), AppFonts::sans(14, QFont::Medium),
                                     QStringLiteral("#111827"), errorPage);
  _errorText->setObjectName(QStringLiteral("libraryErrorText"));
  _errorText->setAlignment(Qt::AlignCenter);
  _errorText->setWordWrap(true);
  errorLayout->addWidget(_errorText);
  auto *settings = new QPushButton(QStringLiteral("Open app settings"), errorPage);
  settings->setObjectName(QStringLiteral("libraryOpenSettings"));
  settings->setCursor(Qt::PointingHandCursor);
  settings->setFont(AppFonts::sans(14, QFont::Bold));
  settings->setStyleSheet(QStringLiteral(
      "QPushButton { color: #111827; background: #FFC107; border: none; border-radius: 12px;"
      " padding: 10px 18px; } QPushButton:focus { text-decoration: underline; }"));
  connect(settings, &QPushButton::clicked, this, [] { Platform::permissions().openAppSettings(); });
  errorLayout->addWidget(settings, 0, Qt::AlignHCenter);
  errorLayout->addStretch(2);

  auto *emptyPage = new QWidget;
  emptyPage->setObjectName(QStringLiteral("libraryEmpty"));
  auto *emptyLayout = new QVBoxLayout(emptyPage);
  emptyLayout->setSpacing(8);
  emptyLayout->addStretch(1);
  emptyLayout->addWidget(new GlyphView(AccountIcons::image, AppColors::hint(), 48, emptyPage), 0,
                         Qt::AlignHCenter);
  auto *emptyTitle = accountui::plainLabel(QStringLiteral("Your library is empty"),
                                           AppFonts::sans(17, QFont::ExtraBold),
                                           QStringLiteral("#111827"), emptyPage);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyTitle);
  auto *emptyLine = accountui::plainLabel(
      QStringLiteral("Images you save from the AI studio land here in the Vexal folder."),
      AppFonts::sans(13), QStringLiteral("#6B7280"), emptyPage);
  emptyLine->setAlignment(Qt::AlignCenter);
  emptyLine->setWordWrap(true);
  emptyLayout->addWidget(emptyLine);
  emptyLayout->addStretch(2);

  _grid = new LibraryGrid;
  // Indices from the grid are checked against the current list before use; in selection mode a tap
  // toggles that picture, otherwise it opens the preview at that index.
  connect(_grid, &LibraryGrid::tapped, this, [this](int index) {
    if (index < 0 || index >= _files.size()) return;
    if (inSelectionMode())
      _toggleSelect(_files[index]);
    else
      _openPreview(index);
  });
  // A long press always toggles, which is how the first picture starts selection mode.
  connect(_grid, &LibraryGrid::longPressed, this, [this](int index) {
    if (index >= 0 && index < _files.size()) _toggleSelect(_files[index]);
  });
  connect(_grid, &LibraryGrid::dragStarted, this,
          [this](const QStringList &files) { startFileDrag(_grid, files, QImage()); });

  // Inserted in enum order into an empty stack, so each page lands at the index its enumerator
  // names.
  _body->insertWidget(kSpinner, spinnerPage);
  _body->insertWidget(kError, errorPage);
  _body->insertWidget(kEmpty, emptyPage);
  _body->insertWidget(kGrid, _grid);
  return _body;
}

// The body page follows a fixed priority: spinner while loading, then the error, then the empty
// notice, then the grid. An error therefore shows even while _files still holds a previous
// listing.
void LibraryScreen::_redraw() {
  const bool selecting = inSelectionMode();
  _leading->setIcon(selecting ? AccountIcons::close : AccountIcons::arrowBack,
                    selecting ? QStringLiteral("Clear selection") : QStringLiteral("Back"));
  // With three paths selected the title reads "3 selected".
  _title->setText(selecting ? QString::number(_selected.size()) + QStringLiteral(" selected")
                            : QStringLiteral("Vexal folder"));
  // History is offered only outside selection and while PictureHistory::current() yields one.
  _history->setVisible(!selecting && PictureHistory::current());
  _refresh->setVisible(!selecting);
  _share->setVisible(selecting);
  _delete->setVisible(selecting);
  static_cast<PathChip *>(_chip)->set(_dir.value_or(QStringLiteral("…")), int(_files.size()));
  if (_loading) {
    _body->setCurrentIndex(kSpinner);
  } else if (_error) {
    // An empty error text falls back to a generic message.
    _errorText->setText(_error->isEmpty() ? QStringLiteral("Something went wrong") : *_error);
    _body->setCurrentIndex(kError);
  } else if (_files.isEmpty()) {
    _body->setCurrentIndex(kEmpty);
  } else {
    _body->setCurrentIndex(kGrid);
  }
  // The grid is updated even when another page is shown, so it is current the moment it appears.
  _grid->setFiles(_files);
  _grid->setSelection(_selected);
}

// Each call takes a new generation number and marks loading; the folder is resolved here on the UI
// thread and listed on the work pool. If Refresh is tapped twice, readings 1 and 2 start; when
// reading 1 returns, 1 differs from _loadGeneration 2, so it is dropped and only reading 2 lands.
QCoro::Task<> LibraryScreen::_load() {
  QPointer<LibraryScreen> self(this);
  const int generation = ++_loadGeneration;
  _loading = true;
  _error.reset();
  _redraw();
  const QString dir = LibraryFolder::resolveDirectory();
  // Set before the listing completes, so the chip shows the path while the spinner turns.
  _dir = dir;
  // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice.
  const auto job = [dir] { return readFolder(dir); };
  QFuture<Listing> future = QtConcurrent::run(workPool(), job);
  const Listing listing = co_await future;
  // Gone, or a newer reading is under way: this one no longer matters.
  if (!self || generation != _loadGeneration) co_return;
  // Only the newest reading clears loading; on error the previous file list is kept but hidden
  // behind the error page.
  _loading = false;
  if (listing.error) {
    _error = QStringLiteral("Could not read your Vexal folder.\n") + *listing.error;
  } else {
    _files = listing.files;
  }
  _redraw();
}

// QSet::remove reports whether the path was present: a present path is removed, an absent one
// added. The first selected path enters selection mode and removing the last leaves it, since
// inSelectionMode only tests the set.
void LibraryScreen::_toggleSelect(const QString &path) {
  if (!_selected.remove(path)) _selected.insert(path);
  _redraw();
}

void LibraryScreen::_clearSelection() {
  _selected.clear();
  _redraw();
}

QCoro::Task<> LibraryScreen::_shareSelected() {
  // Selected paths no longer in _files are not shared. The selection is cleared once the platform
  // share finishes, unless the screen went away meanwhile.
  if (_selected.isEmpty()) co_return;
  QPointer<LibraryScreen> self(this);
  ShareRequest request;
  request.subject = QStringLiteral("VEXAL images");
  // In the grid's order, so the receiver sees them as the user does.
  for (const QString &path : std::as_const(_files))
    if (_selected.contains(path)) request.files.append({path, mimeFromName(path)});
  co_await Platform::share().share(request);
  if (!self) co_return;
  _clearSelection();
}

QCoro::Task<> LibraryScreen::_deleteSelected() {
  // Copied before the dialog is awaited, so the files deleted are those selected when Delete was
  // pressed, even if the selection changes while the dialog is up.
  const QStringList paths = _selected.values();
  if (paths.isEmpty()) co_return;
  QPointer<LibraryScreen> self(this);
  const qsizetype n = paths.size();
  ConfirmDialog::Options question;
  // One path gives "Delete 1 image?", two give "Delete 2 images?".
  question.title = QStringLiteral("Delete ") + QString::number(n) +
                   (n == 1 ? QStringLiteral(" image") : QStringLiteral(" images")) +
                   QStringLiteral("?");
  question.text = QStringLiteral("This permanently removes the files from your Vexal folder.");
  question.confirmLabel = QStringLiteral("Delete");
  const bool yes = co_await ConfirmDialog::ask(this, question);
  // A declined dialog or a destroyed screen leaves every file in place.
  if (!self || !yes) co_return;
  // Files are removed one by one on the UI thread, then the selection is cleared before the reload
  // so no removed path stays selected.
  for (const QString &path : paths) removePicture(path);
  _clearSelection();
  co_await _load();
}

void LibraryScreen::_openPreview(int index) {
  ScreenStack *s = stack();
  // Without a screen stack or with an index outside the list, the tap does nothing.
  if (!s || index < 0 || index >= _files.size()) return;
  QPointer<LibraryScreen> self(this);
  s->push(new LibraryPreview(
      _files, index, [self](QString path) { return _deleteFromPreview(self, std::move(path)); }));
}

// Static so it needs no live this: the file is removed whatever happened to the screen, and the
// folder is reloaded only while the screen still exists.
QCoro::Task<> LibraryScreen::_deleteFromPreview(QPointer<LibraryScreen> self, QString path) {
  removePicture(path);
  if (!self) co_return;
  co_await self->_load();
}

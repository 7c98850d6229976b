/*
 * Shows the picture history as a screen made of a header, filter chips, a body and actions for the
 * current row. The body switches among a spinner, an empty message and a HistoryList. The filter
 * chips are left out when the screen is built with `_only`. Pictures are read from the
 * HistoryStore one page at a time, checked for files on a worker and appended to the list. A
 * generation counter drops reads that finish after the filter changed. _redraw brings the chips,
 * the body page and the action buttons in line with the state, and each state change ends by
 * calling it. The actions open or reveal the current picture's file, save its kept copy, or emit
 * sendToPhoneRequested.
 */
#include "screens/library/history_screen.h"

#include "platform/folder_opener.h"
#include "platform/platform.h"
#include "platform/share_actions.h"
#include "platform/work_pool.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/flat_action_button.h"
#include "screens/widgets/glyph_view.h"
#include "screens/widgets/spinner.h"
#include "screens/widgets/square_icon_button.h"
#include "studio/app/picture_keeper.h"
#include "studio/downloads/download_saver.h"
#include "studio/phone/tile_flow_layout.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/screen_stack.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// The values double as the page indices of the body's stacked widget, which is why the pages are
// inserted in exactly this order.
enum BodyPage { kSpinner, kEmpty, kList };

// One filter chip: the filter it selects, its text and its object name.
struct FilterChip {
  HistoryFilter filter;
  const char *label;
  const char *objectName;
};

const QList<FilterChip> &filterChips() {
  static const QList<FilterChip> chips = {
      {HistoryFilter::all, "All", "historyFilterAll"},
      {HistoryFilter::studio, "Studio", "historyFilterStudio"},
      {HistoryFilter::webApp, "Web app", "historyFilterWebApp"},
      {HistoryFilter::sentToPhone, "Sent to phone", "historyFilterSentToPhone"},
      {HistoryFilter::fromPhone, "From phone", "historyFilterFromPhone"},
  };
  return chips;
}

// Looks up which files of each picture are still there; a worker's job (a stat per file).
QList<HistoryEntry> entriesOf(const QList<HistoryPicture> &pictures) {
  QList<HistoryEntry> entries;
  entries.reserve(pictures.size());
  for (const HistoryPicture &picture : pictures) {
    HistoryEntry entry{picture};
    entry.hasLastFile = !picture.lastPath.isEmpty() && QFileInfo(picture.lastPath).isFile();
    entry.hasKeptFile = !picture.keptPath.isEmpty() && QFileInfo(picture.keptPath).isFile();
    entries.append(entry);
  }
  return entries;
}

// A flow layout places its items edge to edge: each sits in a frame that keeps `gap` after it.
QWidget *spaced(QWidget *item, int gap) {
  auto *frame = new QWidget;
  auto *layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, gap, gap);
  layout->addWidget(item);
  return frame;
}

// All action buttons share one look and a fixed width of 150, so they line up when the flow wraps.
FlatActionButton *actionButton(char16_t icon, const QString &label, const QString &objectName) {
  FlatActionButton::Look look;
  look.fill = Qt::white;
  look.inactiveFill = AppColors::inactiveFill();
  look.content = AppColors::text();
  look.border = AppColors::border();
  look.borderWidth = 1;
  look.height = 44;
  look.fontSize = 13;
  look.icon = icon;
  auto *button = new FlatActionButton(look, label);
  button->setObjectName(objectName);
  button->setFixedWidth(150);
  return button;
}

}  // namespace

HistoryScreen::HistoryScreen(HistoryStore &store, std::optional<QList<QByteArray>> only,
                             int pageSize, QWidget *parent)
    : Screen(parent), _store(&store), _only(std::move(only)), _pageSize(std::max(1, pageSize)) {
  setObjectName(QStringLiteral("historyScreen"));
  accountui::fillBackground(this, AppColors::lightBackground());

  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(20, 12, 20, 12);
  layout->setSpacing(12);
  layout->addWidget(_buildHeader());
  if (!_only) layout->addWidget(_buildChips());
  layout->addWidget(_buildBody(), 1);
  layout->addWidget(_buildActions());

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredMaxWidth(column, 760), 1);
  // The first read needs _list and the body built above.
  _startOver();
}

HistoryScreen::~HistoryScreen() = default;

QWidget *HistoryScreen::_buildHeader() {
  auto *header = new QWidget;
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto *back = new SquareIconButton(AccountIcons::arrowBack, QStringLiteral("Back"),
                                    SquareIconButton::Style::light, header);
  back->setObjectName(QStringLiteral("historyBack"));
  connect(back, &QAbstractButton::clicked, this, [this] {
    // Back pops only when there is a screen beneath this one.
    if (ScreenStack *s = stack(); s && s->depth() > 1) s->pop();
  });
  row->addWidget(back);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(accountui::plainLabel(QStringLiteral("HISTORY"),
                                          AppFonts::sans(10, QFont::ExtraBold, 2),
                                          QStringLiteral("#B45309"), header));
  auto *title = accountui::plainLabel(
      _only ? QStringLiteral("Kept pictures") : QStringLiteral("Every picture"),
      AppFonts::sans(20, QFont::ExtraBold), QStringLiteral("#111827"), header);
  title->setObjectName(QStringLiteral("historyTitle"));
  titles->addWidget(title);
  row->addLayout(titles, 1);
  return header;
}

QWidget *HistoryScreen::_buildChips() {
  auto *chips = new QWidget;
  chips->setObjectName(QStringLiteral("historyFilters"));
  auto *flow = new TileFlowLayout(chips);
  flow->setContentsMargins(0, 0, 0, 0);
  // The group keeps exactly one chip checked, so clicking the chip that is already selected leaves
  // it checked.
  auto *group = new QButtonGroup(chips);
  for (const FilterChip &chip : filterChips()) {
    auto *button = new QPushButton(QString::fromLatin1(chip.label));
    button->setObjectName(QString::fromLatin1(chip.objectName));
    button->setCheckable(true);
    button->setChecked(chip.filter == _filter);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppFonts::sans(13, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #374151; background: white; border: 1px solid #E5E7EB;"
        " border-radius: 14px; padding: 6px 14px; min-height: 16px; }"
        " QPushButton:checked { color: white; background: #111827; border-color: #111827; }"
        " QPushButton:focus { border: 2px solid #FFC107; }"));
    group->addButton(button);
    const HistoryFilter filter = chip.filter;
    connect(button, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
    flow->addWidget(spaced(button, 8));
    _chips.append(button);
  }
  return chips;
}

QWidget *HistoryScreen::_buildBody() {
  _body = new QStackedWidget;
  _body->setObjectName(QStringLiteral("historyBody"));

  auto *spinnerPage = new QWidget;
  auto *spinnerLayout = new QVBoxLayout(spinnerPage);
  auto *spinner = new Spinner(22, 2.5, AppColors::accent(), spinnerPage);
  spinner->setObjectName(QStringLiteral("historySpinner"));
  spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);

  auto *emptyPage = new QWidget;
  emptyPage->setObjectName(QStringLiteral("historyEmpty"));
  auto *emptyLayout = new QVBoxLayout(emptyPage);
  emptyLayout->setSpacing(8);
  emptyLayout->addStretch(1);
  emptyLayout->addWidget(new GlyphView(AccountIcons::history, AppColors::hint(), 48, emptyPage), 0,
                         Qt::AlignHCenter);
  _emptyTitle = accountui::plainLabel(QString(), AppFonts::sans(17, QFont::ExtraBold),
                                      QStringLiteral("#111827"), emptyPage);
  _emptyTitle->setObjectName(QStringLiteral("historyEmptyTitle"));
  _emptyTitle->setAlignment(Qt::AlignCenter);
  _emptyTitle->setWordWrap(true);
  emptyLayout->addWidget(_emptyTitle);
  emptyLayout->addStretch(2);

  _list = new HistoryList;
  connect(_list, &HistoryList::moreWanted, this, [this] { _loadMore(); });
  connect(_list, &HistoryList::currentChanged, this, [this] { _redraw(); });
  connect(_list, &HistoryList::activated, this, [this] { _openCurrent(); });

  // The insertion order must match BodyPage.
  _body->insertWidget(kSpinner, spinnerPage);
  _body->insertWidget(kEmpty, emptyPage);
  _body->insertWidget(kList, _list);
  return _body;
}

QWidget *HistoryScreen::_buildActions() {
  _actions = new QWidget;
  _actions->setObjectName(QStringLiteral("historyActions"));
  auto *flow = new TileFlowLayout(_actions);
  flow->setContentsMargins(0, 0, 0, 0);
  auto *open =
      actionButton(AccountIcons::openInNew, QStringLiteral("Open"), QStringLiteral("historyOpen"));
  connect(open, &QAbstractButton::clicked, this, [this] { _openCurrent(); });
  auto *reveal = actionButton(AccountIcons::folderOpen, QStringLiteral("Show in folder"),
                              QStringLiteral("historyReveal"));
  connect(reveal, &QAbstractButton::clicked, this, [this] { _revealCurrent(); });
  auto *saveKept = actionButton(AccountIcons::download, QStringLiteral("Save a copy"),
                                QStringLiteral("historySaveKept"));
  a11y::describe(saveKept, QStringLiteral("Save a copy"),
                 QStringLiteral("Saves the studio's kept copy into Downloads"));
  connect(saveKept, &QAbstractButton::clicked, this, [this] { _saveKeptCopy(); });
  auto *send = actionButton(AccountIcons::sendToMobile, QStringLiteral("Send to phone"),
                            QStringLiteral("historySend"));
  connect(send, &QAbstractButton::clicked, this, [this] { _sendCurrentToPhone(); });
  for (QWidget *button : {static_cast<QWidget *>(open), static_cast<QWidget *>(reveal),
                          static_cast<QWidget *>(saveKept), static_cast<QWidget *>(send)})
    flow->addWidget(spaced(button, 8));
  _open = open;
  _reveal = reveal;
  _saveKept = saveKept;
  _send = send;
  return _actions;
}

std::optional<HistoryEntry> HistoryScreen::current() const {
  const int index = _list->currentIndex();
  // The index is checked against the list, so callers get nothing rather than a row that is out of
  // range.
  if (index < 0 || index >= _list->entries().size()) return std::nullopt;
  return _list->entries()[index];
}

void HistoryScreen::_redraw() {
  // The chips are re-checked from _filter, which undoes any check state that does not match the
  // current filter.
  for (int i = 0; i < _chips.size(); ++i) _chips[i]->setChecked(filterChips()[i].filter == _filter);
  _emptyTitle->setText(_only || _filter == HistoryFilter::all
                           ? QStringLiteral("No pictures in your history yet")
                           : QStringLiteral("No pictures of this kind yet"));
  const bool empty = _list->entries().isEmpty();
  // The spinner shows only while _loading, which _loadMore clears after the first page. Later
  // pages load while the list stays visible.
  _body->setCurrentIndex(_loading ? kSpinner : empty ? kEmpty : kList);

  // The actions follow the current picture: without a file there is nothing to open, show or
  // send; the kept copy's button is there only when the studio still keeps one.
  const std::optional<HistoryEntry> entry = current();
  _actions->setVisible(!_loading && entry.has_value());
  const bool hasFile = entry && !entry->shownFile().isEmpty();
  for (QAbstractButton *button : {_open, _reveal, _send}) {
    button->setEnabled(hasFile);
    static_cast<FlatActionButton *>(button)->setReacting(hasFile);
  }
  // Hiding the button's spacing frame removes its gap too, so the flow layout leaves no hole.
  _saveKept->parentWidget()->setVisible(entry && entry->hasKeptFile);
}

void HistoryScreen::setFilter(HistoryFilter filter) {
  // With `_only` set the filter never changes. Choosing the same filter only redraws, which
  // restores the chips' check state.
  if (_only || filter == _filter) {
    _redraw();
    return;
  }
  _filter = filter;
  _startOver();
}

void HistoryScreen::_startOver() {
  // Raising the generation makes a read that is still pending drop its result. Clearing _reading
  // lets the new first read start at once.
  ++_generation;
  _reading = false;
  _complete = false;
  _read = 0;
  _loading = true;
  // The list is marked complete before it is emptied, so setEntries cannot emit moreWanted in the
  // middle of the reset. The first page is requested explicitly below.
  _list->setComplete(true);
  _list->setEntries({});
  _redraw();
  _loadMore();
}

QCoro::Task<> HistoryScreen::_loadMore() {
  // Without this guard, repeated moreWanted signals would start overlapping reads, and each of
  // them would append the same page again.
  if (_reading || _complete || !_store) co_return;
  QPointer<HistoryScreen> self(this);
  _reading = true;
  const int generation = _generation;
  QList<HistoryPicture> pictures;
  // With `_only` the store is asked once for everything, so that single read completes the
  // history.
  if (_only) {
    QCoro::Task<QList<HistoryPicture>> reading = _store->picturesWith(*_only);
    pictures = co_await reading;
  } else {
    QCoro::Task<QList<HistoryPicture>> reading = _store->pictures(_filter, _read, _pageSize);
    pictures = co_await reading;
  }
  // Each await is followed by a check: the screen may have been destroyed, or _startOver may have
  // begun another read.
  if (!self || generation != _generation) co_return;
  // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice.
  const auto job = [pictures] { return entriesOf(pictures); };
  QFuture<QList<HistoryEntry>> looking = QtConcurrent::run(workPool(), job);
  const QList<HistoryEntry> entries = co_await looking;
  if (!self || generation != _generation) co_return;
  _reading = false;
  // The offset of the next page moves past the rows just read. With a page size of 50, a page of
  // 50 leaves more to read; a page of 37 marks the end.
  _read += int(pictures.size());
  _complete = _only.has_value() || pictures.size() < _pageSize;
  _loading = false;
  _list->appendEntries(entries);
  _redraw();
  // The list may ask for the next page at once (a tall window): the state is settled by then.
  _list->setComplete(_complete);
}

QCoro::Task<> HistoryScreen::_openCurrent() {
  // The entry is copied before the await, so the file that gets opened does not change when the
  // list changes meanwhile.
  const std::optional<HistoryEntry> entry = current();
  if (!entry || entry->shownFile().isEmpty()) co_return;
  QPointer<HistoryScreen> self(this);
  const bool opened = co_await ShareActions::open(entry->shownFile());
  // The notice is shown only if the screen still exists after the await.
  if (self && !opened) _showNotice(QStringLiteral("Could not open the picture"));
}

QCoro::Task<> HistoryScreen::_revealCurrent() {
  const std::optional<HistoryEntry> entry = current();
  if (!entry || entry->shownFile().isEmpty()) co_return;
  QPointer<HistoryScreen> self(this);
  const bool shown = co_await Platform::folderOpener().revealFile(entry->shownFile());
  if (self && !shown) _showNotice(QStringLiteral("Could not show the picture's folder"));
}

QCoro::Task<> HistoryScreen::_saveKeptCopy() {
  const std::optional<HistoryEntry> entry = current();
  if (!entry || !entry->hasKeptFile) co_return;
  QPointer<HistoryScreen> self(this);
  // The saver is created once on first use and owned by the screen. Its saved signal reports
  // through the same notice.
  if (!_saver) {
    _saver = new DownloadSaver({}, {}, this);
    connect(_saver, &DownloadSaver::saved, this, &HistoryScreen::_showNotice);
  }
  // Under the name it last had on disk; the kept copy itself is named by its SHA-1.
  const KeptPicture kept{entry->picture.keptPath, entry->picture.sha1,
                         QFileInfo(entry->picture.lastPath).fileName(), entry->picture.type};
  QCoro::Task<int> saving = PictureKeeper::saveAll({kept}, *_saver);
  const int saved = co_await saving;
  // saveAll returns how many pictures it saved; 0 means the kept copy could not be saved.
  if (self && saved == 0) _showNotice(QStringLiteral("The kept copy is no longer there"));
}

void HistoryScreen::_sendCurrentToPhone() {
  const std::optional<HistoryEntry> entry = current();
  if (!entry || entry->shownFile().isEmpty()) return;
  // The request carries a list holding one path, and the screen does not wait for the result.
  emit sendToPhoneRequested({entry->shownFile()});
}

void HistoryScreen::_showNotice(const QString &text) { FloatingNotice::show(this, text); }

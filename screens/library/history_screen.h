#pragma once

#include "screens/library/history_list.h"
#include "services/history_store.h"
#include "ui/screen.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class DownloadSaver;
class QAbstractButton;
class QLabel;
class QStackedWidget;

// Every picture the history knows, newest first, with what happened to it: made in the studio,
// saved, saved from the web app, sent to the phone, received from it, deleted from the library.
// Chips pick the pictures of one kind; the buttons below act on the current picture (open it,
// show it in its folder, save the studio's kept copy into Downloads, send it to the phone).
// Opened with a set of SHA-1s, it shows only those pictures (the studio's kept pictures) and
// offers no chips.
//
// The store is read a page at a time as the list nears the end of what it has, on the store's
// own thread; whether each picture's files are still there is looked up on a worker.
class HistoryScreen : public Screen {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 200;

  explicit HistoryScreen(HistoryStore &store, std::optional<QList<QByteArray>> only = std::nullopt,
                         int pageSize = kPageSize, QWidget *parent = nullptr);
  ~HistoryScreen() override;

  // ---- state ----
  bool isLoading() const { return _loading; }
  // Every page has been read.
  bool isComplete() const { return _complete; }
  HistoryFilter filter() const { return _filter; }
  const QList<HistoryEntry> &entries() const { return _list->entries(); }
  // The picture the actions apply to; none while the list is empty.
  std::optional<HistoryEntry> current() const;
  HistoryList *list() const { return _list; }

  // ---- actions ----
  void setFilter(HistoryFilter filter);
  // Opens the current picture's file in the system's viewer.
  QCoro::Task<> _openCurrent();
  // Shows the current picture's file in the file manager.
  QCoro::Task<> _revealCurrent();
  // Saves a copy of the current picture's kept copy into the Downloads folder.
  QCoro::Task<> _saveKeptCopy();
  void _sendCurrentToPhone();

 signals:
  // The user wants these files on the phone; the app flow decides how.
  void sendToPhoneRequested(const QStringList &paths);

 private:
  QWidget *_buildHeader();
  QWidget *_buildChips();
  QWidget *_buildBody();
  QWidget *_buildActions();
  // Reads the next page (the whole set of SHA-1s at once), unless one is being read.
  QCoro::Task<> _loadMore();
  void _startOver();
  void _redraw();
  void _showNotice(const QString &text);

  QPointer<HistoryStore> _store;
  std::optional<QList<QByteArray>> _only;
  int _pageSize;
  HistoryFilter _filter = HistoryFilter::all;
  bool _loading = true;
  bool _reading = false;
  bool _complete = false;
  int _read = 0;  // pictures of the store read so far
  int _generation = 0;
  DownloadSaver *_saver = nullptr;  // made on the first save

  QList<QAbstractButton *> _chips;
  QStackedWidget *_body = nullptr;
  QLabel *_emptyTitle = nullptr;
  HistoryList *_list = nullptr;
  QWidget *_actions = nullptr;
  QAbstractButton *_open = nullptr;
  QAbstractButton *_reveal = nullptr;
  QAbstractButton *_saveKept = nullptr;
  QAbstractButton *_send = nullptr;
};

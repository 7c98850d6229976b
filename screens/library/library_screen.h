#pragma once

#include "ui/screen.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class AppBottomNav;
class LibraryGrid;
class QLabel;
class QStackedWidget;
class SquareIconButton;

// The pictures saved into the "Vexal" folder of the user's documents, newest first, in a grid.
// A long press starts selecting; the selection can be shared or deleted. A tap outside selection
// opens the full-screen preview. The folder is read when the screen opens, on refresh and after a
// deletion; it is not watched. With a picture history in the application, its header also offers
// the history.
class LibraryScreen : public Screen {
  Q_OBJECT
 public:
  explicit LibraryScreen(QWidget *parent = nullptr);

  int noticeBottomInset() const override;

  // ---- state ----
  bool isLoading() const { return _loading; }
  std::optional<QString> error() const { return _error; }
  QStringList files() const { return _files; }
  std::optional<QString> dir() const { return _dir; }
  QSet<QString> selected() const { return _selected; }
  bool inSelectionMode() const { return !_selected.isEmpty(); }

  // ---- actions ----
  QCoro::Task<> _load();
  void _toggleSelect(const QString &path);
  void _clearSelection();
  void _openPreview(int index);
  QCoro::Task<> _shareSelected();
  QCoro::Task<> _deleteSelected();

 signals:
  // The picture history, offered while the application keeps one.
  void historyRequested();

 private:
  static QCoro::Task<> _deleteFromPreview(QPointer<LibraryScreen> self, QString path);
  QWidget *_buildHeader();
  QWidget *_buildBody();
  void _redraw();

  bool _loading = true;
  std::optional<QString> _error;
  QStringList _files;
  std::optional<QString> _dir;
  QSet<QString> _selected;
  int _loadGeneration = 0;

  SquareIconButton *_leading = nullptr;
  QLabel *_title = nullptr;
  QWidget *_history = nullptr;
  QWidget *_refresh = nullptr;
  QWidget *_share = nullptr;
  QWidget *_delete = nullptr;
  QWidget *_chip = nullptr;
  QStackedWidget *_body = nullptr;
  QLabel *_errorText = nullptr;
  LibraryGrid *_grid = nullptr;
  AppBottomNav *_bottomNav = nullptr;
};

#pragma once

#include "ui/screen.h"

#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

class PreviewPager;
class QLabel;

// The library's full-screen preview on black: a close button, the position ("2 / 7"), share and
// delete above a pager of the pictures. It works on the list it was opened with; after a deletion
// it closes rather than updating itself.
class LibraryPreview : public Screen {
  Q_OBJECT
 public:
  using DeleteCallback = std::function<QCoro::Task<>(QString path)>;

  LibraryPreview(const QStringList &files, int initialIndex, DeleteCallback onDelete,
                 QWidget *parent = nullptr);

  int index() const;
  QString positionText() const;
  PreviewPager *pager() const { return _pager; }

  QCoro::Task<> _shareCurrent();
  QCoro::Task<> _deleteCurrent();

 private:
  QStringList _files;
  DeleteCallback _onDelete;
  PreviewPager *_pager = nullptr;
  QLabel *_position = nullptr;
};

/*
 * A full-screen black preview of a list of files. A top bar holds close, an "n / total" position
 * label, share and delete, above a PreviewPager built on the same list. The pager's index decides
 * which file is current; the label is refreshed from it on each indexChanged. Share and delete act
 * on the file at that index. Delete asks first, passes the path to the caller's callback, then
 * closes the screen.
 */
#include "screens/library/library_preview.h"

#include "platform/file_names.h"
#include "platform/platform.h"
#include "platform/share.h"
#include "screens/library/preview_pager.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/confirm_dialog.h"
#include "screens/widgets/square_icon_button.h"
#include "ui/app_fonts.h"
#include "ui/file_drag.h"
#include "ui/screen_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

LibraryPreview::LibraryPreview(const QStringList &files, int initialIndex, DeleteCallback onDelete,
                               QWidget *parent)
    : Screen(parent), _files(files), _onDelete(std::move(onDelete)) {
  setObjectName(QStringLiteral("libraryPreview"));
  accountui::fillBackground(this, Qt::black);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *top = new QHBoxLayout;
  top->setContentsMargins(14, 12, 14, 12);
  top->setSpacing(10);
  auto *close = new SquareIconButton(AccountIcons::close, QStringLiteral("Close"),
                                     SquareIconButton::Style::dark, this);
  close->setObjectName(QStringLiteral("previewClose"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    // Pops only while this screen is on top, so a late click cannot pop another screen pushed over
    // it.
    if (ScreenStack *s = stack(); s && s->top() == this) s->pop();
  });
  top->addWidget(close);
  top->addStretch(1);
  _position = new QLabel(this);
  _position->setObjectName(QStringLiteral("previewPosition"));
  _position->setFont(AppFonts::sans(15, QFont::Bold));
  _position->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  top->addWidget(_position);
  top->addStretch(1);
  auto *share = new SquareIconButton(AccountIcons::share, QStringLiteral("Share"),
                                     SquareIconButton::Style::dark, this);
  share->setObjectName(QStringLiteral("previewShare"));
  connect(share, &QAbstractButton::clicked, this, [this] { _shareCurrent(); });
  top->addWidget(share);
  auto *remove = new SquareIconButton(AccountIcons::deleteOutline, QStringLiteral("Delete"),
                                      SquareIconButton::Style::dark, this);
  remove->setObjectName(QStringLiteral("previewDelete"));
  connect(remove, &QAbstractButton::clicked, this, [this] { _deleteCurrent(); });
  top->addWidget(remove);
  layout->addLayout(top);

  _pager = new PreviewPager(_files, initialIndex, this);
  layout->addWidget(_pager, 1);
  connect(_pager, &PreviewPager::dragStarted, this,
          [this](const QString &file, const QImage &look) { startFileDrag(_pager, {file}, look); });
  connect(_pager, &PreviewPager::indexChanged, this,
          [this] { _position->setText(positionText()); });
  _position->setText(positionText());
  _pager->setFocus();
}

int LibraryPreview::index() const { return _pager->index(); }

QString LibraryPreview::positionText() const {
  // E.g. pager index 2 of 5 files gives "3 / 5".
  return QString::number(index() + 1) + QStringLiteral(" / ") + QString::number(_files.size());
}

QCoro::Task<> LibraryPreview::_shareCurrent() {
  if (_files.isEmpty()) co_return;
  // QList::value gives an empty string rather than failing when the index is out of range.
  const QString path = _files.value(index());
  ShareRequest request;
  request.subject = QStringLiteral("VEXAL image");
  request.files.append({path, mimeFromName(path)});
  co_await Platform::share().share(request);
}

QCoro::Task<> LibraryPreview::_deleteCurrent() {
  if (_files.isEmpty()) co_return;
  // Becomes null if the screen is destroyed while the dialog or the callback is awaited.
  QPointer<LibraryPreview> self(this);
  const QString path = _files.value(index());
  ConfirmDialog::Options question;
  question.title = QStringLiteral("Delete image?");
  question.text = QStringLiteral("This permanently removes the file from your Vexal folder.");
  question.confirmLabel = QStringLiteral("Delete");
  const bool yes = co_await ConfirmDialog::ask(this, question);
  if (!self || !yes) co_return;
  // The callback lives in this screen; keep a copy, the screen may go while it runs.
  const DeleteCallback onDelete = _onDelete;
  if (onDelete) co_await onDelete(path);
  // Checked again because the callback's await can outlast the screen.
  if (!self) co_return;
  // After a deletion the screen is closed instead of showing another file, and _files is left
  // unchanged.
  if (ScreenStack *s = stack(); s && s->top() == this) s->pop();
}

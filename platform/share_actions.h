#pragma once

#include "platform/share.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

class QMimeData;

// The ways the desktop share sheet offers: copy to the clipboard, open with the default
// application, and e-mail through the desktop's mail handler.
class ShareActions {
 public:
  // Files as file-manager copies (a paste in a file manager makes copies; text/uri-list for the
  // rest) and, for one picture, the picture itself; with no files, the text.
  static QMimeData *clipboardData(const QList<ShareFile> &files, const QString &text);
  static bool copyToClipboard(const QList<ShareFile> &files, const QString &text);

  // Whether a file may be handed to its default application: only kinds that open to be looked
  // at, both by the name's extension and by the content. A shared file comes from a page, and a
  // launcher entry, a script or a program would run rather than open.
  static bool canOpen(const QString &path);
  // Through xdg-open where the desktop has it (Linux, the BSDs), the system's own handler
  // elsewhere.
  static QCoro::Task<bool> open(QString path);

  // xdg-email's arguments: subject, body and each file as an attachment.
  static QStringList emailArguments(const QString &subject, const QString &text,
                                    const QList<ShareFile> &files);
  static QCoro::Task<bool> email(QString subject, QString text, QList<ShareFile> files);
};

#pragma once

#include <QStringList>

class QImage;
class QWidget;

// Drags `files` out of the window to another program (a file manager, a mail or a chat window):
// their file URLs, and the picture itself when there is one picture. Always a copy: the studio
// keeps its files. `look` (a picture already decoded, or null) is shown small under the pointer.
// Returns once the drop is made or abandoned (the system's drag runs until then).
void startFileDrag(QWidget *source, const QStringList &files, const QImage &look);

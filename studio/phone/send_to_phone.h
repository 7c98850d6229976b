#pragma once

#include "studio/phone/shared_file.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;
class StudioController;

// Prepares and shows the send-to-phone dialog for the studio: collects the page's images and the
// images saved this run, then opens the dialog modally over `context`. Completes when the dialog
// is closed, or at once when it cannot open (already preparing, no relay token).
QCoro::Task<> openSendToPhone(QWidget *context, StudioController *controller);

// Where files received from the phone are written: <Downloads>/VEXAL Studio, else
// <Documents>/VEXAL Studio. Not created here.
QCoro::Task<QString> phoneReceiveFolder();

// The page's images (collected for the controller's window) followed by the images saved this
// run, as records; nothing when the controller goes away meanwhile.
QCoro::Task<QList<SharedFile>> gatherStudioFiles(QPointer<StudioController> controller);

#pragma once

#include "studio/phone/shared_file.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class SendToPhoneFeed;

// Prepares and shows the send-to-phone dialog for the studio: collects the page's images and the
// images saved this run from `feed`, then opens the dialog modally over `context`. Completes when
// the dialog is closed, or at once when it cannot open (already preparing, no relay token).
QCoro::Task<> openSendToPhone(QWidget *context, SendToPhoneFeed *feed);

// The service token the relay asks for; none while signed out.
using RelayTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

// The same dialog over `context` for the files at `paths`, outside the studio (the picture
// history): nothing to refresh from, the relay token read from `token`. Completes when the dialog
// is closed, or at once without a token.
QCoro::Task<> openSendToPhoneWith(QWidget *context, QStringList paths, RelayTokenSource token);

// Where files received from the phone are written: <Downloads>/VEXAL Studio, else
// <Documents>/VEXAL Studio. Not created here.
QCoro::Task<QString> phoneReceiveFolder();

// The page's images followed by the images saved this run, as records; nothing when the feed goes
// away meanwhile.
QCoro::Task<QList<SharedFile>> gatherStudioFiles(QPointer<SendToPhoneFeed> feed);

#include "studio/phone/send_to_phone.h"

// Interface agreed between the sidebar button and the dialog; the dialog itself lands separately.
QCoro::Task<> openSendToPhone(QWidget *, StudioController *) { co_return; }

QCoro::Task<QString> phoneReceiveFolder() { co_return QString(); }

#include "platform/console.h"

#include <QDebug>

namespace console {

void line(const QString &text) { qInfo().noquote() << text; }

}  // namespace console

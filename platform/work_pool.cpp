/*
 * One pool for the whole process, waited for when the application object is destroyed.
 */
#include "platform/work_pool.h"

#include <QCoreApplication>

QThreadPool *workPool() {
  static QThreadPool pool;
  static const bool waitedForAtExit = [] {
    qAddPostRoutine([] { pool.waitForDone(); });
    return true;
  }();
  Q_UNUSED(waitedForAtExit);
  return &pool;
}

#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// What /proc tells of processes on Linux: the processes below one, their memory and command line.

// Every process below `root` (its children, theirs, and so on), without `root` itself.
QList<qint64> descendantsOf(qint64 root);

// A process's resident memory (VmRSS), the part of it that no file or shared memory backs
// (RssAnon: what the process allocated), and its proportional share of it (Pss), in KiB; 0 when
// the process is gone.
qint64 residentKb(qint64 pid);
qint64 residentAnonymousKb(qint64 pid);
qint64 proportionalKb(qint64 pid);

// `pid`'s program arguments; empty when the process is gone.
QStringList commandLineOf(qint64 pid);

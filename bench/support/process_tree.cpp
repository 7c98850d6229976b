/*
 * Reads Linux /proc to find a process's descendants, its memory figures and its arguments.
 * descendantsOf builds a parent-to-children map from every /proc/<pid>/stat and walks it from the
 * root. The memory readers share kbField, which gives 0 when the file or the key is missing.
 */
#include "process_tree.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

// The number after `key` in a "Key:   1234 kB" file such as status or smaps_rollup.
qint64 kbField(const QString &path, const QByteArray &key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : file.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
  return 0;
}

}  // namespace

QList<qint64> descendantsOf(qint64 root) {
  QMultiHash<qint64, qint64> childrenOf;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    // Non-numeric entries such as "self" are not processes.
    if (!ok) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that exits after the listing is skipped.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces; the parent is the second field after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // fields[0] is the state, so fields[1] is the parent pid.
    if (fields.size() > 1) childrenOf.insert(fields[1].toLongLong(), pid);
  }
  QList<qint64> tree{root};
  // The list grows while it is walked, so each child found is expanded in turn: 10 → 11 → 12 gives
  // [10, 11, 12], then [11, 12] once the root is dropped.
  for (qsizetype i = 0; i < tree.size(); ++i) tree.append(childrenOf.values(tree[i]));
  tree.removeFirst();
  return tree;
}

qint64 residentKb(qint64 pid) {
  return kbField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
}

qint64 residentAnonymousKb(qint64 pid) {
  return kbField(QStringLiteral("/proc/%1/status").arg(pid), "RssAnon:");
}

qint64 proportionalKb(qint64 pid) {
  return kbField(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
}

QStringList commandLineOf(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList args;
  // The file separates arguments with NUL and ends with one; empty pieces, empty arguments
  // included, are dropped.
  for (const QByteArray &arg : file.readAll().split('\0'))
    if (!arg.isEmpty()) args << QString::fromLocal8Bit(arg);
  return args;
}

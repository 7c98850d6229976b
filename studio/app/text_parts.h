#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Long texts a page sends in parts: a data address of megabytes would hold the UI thread while
// one message of it is read, so the page cuts it into parts and sends them in order, each with
// its place `at` in the whole of `total` characters, then names the whole as "vexal-parts:<key>".
// A text whose parts do not add up, or that would pass the caps, is dropped whole.
class TextParts {
 public:
  // What the booked characters count: every text begun since the last clear() (one gathering's
  // worth), or only the texts still held (a stream that takes its texts as they come).
  enum class Budget { sinceClear, held };

  TextParts(qint64 maxTextChars, qint64 maxBookedChars, Budget budget)
      : _maxTextChars(maxTextChars), _maxBookedChars(maxBookedChars), _budget(budget) {}

  void add(qint64 key, qint64 at, qint64 total, const QString &data);
  // The whole text of `key`, taken out; none when no part came, or they do not make it whole.
  std::optional<QString> take(qint64 key);
  void clear();

  // Whether `text` is a "vexal-parts:" name, and the key it gives (none when it gives no number).
  static bool isPartsName(const QString &text);
  static std::optional<qint64> keyNamedBy(const QString &text);

 private:
  struct Joined {
    QString text;
    qint64 total = 0;
    bool broken = false;
  };

  qint64 _maxTextChars;
  qint64 _maxBookedChars;
  Budget _budget;
  QHash<qint64, Joined> _texts;
  qint64 _booked = 0;
};

/*
 * Rebuilds texts that arrive in parts under a numeric key. A text's whole length is booked against
 * the budget when its first part comes. add checks each part's place and total and marks the text
 * broken on any mismatch. take hands out only a whole text.
 */
#include "studio/app/text_parts.h"

namespace {

const QString kPartsScheme = QStringLiteral("vexal-parts:");

}  // namespace

void TextParts::add(qint64 key, qint64 at, qint64 total, const QString &data) {
  Joined &joined = _texts[key];
  if (joined.broken) return;
  // The first part books the whole text against the cap.
  const bool first = at == 0 && joined.total == 0;
  const bool fits = first
                        ? total > 0 && total <= _maxTextChars && _booked + total <= _maxBookedChars
                        : total == joined.total && at == joined.text.size();
  if (!fits || at + data.size() > total) {
    // Out of order, over a cap or not adding up: the whole text goes.
    _booked -= joined.total;
    joined = Joined{{}, 0, true};
    return;
  }
  if (first) {
    joined.total = total;
    joined.text.reserve(total);
    _booked += total;
  }
  joined.text.append(data);
}

std::optional<QString> TextParts::take(qint64 key) {
  const auto joined = _texts.find(key);
  if (joined == _texts.end()) return std::nullopt;
  const bool whole = !joined->broken && joined->text.size() == joined->total;
  QString text = std::move(joined->text);
  // Under sinceClear the booking stays until clear, so the cap covers every text of one gathering.
  if (_budget == Budget::held) _booked -= joined->total;
  _texts.erase(joined);
  if (!whole) return std::nullopt;
  return text;
}

void TextParts::clear() {
  _texts.clear();
  _booked = 0;
}

bool TextParts::isPartsName(const QString &text) { return text.startsWith(kPartsScheme); }

std::optional<qint64> TextParts::keyNamedBy(const QString &text) {
  if (!isPartsName(text)) return std::nullopt;
  bool ok = false;
  const qint64 key = QStringView(text).mid(kPartsScheme.size()).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return key;
}

/*
 * Turns one text message from a studio page into a StudioMessage by walking a fixed table of rows
 * from top to bottom. Each row pairs a sender and a tag with the way the tag is matched (whole
 * text, prefix, or the `type` of a JSON object), the sites allowed to send it, and a function that
 * fills the message from its argument. readStudioMessage parses the text as JSON once and returns
 * the first row that matches. That row's function may leave the kind `dropped` when the argument
 * has the wrong shape, and the message still counts as taken. No row names the popup sender, so a
 * popup's messages always read as none.
 */
#include "studio/web/studio_message_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

using Kind = StudioMessage::Kind;
using Sites = StudioMessageSites;

// How a row's tag is matched.
enum class Form {
  whole,   // the message is the tag
  prefix,  // the message starts with the tag; the rest is the row's argument
  json,    // the message is a JSON object whose `type` is the tag; the object is the argument
};

using Text = const QString &;
using Object = const QJsonObject &;

// One entry of the table; the first row whose sender and tag match takes the message, so a row
// placed later never sees text an earlier row already took.
struct Row {
  StudioSender sender;
  QLatin1StringView tag;
  Form form;
  Sites sites;
  // Fills the message from the row's argument; leaves it `dropped` when the argument is unfit.
  void (*take)(StudioMessage &m, Text rest, Object object);
};

// A whole number a page may count with: not negative, exact in a double.
bool isCount(const QJsonValue &v) {
  // A missing field is undefined, and strings, booleans and null are not doubles, so all of these
  // fail here.
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // 9007199254740991 is 2^53 − 1. The range test runs before the cast, so the cast only sees
  // values that fit in qint64. NaN fails every comparison. Example: 2.5 casts to 2, 2.0 ≠ 2.5,
  // rejected; 3.0 passes; -1 fails.
  return d >= 0 && d <= 9007199254740991.0 && d == double(qint64(d));
}

// A part of a long address: which picture, where it starts, the whole's length and the text.
void takePart(StudioMessage &m, const QJsonObject &o, Kind kind) {
  const QJsonValue image = o.value(QStringLiteral("image"));
  const QJsonValue at = o.value(QStringLiteral("at"));
  const QJsonValue total = o.value(QStringLiteral("total"));
  const QJsonValue data = o.value(QStringLiteral("data"));
  // The return comes before any field is written, so an unfit part leaves the message wholly
  // `dropped` and never half filled.
  if (!isCount(image) || !isCount(at) || !isCount(total) || !data.isString()) return;
  m.kind = kind;
  m.image = qint64(image.toDouble());
  m.at = qint64(at.toDouble());
  m.total = qint64(total.toDouble());
  m.text = data.toString();
}

// Only the last row serves the panel, and it reads nothing but key names; JSON texts begin with
// '{', so they can never match a "vexal-" prefix row.
const std::array rows = {
    Row{StudioSender::main, QLatin1StringView("vexal-key:"), Form::prefix, Sites::studioSites,
        [](StudioMessage &m, Text name, Object) {
          m.kind = Kind::keyPressed;
          m.text = name;
        }},
    Row{StudioSender::main, QLatin1StringView("vexal-dpr:"), Form::prefix, Sites::studioSites,
        [](StudioMessage &m, Text number, Object) {
          // "vexal-dpr:2" leaves "2" and gives a ratio of 2.0; text after the tag that is not a
          // number fails and leaves the message dropped.
          bool ok = false;
          const double value = number.toDouble(&ok);
          if (!ok) return;
          m.kind = Kind::pixelRatio;
          m.ratio = value;
        }},
    Row{StudioSender::main, QLatin1StringView("vexal-ready"), Form::whole, Sites::studioPage,
        [](StudioMessage &m, Text, Object) { m.kind = Kind::ready; }},
    Row{StudioSender::main, QLatin1StringView("vexal-signin:"), Form::prefix, Sites::studioPage,
        [](StudioMessage &m, Text url, Object) {
          m.kind = Kind::signIn;
          m.text = url;
        }},
    Row{StudioSender::main, QLatin1StringView("vexal-sidebar-click"), Form::whole,
        Sites::studioPage, [](StudioMessage &m, Text, Object) { m.kind = Kind::sidebarClick; }},
    Row{StudioSender::main, QLatin1StringView("vexal-images"), Form::json, Sites::studioPage,
        [](StudioMessage &m, Text, Object o) {
          // Anything but an array is refused; the array's elements become QVariants through
          // toVariantList.
          const QJsonValue items = o.value(QStringLiteral("items"));
          if (!items.isArray()) return;
          m.kind = Kind::images;
          m.items = items.toArray().toVariantList();
        }},
    Row{StudioSender::main, QLatin1StringView("vexal-image-part"), Form::json, Sites::studioPage,
        [](StudioMessage &m, Text, Object o) { takePart(m, o, Kind::imagePart); }},
    Row{StudioSender::main, QLatin1StringView("vexal-made"), Form::json, Sites::studioPage,
        [](StudioMessage &m, Text, Object o) {
          const QJsonValue src = o.value(QStringLiteral("src"));
          // An empty address is refused just like a missing one.
          if (!src.isString() || src.toString().isEmpty()) return;
          const QJsonValue name = o.value(QStringLiteral("name"));
          m.kind = Kind::made;
          m.text = src.toString();
          // A missing or non-string name gives an empty name, while a download falls back to
          // "download".
          m.name = name.isString() ? name.toString() : QString();
        }},
    Row{StudioSender::main, QLatin1StringView("vexal-made-part"), Form::json, Sites::studioPage,
        [](StudioMessage &m, Text, Object o) { takePart(m, o, Kind::madePart); }},
    Row{StudioSender::main, QLatin1StringView("vexal-source"), Form::json, Sites::studioPage,
        [](StudioMessage &m, Text, Object o) {
          const QJsonValue html = o.value(QStringLiteral("html"));
          if (!html.isString()) return;
          m.kind = Kind::source;
          m.text = html.toString();
        }},
    Row{StudioSender::main, QLatin1StringView("vexal-download"), Form::json, Sites::studioPage,
        [](StudioMessage &m, Text, Object o) {
          const QJsonValue data = o.value(QStringLiteral("data"));
          // The prefix test is case-sensitive, so only data URLs written with a lower-case "data:"
          // are accepted.
          if (!data.isString() || !data.toString().startsWith(QStringLiteral("data:"))) return;
          const QJsonValue name = o.value(QStringLiteral("name"));
          m.kind = Kind::download;
          m.text = data.toString();
          m.name = name.isString() ? name.toString() : QStringLiteral("download");
        }},
    Row{StudioSender::panel, QLatin1StringView("vexal-key:"), Form::prefix, Sites::anySite,
        [](StudioMessage &m, Text name, Object) {
          m.kind = Kind::keyPressed;
          m.text = name;
        }},
};

// A JSON message's object; none for text that does not decode to an object.
std::optional<QJsonObject> jsonObject(const QString &text) {
  // Only text whose very first character is '{' is parsed, so plain tags skip the parser, and JSON
  // with leading whitespace is never read as an object.
  if (!text.startsWith(u'{')) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  // Malformed JSON and valid JSON that is an array or a scalar both give none.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

std::optional<StudioMessage> readStudioMessage(StudioSender sender, const QString &text) {
  const std::optional<QJsonObject> object = jsonObject(text);
  // A missing or non-string `type` gives an empty string, which matches no JSON row's tag.
  const QString type = object ? object->value(QStringLiteral("type")).toString() : QString();
  for (const Row &row : rows) {
    if (row.sender != sender) continue;
    // Example: "vexal-key:Escape" from main skips the whole and JSON rows and matches the first
    // prefix row, whose argument is "Escape".
    const bool matches = row.form == Form::whole    ? text == row.tag
                         : row.form == Form::prefix ? text.startsWith(row.tag)
                                                    : object && type == row.tag;
    if (!matches) continue;
    StudioMessage m;
    m.sites = row.sites;
    // Prefix rows get the text after the tag; every other row gets an empty string. A text that is
    // not a JSON object passes an empty object.
    row.take(m, row.form == Form::prefix ? text.mid(row.tag.size()) : QString(),
             object.value_or(QJsonObject()));
    // Returned even when the row's function left it `dropped`.
    return m;
  }
  // No row took the text, which is always the case for the popup sender.
  return std::nullopt;
}

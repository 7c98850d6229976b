#include "studio/web/studio_messages.h"

#include "platform/web/browser_page.h"
#include "studio/config/studio_hosts.h"
#include "studio/web/studio_urls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <array>
#include <optional>

namespace {

using Sender = StudioMessages::Sender;

// Who may send a row's message.
enum class From {
  studioSites,  // the studio page's and Google's account sites
  studioPage,   // the studio page itself (a URL on the Gemini web app)
  anySite,      // whatever the panel shows
};

bool sentFrom(From from, const QUrl &url) {
  switch (from) {
    case From::anySite:
      return true;
    case From::studioPage:
      return isGeminiUrl(url.isEmpty() ? std::nullopt : std::optional(url.toString()));
    case From::studioSites:
      return StudioMessages::acceptedOrigins(Sender::main)
          .contains(web::BrowserPage::originOf(url));
  }
  return false;
}

// How a row's tag is matched.
enum class Form {
  whole,   // the message is the tag
  prefix,  // the message starts with the tag; the rest is the row's argument
  json,    // the message is a JSON object whose `type` is the tag; the object is the argument
};

struct Row {
  Sender sender;
  QLatin1StringView tag;
  Form form;
  From from;
  void (*take)(StudioMessages &reader, const QString &rest, const QJsonObject &object);
};

// A whole number a page may count with: not negative, exact in a double.
bool isCount(const QJsonValue &v) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  return d >= 0 && d <= 9007199254740991.0 && d == double(qint64(d));
}

using Text = const QString &;
using Object = const QJsonObject &;

const std::array rows = {
    Row{Sender::main, QLatin1StringView("vexal-key:"), Form::prefix, From::studioSites,
        [](StudioMessages &r, Text name, Object) { emit r.keyPressed(name); }},
    Row{Sender::main, QLatin1StringView("vexal-dpr:"), Form::prefix, From::studioSites,
        [](StudioMessages &r, Text number, Object) {
          bool ok = false;
          const double value = number.toDouble(&ok);
          if (ok) emit r.pixelRatioReported(value);
        }},
    Row{Sender::main, QLatin1StringView("vexal-ready"), Form::whole, From::studioPage,
        [](StudioMessages &r, Text, Object) { emit r.readyReported(); }},
    Row{Sender::main, QLatin1StringView("vexal-signin:"), Form::prefix, From::studioPage,
        [](StudioMessages &r, Text url, Object) { emit r.signInRequested(url); }},
    Row{Sender::main, QLatin1StringView("vexal-sidebar-click"), Form::whole, From::studioPage,
        [](StudioMessages &r, Text, Object) { emit r.sidebarClicked(); }},
    Row{Sender::main, QLatin1StringView("vexal-images"), Form::json, From::studioPage,
        [](StudioMessages &r, Text, Object o) {
          const QJsonValue items = o.value(QStringLiteral("items"));
          if (items.isArray()) emit r.imagesFound(items.toArray().toVariantList());
        }},
    Row{Sender::main, QLatin1StringView("vexal-image-part"), Form::json, From::studioPage,
        [](StudioMessages &r, Text, Object o) {
          const QJsonValue image = o.value(QStringLiteral("image"));
          const QJsonValue at = o.value(QStringLiteral("at"));
          const QJsonValue total = o.value(QStringLiteral("total"));
          const QJsonValue data = o.value(QStringLiteral("data"));
          if (!isCount(image) || !isCount(at) || !isCount(total) || !data.isString()) return;
          emit r.imagePartFound(qint64(image.toDouble()), qint64(at.toDouble()), qint64(total.toDouble()),
                                data.toString());
        }},
    Row{Sender::main, QLatin1StringView("vexal-source"), Form::json, From::studioPage,
        [](StudioMessages &r, Text, Object o) {
          const QJsonValue html = o.value(QStringLiteral("html"));
          if (html.isString()) emit r.sourceDumped(html.toString());
        }},
    Row{Sender::main, QLatin1StringView("vexal-download"), Form::json, From::studioPage,
        [](StudioMessages &r, Text, Object o) {
          const QJsonValue data = o.value(QStringLiteral("data"));
          if (!data.isString() || !data.toString().startsWith(QStringLiteral("data:"))) return;
          const QJsonValue name = o.value(QStringLiteral("name"));
          emit r.downloadOffered(data.toString(),
                                 name.isString() ? name.toString() : QStringLiteral("download"));
        }},
    Row{Sender::panel, QLatin1StringView("vexal-key:"), Form::prefix, From::anySite,
        [](StudioMessages &r, Text name, Object) { emit r.keyPressed(name); }},
};

// A JSON message's object; none for text that does not decode to an object.
std::optional<QJsonObject> jsonObject(const QString &text) {
  if (!text.startsWith(u'{')) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

StudioMessages::StudioMessages(Sender sender, QObject *parent) : QObject(parent), _sender(sender) {}

QStringList StudioMessages::acceptedOrigins(Sender sender) {
  if (sender == Sender::panel) return {QStringLiteral("*")};
  if (sender == Sender::popup) return {};
  const StudioHosts &h = StudioHosts::current();
  return {h.geminiOrigin, h.googleAccountsOrigin, h.googleMyAccountOrigin, h.youtubeAccountsOrigin};
}

std::function<QVariant(const QVariantList &)> StudioMessages::handler(std::function<QUrl()> from) {
  return
      [reader = QPointer<StudioMessages>(this), from = std::move(from)](const QVariantList &args) {
        if (reader && !args.isEmpty() && args.first().typeId() == QMetaType::QString)
          reader->receive(args.first().toString(), from());
        return QVariant();
      };
}

bool StudioMessages::receive(const QString &text, const QUrl &from) {
  const std::optional<QJsonObject> object = jsonObject(text);
  const QString type = object ? object->value(QStringLiteral("type")).toString() : QString();
  for (const Row &row : rows) {
    if (row.sender != _sender) continue;
    const bool matches = row.form == Form::whole    ? text == row.tag
                         : row.form == Form::prefix ? text.startsWith(row.tag)
                                                    : object && type == row.tag;
    if (!matches) continue;
    if (!sentFrom(row.from, from)) return false;
    row.take(*this, row.form == Form::prefix ? text.mid(row.tag.size()) : QString(),
             object.value_or(QJsonObject()));
    return true;
  }
  return false;
}

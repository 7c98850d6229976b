// libFuzzer target for the readers of the service's JSON answers. The first two bytes give the
// HTTP status, the rest is the body. Every reader either gives its result or raises JsonShapeError
// (anything else escaping is a fault); the results keep the answer's shape (as many selectors and
// rules as the lists hold, a session refused with 401 is invalid), and an answer written anew from
// its JSON object reads the same.
#include "models/home_screen_response.h"
#include "models/json_read.h"
#include "services/api_answers.h"
#include "tests/fuzz/fuzz_check.h"

#include <QJsonDocument>

#include <cstdint>
#include <functional>

namespace {

using fuzzcheck::fault;

// A reader's result as text, or "refused" when the answer's shape is wrong.
QString outcome(const std::function<QString()> &read) {
  try {
    return read();
  } catch (const JsonShapeError &) {
    return QStringLiteral("refused");
  }
}

QString userText(const User &u) {
  return u.name() + u'|' + u.email().value_or(QStringLiteral("-"));
}

// Every reader's result for one answer, each as text.
QStringList readAll(int status, const QJsonObject &body) {
  using namespace apianswer;
  QStringList out;
  out << QString::number(succeeded(status, body));
  out << outcome([&] { return messageOr(body, QStringLiteral("fallback")); });
  out << outcome([&] { return loginToken(body).value_or(QStringLiteral("none")); });
  out << outcome([&] { return userText(loginUser(body)); });
  out << outcome([&] { return userText(HomeScreenResponse::fromJson(body).user()); });
  out << outcome([&] {
    const ApiResult r = session(status, body);
    if (status == 401 && !r.success && !r.invalidSession) fault("a 401 that is a valid session");
    if (r.success && !succeeded(status, body)) fault("a session valid without success");
    return QStringLiteral("%1 %2 %3").arg(r.success).arg(r.invalidSession).arg(r.message);
  });
  out << outcome([&] { return urlSetting(body).url.value_or(QStringLiteral("none")); });
  out << outcome([&] {
    const WebviewStyleRules rules = styleRules(body);
    const QJsonValue selectors = body.value(u"hide_selectors");
    const QJsonValue list = body.value(u"style_rules");
    if (rules.hideSelectorsGiven != selectors.isArray() ||
        rules.hide_selectors.size() != selectors.toArray().size() ||
        rules.styleRulesGiven != list.isArray() ||
        rules.style_rules.size() != list.toArray().size())
      fault("style rules that are not the answer's lists");
    return rules.hide_selectors.join(u'\n') + QString::number(rules.style_rules.size());
  });
  out << outcome([&] {
    return QString::fromUtf8(QJsonDocument(notificationItems(body)).toJson(QJsonDocument::Compact));
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int status = data[0] % 2 ? 200 : 100 + (data[0] << 8 | data[1]) % 500;
  const QByteArray body(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
  QJsonObject object;
  try {
    object = apianswer::object(body);
  } catch (const JsonShapeError &) {
    return 0;
  }
  const QStringList first = readAll(status, object);
  const QByteArray again = QJsonDocument(object).toJson(QJsonDocument::Compact);
  if (readAll(status, apianswer::object(again)) != first) fault("an answer reads otherwise anew");
  return 0;
}

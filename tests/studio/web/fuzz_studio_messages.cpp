// libFuzzer target for the studio page's message table. The first byte picks the view that
// speaks, the rest is the message as UTF-8. A message is read by at most one row and only as that
// row allows: no message from a popup, nothing but keys from the panel, counts that are whole and
// not negative, downloads of data URLs only, and a JSON message means the same after its object is
// written anew.
#include "studio/web/studio_message_reader.h"
#include "tests/fuzz/fuzz_check.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

namespace {

using fuzzcheck::fault;
using Kind = StudioMessage::Kind;

bool same(const StudioMessage &a, const StudioMessage &b) {
  const auto equalRatio = [](double x, double y) { return x == y || (x != x && y != y); };
  return a.kind == b.kind && a.sites == b.sites && a.text == b.text && a.name == b.name &&
         equalRatio(a.ratio, b.ratio) && a.items == b.items && a.image == b.image && a.at == b.at &&
         a.total == b.total;
}

bool isJsonKind(Kind k) {
  return k == Kind::images || k == Kind::imagePart || k == Kind::source || k == Kind::download;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const auto sender = StudioSender(data[0] % 3);
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

  const std::optional<StudioMessage> m = readStudioMessage(sender, text);
  if (!m) return 0;
  if (sender == StudioSender::popup) fault("a popup's message was read");
  if (sender == StudioSender::panel &&
      (m->kind != Kind::keyPressed || m->sites != StudioMessageSites::anySite))
    fault("the panel sent more than a key");
  if ((m->kind == Kind::ready && text != u"vexal-ready") ||
      (m->kind == Kind::sidebarClick && text != u"vexal-sidebar-click"))
    fault("a whole-message row took other text");
  if (m->kind == Kind::imagePart &&
      (m->image < 0 || m->at < 0 || m->total < 0 || m->total > (qint64(1) << 53)))
    fault("a picture part with counts out of range");
  if (m->kind == Kind::download && !m->text.startsWith(u"data:"))
    fault("a download that is not a data URL");

  // The object, written anew, reads the same: the reader depends on what the JSON says only.
  if (isJsonKind(m->kind) || (m->kind == Kind::dropped && text.startsWith(u'{'))) {
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString again = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    const std::optional<StudioMessage> n = readStudioMessage(sender, again);
    if (!n || !same(*m, *n)) fault("a JSON message reads otherwise written anew");
  }
  return 0;
}

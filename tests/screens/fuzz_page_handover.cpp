// libFuzzer target for what the web app screen's page hands its download and share bridges. The
// first byte picks the reader; handler arguments come as a JSON array (as the page's call brings
// them), data URLs with a small byte cap taken from the second byte. Read bytes never go over the
// cap, a share URL that matches has no parameter but the marker, a channel message is always a PNG
// picture's data URL, and no stored extension is one that runs.
#include "screens/webapp/page_handover.h"

#include "platform/data_url.h"
#include "tests/fuzz/fuzz_check.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdint>

namespace {

using fuzzcheck::fault;
using namespace webapp;

void checkExtension(const QString &extension) {
  static const QRegularExpression form(QStringLiteral("^\\.[A-Za-z0-9]+$"));
  static const QStringList runs = {"js",  "exe", "sh",  "bat", "cmd", "com",      "scr",    "msi",
                                   "jar", "vbs", "ps1", "hta", "lnk", "appimage", "desktop"};
  if (extension.isEmpty()) return;
  if (!form.match(extension).hasMatch()) fault("an extension of another form");
  if (runs.contains(extension.mid(1).toLower())) fault("an extension that runs");
}

void downloadData(const QString &url, qint64 cap) {
  QString error;
  const std::optional<DownloadData> d = readDownloadDataUrl(url, cap, &error);
  if (!d) {
    if (error.isEmpty()) fault("a refused download without a reason");
    return;
  }
  if (d->bytes.size() > cap) fault("a download over the cap");
  if (d->mimeType.isEmpty()) fault("a download without a type");
  checkExtension(d->extension);
}

void shareData(const QString &url, qint64 cap) {
  const ShareData d = readShareDataUrl(url, cap);
  if (!d.matched) return;
  const std::optional<DataUrl> parsed = DataUrl::parse(url);
  if (!parsed || (!parsed->parameters().isEmpty() &&
                  parsed->parameters() != QStringList{QStringLiteral("base64")}))
    fault("a share of a data URL with other parameters");
  if (d.bytes.size() > cap) fault("a share over the cap");
  if (d.mimeType.isEmpty()) fault("a share without a type");
  if (!d.error.isEmpty() && !d.bytes.isEmpty()) fault("a failed share with bytes");
  const QString extension = sharedExtension(d.mimeType);
  if (extension.isEmpty()) fault("a shared file without an extension");
  checkExtension(extension);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const qint64 cap = qint64(data[1]) * 3;
  const QByteArray rest(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
  const QString text = QString::fromUtf8(rest);
  const QVariantList args = QJsonDocument::fromJson(rest).toVariant().toList();

  switch (data[0] % 6) {
    case 0:
      if (const std::optional<PageDownload> d = readDownloadArguments(args)) {
        if (args.isEmpty()) fault("a download without arguments");
        if (isDownloadableUrl(d->url)) downloadData(d->url, cap);
      }
      break;
    case 1: {
      QString error;
      if (const std::optional<PageDownload> d = readDownloadChannelMessage(text, &error)) {
        if (!d->url.startsWith(u"data:image/png;base64,")) fault("a channel message not a PNG");
        downloadData(d->url, cap);
      }
      break;
    }
    case 2:
    case 3:
      if (const std::optional<PageShare> s = readShareArguments(args, data[0] % 6 == 3)) {
        if (s->urls.size() != 1 && data[0] % 6 == 2) fault("a single share of several files");
        for (const QString &url : s->urls) shareData(url, cap);
      }
      break;
    case 4:
      downloadData(text, cap);
      shareData(text, cap);
      break;
    case 5: {
      const qsizetype line = text.indexOf(u'\n');
      checkExtension(storedExtension(text.left(line), QUrl(text.mid(line + 1))));
      (void)isDownloadableUrl(text);
      break;
    }
  }
  return 0;
}

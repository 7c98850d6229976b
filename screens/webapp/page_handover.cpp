/*
 * Reads what the page hands the download and share bridges into plain values: handler arguments
 * and channel messages become PageDownload and PageShare, and data URLs become checked bytes. Both
 * data URL readers refuse a payload first by its encoded length and then by its decoded size.
 * storedExtension builds on extensionFromMimeType and falls back to the address path;
 * sharedExtension calls it with an empty address, so only the type counts there.
 */
#include "screens/webapp/page_handover.h"

#include "platform/console.h"
#include "platform/data_url.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace webapp {

namespace {

// The argument at i as text; absent when the list is too short or the value is null, so an
// optional name or text that is left out reads the same as one passed as null.
std::optional<QString> argumentText(const QVariantList &args, int i) {
  if (args.size() <= i || args[i].isNull()) return std::nullopt;
  return args[i].toString();
}

}  // namespace

// Only the first argument is required; it is taken as text whatever its type, and the second
// becomes the name.
std::optional<PageDownload> readDownloadArguments(const QVariantList &args) {
  if (args.isEmpty()) return std::nullopt;
  return PageDownload{args[0].toString(), argumentText(args, 1)};
}

std::optional<PageDownload> readDownloadChannelMessage(const QString &message, QString *error) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &parseError);
  if (!doc.isObject()) {
    *error = parseError.errorString();
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  if (!o.contains(QStringLiteral("base64"))) return std::nullopt;
  const QJsonValue name = o.value(QStringLiteral("filename"));
  // The payload is always labelled PNG, whatever it encodes; the name is kept only when it is a
  // JSON string, so a number or null counts as none.
  return PageDownload{
      QStringLiteral("data:image/png;base64,") + o.value(QStringLiteral("base64")).toString(),
      name.isString() ? std::optional<QString>(name.toString()) : std::nullopt};
}

std::optional<PageShare> readShareArguments(const QVariantList &args, bool several) {
  if (args.isEmpty()) return std::nullopt;
  // A list in first place is taken as several URLs only when several is set; otherwise the first
  // argument becomes a one-item list.
  const bool list = several && (args[0].typeId() == QMetaType::QVariantList ||
                                args[0].typeId() == QMetaType::QStringList);
  return PageShare{list ? args[0].toStringList() : QStringList{args[0].toString()},
                   argumentText(args, 1)};
}

std::optional<DownloadData> readDownloadDataUrl(const QString &url, qint64 maxBytes,
                                                QString *error) {
  const std::optional<DataUrl> data = DataUrl::parse(url);
  if (!data) {
    *error = QStringLiteral("Invalid data URL: missing comma");
    return std::nullopt;
  }
  // Four payload characters carry at most three bytes; refuse before decoding a copy. The last
  // two or three characters of an unpadded payload still carry one or two more.
  const QString tooLarge =
      QStringLiteral("Failed to parse data URL: larger than %1 MB").arg(maxBytes >> 20);
  // Example: a 12-character payload is estimated at 9 bytes, so with maxBytes 8 it is refused here
  // without decoding.
  if (data->payload().size() / 4 * 3 > maxBytes) {
    *error = tooLarge;
    return std::nullopt;
  }
  DownloadData d;
  d.mimeType = data->mimeType();
  // A data URL with no type is treated as generic binary, which has no table extension, so
  // extension ends up empty.
  if (d.mimeType.isEmpty()) d.mimeType = QStringLiteral("application/octet-stream");
  // Pages hand over base64 whether or not they say so.
  std::optional<QByteArray> bytes = data->base64Bytes();
  if (!bytes) {
    *error = QStringLiteral("Failed to parse data URL: the payload is not base64");
    console::line(QStringLiteral("URL Start: %1...").arg(url.left(100)));
    return std::nullopt;
  }
  // Example: a 14-character unpadded payload is estimated at 9 bytes but decodes to 10, so with
  // maxBytes 9 it passes the estimate and is refused here.
  if (bytes->size() > maxBytes) {
    *error = tooLarge;
    return std::nullopt;
  }
  d.bytes = std::move(*bytes);
  d.extension = extensionFromMimeType(d.mimeType);
  return d;
}

ShareData readShareDataUrl(const QString &url, qint64 maxBytes) {
  ShareData d;
  const std::optional<DataUrl> data = DataUrl::parse(url);
  // Only "data:[type][;base64],payload": no other parameters.
  if (!data) return d;
  // Any parameter other than a lone base64, such as a charset, leaves matched false; a URL with no
  // parameters still matches.
  if (const QStringList parameters = data->parameters();
      !parameters.isEmpty() && parameters != QStringList{QStringLiteral("base64")})
    return d;
  // From here on the URL counts as matched even if it fails below; a failure shows only as error
  // with empty bytes.
  d.matched = true;
  d.mimeType = data->mimeType();
  if (d.mimeType.isEmpty()) d.mimeType = QStringLiteral("image/jpeg");
  // Four base64 characters carry three bytes; refuse before holding the decoded copy. The last
  // two or three characters of an unpadded payload still carry one or two more.
  const QString tooLarge = QStringLiteral("the file is larger than %1 MB").arg(maxBytes >> 20);
  if (data->payload().size() / 4 * 3 > maxBytes) {
    d.error = tooLarge;
    return d;
  }
  // The payload is read as base64 whether or not the address says so.
  std::optional<QByteArray> bytes = data->base64Bytes();
  if (!bytes) {
    d.error = QStringLiteral("the data is not valid base64");
    return d;
  }
  if (bytes->size() > maxBytes) {
    d.error = tooLarge;
    return d;
  }
  d.bytes = std::move(*bytes);
  return d;
}

QString extensionFromMimeType(const QString &mimeType) {
  // Keys are lowercase and the lookup lowercases the type, so IMAGE/PNG also gives .png;
  // parameters are not stripped, so image/png;charset=x finds nothing.
  static const QHash<QString, QString> table = {
      {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
      {QStringLiteral("image/jpg"), QStringLiteral(".jpg")},
      {QStringLiteral("image/png"), QStringLiteral(".png")},
      {QStringLiteral("image/gif"), QStringLiteral(".gif")},
      {QStringLiteral("image/webp"), QStringLiteral(".webp")},
      {QStringLiteral("image/bmp"), QStringLiteral(".bmp")},
      {QStringLiteral("image/svg+xml"), QStringLiteral(".svg")},
      {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
      {QStringLiteral("application/zip"), QStringLiteral(".zip")},
      {QStringLiteral("application/json"), QStringLiteral(".json")},
      {QStringLiteral("text/plain"), QStringLiteral(".txt")},
      {QStringLiteral("text/html"), QStringLiteral(".html")},
      {QStringLiteral("text/css"), QStringLiteral(".css")},
      {QStringLiteral("text/javascript"), QStringLiteral(".js")},
      {QStringLiteral("application/javascript"), QStringLiteral(".js")}};
  return table.value(mimeType.toLower());
}

QString storedExtension(const QString &mimeType, const QUrl &address) {
  QString extension = extensionFromMimeType(mimeType);
  // A script the type table names is kept as text: opened from the folder it must show, not run.
  if (extension == u".js") return QStringLiteral(".txt");
  if (!extension.isEmpty()) return extension;
  static const QStringList kept = {
      QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
      QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
      QStringLiteral("avif"), QStringLiteral("heic"), QStringLiteral("tif"),
      QStringLiteral("tiff"), QStringLiteral("pdf"),  QStringLiteral("txt"),
      QStringLiteral("csv"),  QStringLiteral("rtf"),  QStringLiteral("doc"),
      QStringLiteral("docx"), QStringLiteral("xls"),  QStringLiteral("xlsx"),
      QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("odt"),
      QStringLiteral("ods"),  QStringLiteral("odp"),  QStringLiteral("zip"),
      QStringLiteral("rar"),  QStringLiteral("7z"),   QStringLiteral("tar"),
      QStringLiteral("gz"),   QStringLiteral("mp4"),  QStringLiteral("mov"),
      QStringLiteral("webm"), QStringLiteral("mp3"),  QStringLiteral("wav"),
      QStringLiteral("m4a"),  QStringLiteral("bin")};
  // The last run of letters and digits after a dot at the end of the path; the query and fragment
  // are not part of path().
  static const QRegularExpression tail(QStringLiteral("\\.([A-Za-z0-9]+)$"));
  const QRegularExpressionMatch m = tail.match(address.path());
  // The extension is checked without regard to case but returned as written, so /files/Report.PDF
  // gives .PDF, while a path ending in .exe gives empty.
  if (m.hasMatch() && kept.contains(m.captured(1).toLower())) return u'.' + m.captured(1);
  return {};
}

QString sharedExtension(const QString &mimeType) {
  // An empty address has an empty path, so only the type table decides; e.g. text/javascript gives
  // .txt, and image/avif, not in the table, gives .jpg.
  const QString e = storedExtension(mimeType, QUrl());
  return e.isEmpty() ? QStringLiteral(".jpg") : e;
}

bool isDownloadableUrl(const QString &url) {
  if (url.startsWith(u"data:") || url.startsWith(u"blob:")) return true;
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  static const QStringList extensions = {
      QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
      QStringLiteral(".gif"),  QStringLiteral(".webp"), QStringLiteral(".bmp"),
      QStringLiteral(".svg"),  QStringLiteral(".pdf"),  QStringLiteral(".doc"),
      QStringLiteral(".docx"), QStringLiteral(".xls"),  QStringLiteral(".xlsx"),
      QStringLiteral(".ppt"),  QStringLiteral(".pptx"), QStringLiteral(".zip"),
      QStringLiteral(".rar"),  QStringLiteral(".tar"),  QStringLiteral(".gz"),
      QStringLiteral(".mp4"),  QStringLiteral(".mp3"),  QStringLiteral(".mov")};
  // The path is lowercased, so .JPG matches and a .tar.gz ends in .gz; the query is not searched
  // for extensions.
  const QString path = parsed.path().toLower();
  for (const QString &e : extensions)
    if (path.endsWith(e)) return true;
  // Otherwise a download query item makes it a file, with or without a value, e.g. ?download or
  // ?download=1.
  return QUrlQuery(parsed).hasQueryItem(QStringLiteral("download"));
}

}  // namespace webapp

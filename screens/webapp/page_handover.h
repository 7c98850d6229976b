#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <optional>

// What the web app screen's page hands its download and share bridges, read: the arguments of
// their handlers, the download channel's messages, the data URLs they carry, and the extension a
// stored file gets. Nothing here touches a file; the bridges do that with what these give.
namespace webapp {

// A file the page asks to have downloaded: its address and the name the page gave, if any.
struct PageDownload {
  QString url;
  std::optional<QString> fileName;
};

// downloadHandler(url, [name]); none without arguments. A name that is null counts as none.
std::optional<PageDownload> readDownloadArguments(const QVariantList &args);
// A HostDownloadChannel message: a JSON object whose `base64` is a PNG picture's payload and whose
// `filename`, when it is text, is its name. None for an object without `base64`, and none with the
// reason in `error` for a message that is no JSON object.
std::optional<PageDownload> readDownloadChannelMessage(const QString &message, QString *error);

// What the page asks to share: files (data URLs or links) and the text to go with them, if any.
struct PageShare {
  QStringList urls;
  std::optional<QString> text;
};

// shareHandler(url, [text]), or with `several` shareMultipleHandler(urls or url, [text]); none
// without arguments. A text that is null counts as none.
std::optional<PageShare> readShareArguments(const QVariantList &args, bool several);

// A data URL the download bridge stores: its bytes, its type and the extension of that type.
struct DownloadData {
  QByteArray bytes;
  QString mimeType;
  QString extension;
};
// Reads any data URL's payload as base64 (pages hand over base64 whether or not they say so); none
// with the reason in `error` when it is no data URL, the payload is not base64 or would decode to
// more than `maxBytes`.
std::optional<DownloadData> readDownloadDataUrl(const QString &url, qint64 maxBytes,
                                                QString *error);

// A data URL as the share reads it. `matched` is false when it is not of the form
// "data:[type][;base64],payload"; `bytes` is empty with `error` set when the payload is not
// base64 or would decode to more than `maxBytes`.
struct ShareData {
  bool matched = false;
  QString mimeType;
  QByteArray bytes;
  QString error;
};
ShareData readShareDataUrl(const QString &url, qint64 maxBytes);

// The extension the download table gives a MIME type; empty when the table has none.
QString extensionFromMimeType(const QString &mimeType);
// The extension a stored file gets: from the type table, else from the address's path when it is
// a picture, document, archive or media type; never one that would run (a script from the table
// is stored as text).
QString storedExtension(const QString &mimeType, const QUrl &address);
// The extension of a shared file: a type with no stored extension counts as a JPEG picture.
QString sharedExtension(const QString &mimeType);
// Whether an address the page hands over is a file to download (data:, blob:, a file extension
// in the path, or a `download` query item).
bool isDownloadableUrl(const QString &url);

}  // namespace webapp

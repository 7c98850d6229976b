#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

// Which view's page speaks: the studio page's main view, the side panel, or a window one of them
// opened (a sign-in popup, a sink), which has nothing to tell the host.
enum class StudioSender { main, panel, popup };

// The sites whose main frame may send a message.
enum class StudioMessageSites {
  studioSites,  // the studio page's and Google's account sites
  studioPage,   // the studio page itself (a URL on the Gemini web app)
  anySite,      // whatever the panel shows
};

// One message of a studio page as the message table reads it, before anyone asks who sent it.
struct StudioMessage {
  enum class Kind {
    dropped,  // a row took the message, but its arguments were of the wrong kind
    keyPressed,
    pixelRatio,
    ready,
    signIn,
    sidebarClick,
    images,
    imagePart,
    source,
    download,
    made,
    madePart,
  };
  Kind kind = Kind::dropped;
  StudioMessageSites sites = StudioMessageSites::studioPage;
  // The key's name, the sign-in URL, the page source, the data URL, the part or the made
  // picture's address.
  QString text;
  QString name;        // download, made: the file name
  double ratio = 0;    // pixelRatio
  QVariantList items;  // images
  // imagePart, madePart: the picture, where the part starts and the whole's length
  qint64 image = 0;
  qint64 at = 0;
  qint64 total = 0;
};

// Reads one message that `sender`'s page sent: none when no row of the table takes it.
std::optional<StudioMessage> readStudioMessage(StudioSender sender, const QString &text);

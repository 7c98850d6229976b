/*
 * Gives StudioMessages its site check and its page handler. A page's call comes in through the
 * function that handler returns; receive reads the text through readStudioMessage, drops it unless
 * the sending address fits the row's sites, and turns the kind into exactly one signal.
 * acceptedOrigins serves both the studioSites check here and the origin list StudioPage registers
 * the handler under.
 */
#include "studio/web/studio_messages.h"

#include "platform/web/browser_page.h"
#include "studio/config/studio_hosts.h"
#include "studio/web/studio_urls.h"

#include <QPointer>

#include <optional>

namespace {

using Sender = StudioMessages::Sender;

// studioSites always uses the main view's origins, whichever sender this reader serves.
bool sentFrom(StudioMessageSites sites, const QUrl &url) {
  switch (sites) {
    case StudioMessageSites::anySite:
      return true;
    case StudioMessageSites::studioPage:
      // An empty address becomes no URL, which isGeminiUrl rejects.
      return isGeminiUrl(url.isEmpty() ? std::nullopt : std::optional(url.toString()));
    case StudioMessageSites::studioSites:
      return StudioMessages::acceptedOrigins(Sender::main)
          .contains(web::BrowserPage::originOf(url));
  }
  // Reached only for a value outside the enum's listed cases.
  return false;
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
        // The QPointer makes a handler that outlives its reader do nothing. A first argument that
        // is not a string is ignored. `from` is asked at call time, so the address is the page's
        // current one.
        if (reader && !args.isEmpty() && args.first().typeId() == QMetaType::QString)
          reader->receive(args.first().toString(), from());
        // The page always gets a null answer, whether or not the message was read.
        return QVariant();
      };
}

bool StudioMessages::receive(const QString &text, const QUrl &from) {
  const std::optional<StudioMessage> m = readStudioMessage(_sender, text);
  // False both when no row took the text and when the row's sites refuse the sender's address.
  if (!m || !sentFrom(m->sites, from)) return false;
  switch (m->kind) {
    // A dropped message emits nothing but still returns true, since a row took it.
    case StudioMessage::Kind::dropped:
      break;
    case StudioMessage::Kind::keyPressed:
      emit keyPressed(m->text);
      break;
    case StudioMessage::Kind::pixelRatio:
      emit pixelRatioReported(m->ratio);
      break;
    case StudioMessage::Kind::ready:
      emit readyReported();
      break;
    case StudioMessage::Kind::signIn:
      emit signInRequested(m->text);
      break;
    case StudioMessage::Kind::sidebarClick:
      emit sidebarClicked();
      break;
    case StudioMessage::Kind::images:
      emit imagesFound(m->items);
      break;
    case StudioMessage::Kind::imagePart:
      emit imagePartFound(m->image, m->at, m->total, m->text);
      break;
    case StudioMessage::Kind::source:
      emit sourceDumped(m->text);
      break;
    case StudioMessage::Kind::download:
      emit downloadOffered(m->text, m->name);
      break;
    case StudioMessage::Kind::made:
      emit pictureMade(m->text, m->name);
      break;
    case StudioMessage::Kind::madePart:
      emit madePartFound(m->image, m->at, m->total, m->text);
      break;
  }
  return true;
}

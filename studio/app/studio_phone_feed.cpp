/*
 * Forwards each of the send-to-phone feed's queries and its preparing flag to the studio
 * controller. The constructor's one connection turns each picture kept by the controller's
 * page-image collection into pagePictureArrived.
 */
#include "studio/app/studio_phone_feed.h"

#include "studio/app/studio_controller.h"
#include "studio/downloads/download_saver.h"

StudioPhoneFeed::StudioPhoneFeed(StudioController *controller)
    : SendToPhoneFeed(controller), _controller(controller) {
  connect(&controller->pageImages(), &ImageCollection::itemKept, this,
          &SendToPhoneFeed::pagePictureArrived);
}

QCoro::Task<QVariantList> StudioPhoneFeed::pagePictures() {
  return _controller->collectPageImages();
}

QStringList StudioPhoneFeed::sessionPictures() const {
  return _controller->downloads()->sessionImages();
}

QCoro::Task<std::optional<QString>> StudioPhoneFeed::relayToken() {
  return _controller->relayToken();
}

StudioDiagnostics *StudioPhoneFeed::diagnostics() const { return _controller->diagnostics(); }

bool StudioPhoneFeed::preparing() const { return _controller->preparingSendToPhone(); }

void StudioPhoneFeed::setPreparing(bool preparing) {
  _controller->setPreparingSendToPhone(preparing);
}

#pragma once

#include "studio/phone/send_to_phone_feed.h"

class StudioController;

// The studio controller's side of the send-to-phone dialog's feed: the page's pictures it
// collects, the download saver's pictures of this run, its relay token and its diagnostics. It
// lives as the controller's child, so a dialog that outlives the studio finds no feed.
class StudioPhoneFeed final : public SendToPhoneFeed {
  Q_OBJECT
 public:
  explicit StudioPhoneFeed(StudioController *controller);

  QCoro::Task<QVariantList> pagePictures() override;
  QStringList sessionPictures() const override;
  QCoro::Task<std::optional<QString>> relayToken() override;
  StudioDiagnostics *diagnostics() const override;
  bool preparing() const override;
  void setPreparing(bool preparing) override;

 private:
  StudioController *_controller;
};

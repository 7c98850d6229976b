#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include <qcoro/qcorotask.h>

class StudioDiagnostics;

// What the send-to-phone dialog reads from the studio: the pictures on the page, those saved this
// run, the relay token and the diagnostics folder, and whether a dialog is being prepared (the
// studio takes no input meanwhile). The studio provides one; the dialog needs nothing else of it.
class SendToPhoneFeed : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The page's pictures as the page reports them (variant maps with "src" and maybe "name").
  virtual QCoro::Task<QVariantList> pagePictures() = 0;
  // The paths of the pictures saved this run, oldest first.
  virtual QStringList sessionPictures() const = 0;
  // The service token the relay asks for; none while signed out.
  virtual QCoro::Task<std::optional<QString>> relayToken() = 0;
  // Where the session's phone page address is noted for a person looking into a problem.
  virtual StudioDiagnostics *diagnostics() const = 0;
  virtual bool preparing() const = 0;
  virtual void setPreparing(bool preparing) = 0;

 signals:
  // While pagePictures() runs: each picture as it arrives, at `index` of what it will answer.
  void pagePictureArrived(qsizetype index, const QVariant &item);
};

/*
 * Builds a share dialog from an Offer: a bold title (the subject, or "Share" when it is empty), a
 * grey summary of what is shared, one button per way the offer allows, and Cancel. Each choice
 * button stores its Choice in _choice and accepts the dialog, while Cancel rejects it and leaves
 * _choice as it was. Copy is always offered; Open, Show in folder and E-mail appear only when
 * their flags are set.
 */
#include "platform/share_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShareSheet::ShareSheet(const Offer &offer, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("vexalShareSheet"));
  setWindowTitle(QStringLiteral("Share"));
  setMinimumWidth(360);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(8);

  auto *title = new QLabel(offer.subject.isEmpty() ? QStringLiteral("Share") : offer.subject, this);
  title->setObjectName(QStringLiteral("shareTitle"));
  // Plain text, so markup in the subject is shown as written rather than rendered.
  title->setTextFormat(Qt::PlainText);
  QFont heading = title->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.25);
  heading.setBold(true);
  title->setFont(heading);
  layout->addWidget(title);

  QString what;
  // One file shows its name, and three show "3 files: a, b, c"; with no files the shared text is
  // shown.
  if (offer.fileNames.size() == 1)
    what = offer.fileNames.first();
  else if (!offer.fileNames.isEmpty())
    what = QStringLiteral("%1 files: ").arg(offer.fileNames.size()) + offer.fileNames.join(u", ");
  else
    what = offer.text;
  auto *summary = new QLabel(what, this);
  summary->setObjectName(QStringLiteral("shareSummary"));
  summary->setTextFormat(Qt::PlainText);
  summary->setWordWrap(true);
  summary->setStyleSheet(QStringLiteral("color: #6B7280;"));
  layout->addWidget(summary);
  layout->addSpacing(6);

  // Without files only the text can be copied, so the label says so.
  addChoice(offer.fileNames.isEmpty() ? QStringLiteral("Copy text") : QStringLiteral("Copy"),
            Choice::copy, "shareCopy");
  if (offer.canOpen) addChoice(QStringLiteral("Open"), Choice::open, "shareOpen");
  if (offer.canShowInFolder)
    addChoice(QStringLiteral("Show in folder"), Choice::showInFolder, "shareShowInFolder");
  if (offer.canEmail) addChoice(QStringLiteral("E-mail"), Choice::email, "shareEmail");
  layout->addSpacing(6);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("shareCancel"));
  cancel->setMinimumHeight(34);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(cancel);
}

QPushButton *ShareSheet::addChoice(const QString &label, Choice choice, const char *objectName) {
  auto *button = new QPushButton(label, this);
  button->setObjectName(QLatin1String(objectName));
  button->setMinimumHeight(34);
  connect(button, &QPushButton::clicked, this, [this, choice] {
    _choice = choice;
    accept();
  });
  // layout() is the QVBoxLayout the constructor created with this dialog as parent, so choices
  // stack in call order above the Cancel button.
  layout()->addWidget(button);
  return button;
}

#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QPushButton;

// The share sheet: what is being shared and one button per way of sharing it. It only shows the
// choices; closing it (Escape, the window's close button, "Cancel") is a choice of none.
class ShareSheet : public QDialog {
  Q_OBJECT
 public:
  enum class Choice { copy, open, showInFolder, email };
  Q_ENUM(Choice)

  struct Offer {
    QString subject;
    QStringList fileNames;
    QString text;
    bool canOpen = false;
    bool canShowInFolder = false;
    bool canEmail = false;
  };

  ShareSheet(const Offer &offer, QWidget *parent = nullptr);
  std::optional<Choice> choice() const { return _choice; }

 private:
  QPushButton *addChoice(const QString &label, Choice choice, const char *objectName);

  std::optional<Choice> _choice;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A multipart/form-data body split into its parts.
class MultipartForm {
 public:
  struct Part {
    QString name;
    QString fileName;  // empty for plain fields
    bool isFile = false;
    QByteArray contentType;
    QByteArray data;
  };

  // Nothing when the body does not follow the multipart rules for the boundary in `contentType`.
  static std::optional<MultipartForm> parse(const QByteArray &contentType, const QByteArray &body,
                                            int maxParts = 32);

  const Part *part(const QString &name) const;
  QList<Part> parts;
};

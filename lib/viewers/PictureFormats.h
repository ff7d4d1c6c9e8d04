#pragma once

// The program's picture-format registry: which file extensions are pictures
// that Qt's own readers do not know, under which description, and which
// graphic class reads them. The picture viewer and the scrap list ask it.

#include "ThumbMaker.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace zy {

// A picture that no reader could decode.
class EInvalidGraphic : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TPictureFormat {
  QString ext; // without its dot, as registered
  QString description;
  TGraphicClass cls;
  QString className; // the graphic class's name, for unregistering
};

class TPictureFormats {
public:
  static TPictureFormats &Instance();

  // A later registration of the same extension (ASCII case ignored) replaces
  // the earlier one, as the picture framework did.
  void Register(const QString &ext, const QString &description, const TGraphicClass &cls,
                const QString &className);
  // Removes every extension registered under className.
  void UnregisterClass(const QString &className);
  // The entry for an extension (with or without its dot); nullptr when none.
  const TPictureFormat *Find(const QString &ext) const;
  const QList<TPictureFormat> &Entries() const { return m_entries; }

private:
  QList<TPictureFormat> m_entries;
};

} // namespace zy

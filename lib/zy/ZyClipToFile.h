#pragma once

// Writes what the clipboard holds into a new file: plain text, a BMP, JPEG or
// PNG picture of its image, or its HTML fragment. Text files are UTF-8 with
// every line ended by CR LF.

#include <QString>
#include <QStringList>

#include <stdexcept>

class QClipboard;
class QImage;

namespace zy {

// Raised when the clipboard lacks the content or the file cannot be written.
class EZyClipToFile : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The name unchanged when its extension (upper-cased) is one of accepted
// (given upper-case, with the dot); otherwise the name with defaultExt in
// place of its extension, or appended when it has none. A leading dot of the
// file name starts no extension.
QString ClipFileName(const QString &fileName, const QStringList &accepted,
                     const QString &defaultExt);

// The text as written to a file: lines split at CR LF, CR or LF, each ended
// by CR LF; empty text gives no bytes.
QByteArray CrLfText(const QString &text);

// Each Save operation answers the name it wrote.
class TZyClipToFile {
public:
  // The application's clipboard unless another is given.
  explicit TZyClipToFile(QClipboard *clipboard = nullptr);

  QString SaveText(const QString &fileName);
  QString SaveBitmap(const QString &fileName);
  QString SaveJPEG(const QString &fileName);
  QString SavePNG(const QString &fileName);
  // Everything before the HTML 4.0 Transitional document type is dropped.
  QString SaveHTML(const QString &fileName);

  static inline const QString kTransitionalDocType =
      QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">");

private:
  QImage ClipboardImage() const;
  QString SaveImage(const QString &fileName, const QStringList &accepted, const QString &defaultExt,
                    const char *format);
  QClipboard *clipboard_;
};

} // namespace zy

#pragma once

// Pictures through the image plug-ins: TSPIGraphic holds the bitmap a plug-in
// returned; TSPIBitmap loads through the plug-ins (or Qt's BMP reader) and
// keeps the result as a QImage. Extensions of image plug-ins are registered
// under TSPIBitmap's graphic class.

#include "SPIApi.h"
#include "ThumbMaker.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class QPainter;

namespace zy {

class TInSPI;

enum class TProgressStage { psStarting, psRunning, psEnding };

struct TProgressEventArgs {
  const void *sender = nullptr;
  TProgressStage stage = TProgressStage::psRunning;
  int percent = 0;
  bool redrawNow = false;
  QRect rect;
  QString msg;
};
using TProgressEvent = std::function<void(const TProgressEventArgs &)>;

// Raised by a progress handler to stop a decode.
class EAbort : public std::runtime_error {
public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// A picture file that cannot be opened.
class EFOpenError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The percentage the plug-in's progress (done of total) is reported as.
int SPIProgressPercent(int32_t done, int32_t total);

// The input of one decode and its result; owns the result blocks.
class TInSPIAbleData {
public:
  virtual ~TInSPIAbleData();

  QString FileName;
  SPIPictureInfo PictureInfo{};
  bool InfoOk = false;
  const void *Owner = nullptr;
  TProgressEvent OnProgress;

  bool Failed() const { return !m_info || !m_bits; }
  void FreeHandles();
  // Tries the candidate plug-ins until one returns a valid bitmap. Throws
  // EFOpenError when a file cannot be read.
  void Decode();

  const void *BitmapInfo() const { return m_info; }
  const void *Bits() const { return m_bits; }

protected:
  // The first bytes of the input (up to size).
  virtual QByteArray ReadHead(qsizetype size) = 0;
  // buf, len and flag for the plug-in calls at an offset; false when the
  // input is shorter than the offset.
  virtual bool CallArgs(int offset, QByteArray &nameBuf, const char *&buf, int32_t &len,
                        uint32_t &flag) const = 0;

private:
  static int32_t progressThunk(int32_t done, int32_t total, intptr_t data);
  void progress(TProgressStage stage, int percent, const QString &msg);
  bool attempt(TInSPI *spi, int offset, const QByteArray &head, bool preview);
  void rethrowCallbackError();

  void *m_info = nullptr;
  void *m_bits = nullptr;
  std::exception_ptr m_callbackError;
};

class TInSPIAbleFromFile : public TInSPIAbleData {
public:
  explicit TInSPIAbleFromFile(const QString &fileName) { FileName = fileName; }

protected:
  QByteArray ReadHead(qsizetype size) override;
  bool CallArgs(int offset, QByteArray &nameBuf, const char *&buf, int32_t &len,
                uint32_t &flag) const override;
};

class TInSPIAbleFromStream : public TInSPIAbleData {
public:
  // Holds the whole stream, from its start whatever its position.
  TInSPIAbleFromStream(QIODevice &stream, const QString &fileName);

protected:
  QByteArray ReadHead(qsizetype size) override;
  bool CallArgs(int offset, QByteArray &nameBuf, const char *&buf, int32_t &len,
                uint32_t &flag) const override;

private:
  QByteArray m_data;
};

// The layout of a plug-in bitmap, checked against its blocks.
struct TDibLayout {
  int width = 0;
  int height = 0; // as stored: negative for top-down rows
  int bitCount = 0;
  int colors = 0;
  qint64 headerSize = 0;
  qint64 imageSize = 0;
};
// False when the header is not a plain uncompressed bitmap header or the
// blocks are too small for what it describes.
bool CheckDibLayout(const void *info, size_t infoSize, size_t bitsSize, TDibLayout &out);

class TSPIGraphic {
public:
  TSPIGraphic() = default;
  ~TSPIGraphic();

  TProgressEvent OnProgress;

  // Each throws EInvalidGraphic "Susie Plugins could not decode" when no
  // plug-in decodes the picture.
  void LoadFromFile(const QString &fileName);
  void LoadFromStream(QIODevice &stream) { LoadFromStreamWithName(stream, QString()); }
  void LoadFromStreamWithName(QIODevice &stream, const QString &fileName);

  bool Empty() const { return !m_data || m_data->Failed(); }
  int Width() const { return m_layout.width; }
  // Rows stored top-down (a negative height in the header) count the same.
  int Height() const { return m_layout.height < 0 ? -m_layout.height : m_layout.height; }
  const QList<QRgb> &Palette() const { return m_palette; }
  bool FourBit() const { return m_layout.bitCount == 4; }
  const TInSPIAbleData *Data() const { return m_data.get(); }

  void Draw(QPainter &painter, const QRect &rect) const;
  // A BMP file of the picture; empty without one.
  QByteArray SaveToBmp() const;
  void SaveToStream(QIODevice &stream) const { stream.write(SaveToBmp()); }
  // The picture as Qt reads the BMP; a 16-colour picture keeps its palette.
  QImage ToImage() const;
  void FreeHandles();

private:
  void load(std::unique_ptr<TInSPIAbleData> data);
  void ensureInfo();

  std::unique_ptr<TInSPIAbleData> m_data;
  TDibLayout m_layout;
  QList<QRgb> m_palette;
  mutable QImage m_image; // ToImage's result, kept for Draw
};

class TSPIBitmap {
public:
  QImage Image;
  TProgressEvent OnProgress;

  // A ".bmp" file tries Qt's BMP reader first, any other the plug-ins first.
  // Throws EInvalidGraphic "Susie Plugins could not decode" when both fail.
  void LoadFromFile(const QString &fileName);
  void LoadFromStream(QIODevice &stream) { LoadFromStreamWithName(stream, QString()); }
  void LoadFromStreamWithName(QIODevice &stream, const QString &fileName);
  // Takes the picture of a graphic that loaded (and frees its handles);
  // nullptr raises EInvalidGraphic.
  void AssignDecoded(std::unique_ptr<TSPIGraphic> graphic);
  void Assign(const TSPIGraphic &graphic);

private:
  // Tries the plug-ins and Qt's BMP reader in the order the name asks for;
  // rewind runs after a failed try.
  void loadWith(const QString &fileName, const std::function<void(TSPIGraphic &)> &loadSpi,
                const std::function<QImage()> &loadBmp, const std::function<void()> &rewind);
  void progress(TProgressStage stage, int percent, bool redrawNow, const QRect &rect,
                const QString &msg);
};

// The graphic class image plug-in extensions are registered under: decodes
// through TSPIBitmap, a null image when nothing decodes.
TGraphicClass SPIBitmapGraphicClass();
// Removes every extension registered under TSPIBitmap (at program end).
void UnregisterSPIBitmapFormats();

} // namespace zy

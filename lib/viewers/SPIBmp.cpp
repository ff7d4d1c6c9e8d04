/*
 * Decodes pictures through image plug-ins and turns the malloc blocks they return into a QImage.
 * Decode() walks the plug-ins that match the file's extension until attempt() gets blocks whose
 * header and sizes pass CheckDibLayout(). TSPIGraphic then keeps that data object, reads layout
 * and palette from it, and builds the image by wrapping the blocks as a BMP in memory for Qt to
 * read. TSPIBitmap sits on top and chooses the order of plug-ins and Qt's own BMP reader. The
 * blocks must stay allocated until ToImage() has run; the image it caches no longer needs them.
 */
#include "SPIBmp.h"

#include "IndexedImage.h"
#include "PictureFormats.h"
#include "SPIs.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace zy {

namespace {

// 128 + 2048, so that a plug-in tried at the MacBinary offset still gets 2 KiB of head.
constexpr qsizetype kHeadSize = 2176;
constexpr int kMacBinaryOffset = 128;
constexpr int kDibHeaderSize = 40;
constexpr qint64 kBmpFileHeaderSize = 14;
const char kCouldNotDecode[] = "Susie Plugins could not decode";

// The platform's MulDiv: a * b / c rounded half away from zero, -1 when c is
// 0 or the result does not fit.
int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0)
    return -1;
  const int64_t p = int64_t(a) * b;
  const bool negative = (p < 0) != (c < 0);
  const uint64_t ap = uint64_t(p < 0 ? -p : p);
  const uint64_t ac = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
  // Adding half the divisor to the magnitudes rounds ties away from zero: 1 * 97 / 2 gives (97 +
  // 1) / 2 = 49. The sign is put back at the end.
  const uint64_t q = (ap + ac / 2) / ac;
  if (q > uint64_t(INT32_MAX))
    return -1;
  return negative ? -int32_t(q) : int32_t(q);
}

// The extension as the candidate search compares it: from the name's last
// dot, empty when the file part has none.
QString fileExt(const QString &fileName) {
  const QString name = QFileInfo(fileName).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot);
}

// The allocator may round a block up, so this can exceed what the plug-in asked for. A null block
// counts as 0 bytes and so fails the layout check.
size_t blockSize(const void *block) {
  return block ? malloc_usable_size(const_cast<void *>(block)) : 0;
}

} // namespace

// Maps a plug-in's progress to 2..99 while done lies within 0..total: 0 of 2 gives 2, 1 of 2 gives
// 51, 2 of 2 gives 99. A total of 0 gives -1 + 2 = 1.
int SPIProgressPercent(int32_t done, int32_t total) {
  return uint8_t(mulDiv(done, 97, total) + 2);
}

// Checks that a header, its colour table and the pixel rows fit the two blocks, and reports their
// sizes. On failure out stays all default, and SaveToBmp() takes its headerSize of 0 as nothing to
// save.
bool CheckDibLayout(const void *info, size_t infoSize, size_t bitsSize, TDibLayout &out) {
  out = {};
  SPIBitmapInfoHeader h;
  if (!info || infoSize < sizeof h)
    return false;
  std::memcpy(&h, info, sizeof h);
  if (h.biSize != kDibHeaderSize || h.biCompression != 0)
    return false;
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return false;
  // INT32_MIN has no positive counterpart in 32 bits; other negative heights are legal and mean
  // top-down rows.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
    return false;
  // A count of 0 means a full table for indexed depths, so 8 bits give 256 colours and a header of
  // 40 + 1024 = 1064 bytes. At 16 bits and above 0 means no table.
  uint32_t colors = h.biClrUsed;
  if (colors == 0 && bits <= 8)
    colors = 1u << bits;
  if (colors > 256 || (bits <= 8 && colors > (1u << bits)))
    return false;
  const qint64 headerSize = kDibHeaderSize + 4 * qint64(colors);
  if (qint64(infoSize) < headerSize)
    return false;
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, 16 bytes.
  const qint64 stride = ((qint64(h.biWidth) * bits + 31) / 32) * 4;
  const qint64 rows = h.biHeight < 0 ? -qint64(h.biHeight) : qint64(h.biHeight);
  // The BMP made of it has a 32-bit file size.
  if (stride > (qint64(UINT32_MAX) - kBmpFileHeaderSize - headerSize) / rows)
    return false;
  // Cannot overflow: the test above divides by the row count instead of multiplying, so the
  // product is known to fit 32 bits.
  const qint64 imageSize = rows * stride;
  if (qint64(bitsSize) < imageSize)
    return false;
  out.width = h.biWidth;
  out.height = h.biHeight;
  out.bitCount = bits;
  out.colors = int(colors);
  out.headerSize = headerSize;
  out.imageSize = imageSize;
  return true;
}

// ---------------------------------------------------------------- TInSPIAbleData

TInSPIAbleData::~TInSPIAbleData() {
  FreeHandles();
}

// Releases the three blocks taken over from the plug-in. The pointers are cleared so that repeated
// calls, the destructor's included, do not free a block twice.
void TInSPIAbleData::FreeHandles() {
  std::free(m_info);
  std::free(m_bits);
  std::free(PictureInfo.hInfo);
  m_info = m_bits = nullptr;
  PictureInfo.hInfo = nullptr;
}

void TInSPIAbleData::progress(TProgressStage stage, int percent, const QString &msg) {
  if (OnProgress)
    OnProgress({Owner, stage, percent, stage == TProgressStage::psEnding, QRect(), msg});
}

// The C entry that plug-ins call; data is the object attempt() passed along. No exception may
// leave it, so each becomes the stop answer 1. EAbort leaves no stored error, while others wait
// for rethrowCallbackError().
int32_t TInSPIAbleData::progressThunk(int32_t done, int32_t total, intptr_t data) {
  auto *self = reinterpret_cast<TInSPIAbleData *>(data);
  if (!self || !self->OnProgress)
    return 0;
  try {
    self->progress(TProgressStage::psRunning, SPIProgressPercent(done, total), QString());
    return 0;
  } catch (const EAbort &) {
    return 1;
  } catch (...) {
    // Cannot cross the plug-in: stop it, raise once it has returned.
    self->m_callbackError = std::current_exception();
    return 1;
  }
}

void TInSPIAbleData::rethrowCallbackError() {
  if (!m_callbackError)
    return;
  // The member is cleared before the throw so that a later call cannot raise the same error again.
  std::exception_ptr error = m_callbackError;
  m_callbackError = nullptr;
  FreeHandles();
  std::rethrow_exception(error);
}

// Leaves the blocks of the first successful attempt in place, or none when no plug-in reads the
// file; the caller tells the two apart with Failed(). Exceptions pass through after the ending
// progress has been sent.
void TInSPIAbleData::Decode() {
  const TSPIs *spis = TSPIs::Instance();
  const bool macBinary = spis && spis->MacBinary;
  const bool preview = spis && spis->GraphicPreview;
  progress(TProgressStage::psStarting, 0, QStringLiteral("Loading Graphic by Susie Plugin"));
  try {
    FreeHandles();
    progress(TProgressStage::psRunning, 1, QStringLiteral("Seeking enabled Susie Plugins"));
    const std::vector<TInSPI *> candidates =
        spis ? spis->InSPIsForExt(fileExt(FileName)) : std::vector<TInSPI *>();
    // Zero-filled, so a file shorter than the head reads as zeros past its end.
    QByteArray head(kHeadSize, '\0');
    const QByteArray start = ReadHead(kHeadSize);
    std::memcpy(head.data(), start.constData(), size_t(std::min(start.size(), kHeadSize)));
    bool done = false;
    for (TInSPI *spi : candidates) {
      for (int offset : {0, kMacBinaryOffset}) {
        if (offset != 0 && !macBinary)
          break;
        progress(TProgressStage::psRunning, 1,
                 QStringLiteral("Loading by [%1]").arg(QFileInfo(spi->FileName()).fileName()));
        if (attempt(spi, offset, head, preview)) {
          done = true;
          break;
        }
        // A rejected attempt may have left blocks behind, which would otherwise pass for a result
        // once the loops end.
        FreeHandles();
      }
      if (done)
        break;
    }
  } catch (...) {
    progress(TProgressStage::psEnding, 100, QStringLiteral("Loaded Graphic by Susie Plugin"));
    throw;
  }
  progress(TProgressStage::psEnding, 100, QStringLiteral("Loaded Graphic by Susie Plugin"));
}

// One try of one plug-in at one offset. False means the caller must free whatever blocks were
// stored before going on.
bool TInSPIAbleData::attempt(TInSPI *spi, int offset, const QByteArray &head, bool preview) {
  QByteArray nameBuf = QFile::encodeName(FileName); // the plug-in opens the file by it
  const char *buf = nullptr;
  int32_t len = 0;
  uint32_t flag = 0;
  if (!CallArgs(offset, nameBuf, buf, len, flag))
    return false;
  if (spi->IsSupported(nameBuf.constData(), head.constData() + offset) == 0)
    return false;
  PictureInfo = {};
  // A failure here only clears InfoOk; the picture itself is still requested.
  InfoOk = spi->GetPictureInfo(buf, len, flag, &PictureInfo) == 0;
  if (!InfoOk)
    PictureInfo = {}; // a failed call may leave anything there
  // Takes the blocks over only when the plug-in answers 0. A stored callback error is raised even
  // then, once the plug-in's own frames have been left.
  auto call = [&](SPIGetPicture fn) {
    void *info = nullptr, *bits = nullptr;
    const int32_t rc = fn(buf, len, flag, &info, &bits, &progressThunk, intptr_t(this));
    if (rc == 0) {
      m_info = info;
      m_bits = bits;
    }
    rethrowCallbackError();
  };
  // The preview is a first choice only: when it yields nothing, the full picture is requested
  // below.
  if (preview && spi->GetPreview) {
    call(spi->GetPreview);
    if (Failed())
      FreeHandles();
  }
  if (Failed())
    call(spi->GetPicture);
  if (Failed())
    return false;
  // The blocks come from outside: read nothing the header does not fit.
  TDibLayout layout;
  return CheckDibLayout(m_info, blockSize(m_info), blockSize(m_bits), layout);
}

QByteArray TInSPIAbleFromFile::ReadHead(qsizetype size) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                          .arg(FileName, file.errorString())
                          .toStdString());
  return file.read(size);
}

// Passes the file by name with flag 0, where len carries the offset instead of a length. buf
// points into the caller's nameBuf, which must outlive the plug-in calls.
bool TInSPIAbleFromFile::CallArgs(int offset, QByteArray &nameBuf, const char *&buf, int32_t &len,
                                  uint32_t &flag) const {
  buf = nameBuf.constData();
  len = offset;
  flag = 0;
  return true;
}

// Holds the whole data in memory, so both offsets can be tried without touching the stream again.
// A QBuffer gives its full contents whatever its position.
TInSPIAbleFromStream::TInSPIAbleFromStream(QIODevice &stream, const QString &fileName) {
  FileName = fileName;
  if (auto *buffer = qobject_cast<QBuffer *>(&stream)) {
    m_data = buffer->data();
  } else {
    if (!stream.isSequential())
      stream.seek(0);
    m_data = stream.readAll();
  }
}

QByteArray TInSPIAbleFromStream::ReadHead(qsizetype size) {
  return m_data.left(size);
}

bool TInSPIAbleFromStream::CallArgs(int offset, QByteArray &, const char *&buf, int32_t &len,
                                    uint32_t &flag) const {
  // Nothing is left when the data ends at or before the offset: 100 bytes at offset 128 give -28.
  // The upper bound is there because len has 32 bits.
  const qint64 rest = qint64(m_data.size()) - offset;
  if (rest <= 0 || rest > INT32_MAX)
    return false;
  buf = m_data.constData() + offset;
  len = int32_t(rest);
  flag = 1;
  return true;
}

// ---------------------------------------------------------------- TSPIGraphic

TSPIGraphic::~TSPIGraphic() = default;

void TSPIGraphic::LoadFromFile(const QString &fileName) {
  load(std::make_unique<TInSPIAbleFromFile>(fileName));
}

void TSPIGraphic::LoadFromStreamWithName(QIODevice &stream, const QString &fileName) {
  load(std::make_unique<TInSPIAbleFromStream>(stream, fileName));
}

// Drops the previous picture first, so a failed load leaves the graphic empty. The data object
// becomes a member only after it has decoded.
void TSPIGraphic::load(std::unique_ptr<TInSPIAbleData> data) {
  m_data.reset();
  m_layout = {};
  m_palette.clear();
  m_image = QImage();
  data->Owner = this;
  data->OnProgress = [this](const TProgressEventArgs &args) {
    if (OnProgress)
      OnProgress(args);
  };
  data->Decode();
  if (data->Failed())
    throw EInvalidGraphic(kCouldNotDecode);
  m_data = std::move(data);
  ensureInfo();
}

// Repeats the layout check because attempt() discards its result, and copies the palette out so
// that it survives FreeHandles().
void TSPIGraphic::ensureInfo() {
  const void *info = m_data->BitmapInfo();
  if (!CheckDibLayout(info, blockSize(info), blockSize(m_data->Bits()), m_layout))
    return;
  const auto *table = static_cast<const unsigned char *>(info) + kDibHeaderSize;
  m_palette.reserve(m_layout.colors);
  for (int i = 0; i < m_layout.colors; ++i) {
    const unsigned char *q = table + 4 * i; // blue, green, red, reserved
    m_palette.append(qRgb(q[2], q[1], q[0]));
  }
}

void TSPIGraphic::FreeHandles() {
  if (m_data)
    m_data->FreeHandles();
}

// Puts a 14-byte file header before the two blocks. A 5 x 2 picture of 24 bits has its pixels at
// 14 + 40 = 54 and a size of 54 + 32 = 86. Bytes not written stay 0.
QByteArray TSPIGraphic::SaveToBmp() const {
  if (Empty() || m_layout.headerSize == 0)
    return QByteArray();
  const qint64 offBits = kBmpFileHeaderSize + m_layout.headerSize;
  QByteArray bmp(qsizetype(offBits + m_layout.imageSize), '\0');
  char *p = bmp.data();
  p[0] = 'B';
  p[1] = 'M';
  qToLittleEndian<quint32>(quint32(bmp.size()), p + 2);
  qToLittleEndian<quint32>(quint32(offBits), p + 10);
  std::memcpy(p + kBmpFileHeaderSize, m_data->BitmapInfo(), size_t(m_layout.headerSize));
  // Some plug-ins leave the plane count 0; BMP readers insist on 1.
  qToLittleEndian<quint16>(1, p + kBmpFileHeaderSize + offsetof(SPIBitmapInfoHeader, biPlanes));
  std::memcpy(p + offBits, m_data->Bits(), size_t(m_layout.imageSize));
  return bmp;
}

// Converts on first use and returns the cached image afterwards, even once the blocks are freed. A
// failed conversion is not cached.
QImage TSPIGraphic::ToImage() const {
  if (!m_image.isNull() || Empty())
    return m_image;
  QImage image;
  if (!image.loadFromData(SaveToBmp(), "BMP"))
    return QImage();
  if (FourBit() && image.format() == QImage::Format_Indexed8)
    image.setColorTable(m_palette);
  m_image = CoverColorIndices(image);
  return m_image;
}

void TSPIGraphic::Draw(QPainter &painter, const QRect &rect) const {
  const QImage image = ToImage();
  if (!image.isNull())
    painter.drawImage(rect, image);
}

// ---------------------------------------------------------------- TSPIBitmap

void TSPIBitmap::progress(TProgressStage stage, int percent, bool redrawNow, const QRect &rect,
                          const QString &msg) {
  if (OnProgress)
    OnProgress({this, stage, percent, redrawNow, rect, msg});
}

// Tries both readers in an order set by the extension: Qt's BMP reader first for .bmp, the
// plug-ins first otherwise. rewind runs after a failed try so that the next one starts from the
// same place.
void TSPIBitmap::loadWith(const QString &fileName,
                          const std::function<void(TSPIGraphic &)> &loadSpi,
                          const std::function<QImage()> &loadBmp,
                          const std::function<void()> &rewind) {
  std::unique_ptr<TSPIGraphic> decoded;
  QImage bmp;
  auto trySpi = [&] {
    auto graphic = std::make_unique<TSPIGraphic>();
    graphic->OnProgress = [this](const TProgressEventArgs &args) {
      // The inner ending is held back, since another reader may still follow; finish() sends the
      // single one for the whole load.
      if (args.stage != TProgressStage::psEnding)
        progress(args.stage, args.percent, args.redrawNow, args.rect, args.msg);
    };
    // Any exception counts as a failed try, one thrown by a progress handler included, and the
    // load moves on.
    try {
      loadSpi(*graphic);
      decoded = std::move(graphic);
      return true;
    } catch (...) {
      rewind();
      return false;
    }
  };
  auto tryBmp = [&] {
    try {
      bmp = loadBmp();
    } catch (...) {
      bmp = QImage();
    }
    if (bmp.isNull())
      rewind();
    return !bmp.isNull();
  };
  auto finish = [&] {
    progress(TProgressStage::psEnding, 100, true, QRect(0, 0, Image.width(), Image.height()),
             QStringLiteral("Loaded Graphic"));
  };
  try {
    if (fileExt(fileName).toUpper() == QLatin1String(".BMP")) {
      if (!tryBmp())
        trySpi();
    } else if (!trySpi()) {
      tryBmp();
    }
    if (!bmp.isNull())
      Image = CoverColorIndices(bmp);
    else
      AssignDecoded(std::move(decoded));
  } catch (...) {
    // Image is assigned only on success, so after a failure this reports the size of the picture
    // held before.
    finish();
    throw;
  }
  finish();
}

void TSPIBitmap::LoadFromFile(const QString &fileName) {
  loadWith(
      fileName, [&](TSPIGraphic &g) { g.LoadFromFile(fileName); },
      [&] {
        QImageReader reader(fileName, "BMP");
        // Without this Qt could fall back on the content and read another format.
        reader.setAutoDetectImageFormat(false);
        return reader.read();
      },
      [] {});
}

void TSPIBitmap::LoadFromStreamWithName(QIODevice &stream, const QString &fileName) {
  // Rewinding returns here rather than to 0, as the picture may start inside the stream. A
  // sequential stream cannot go back, so a second try sees only what is left.
  const qint64 start = stream.pos();
  loadWith(
      fileName, [&](TSPIGraphic &g) { g.LoadFromStreamWithName(stream, fileName); },
      [&] {
        QImageReader reader(&stream, "BMP");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
      },
      [&] {
        if (!stream.isSequential())
          stream.seek(start);
      });
}

// Throws for a missing graphic or one that gives no image, leaving Image as it was. The blocks are
// freed right after the conversion, so they and the finished image do not stay in memory together.
void TSPIBitmap::AssignDecoded(std::unique_ptr<TSPIGraphic> graphic) {
  if (!graphic)
    throw EInvalidGraphic(kCouldNotDecode);
  const QImage image = graphic->ToImage();
  graphic->FreeHandles();
  if (image.isNull())
    throw EInvalidGraphic(kCouldNotDecode);
  Image = image;
}

// Unlike AssignDecoded(), this accepts a graphic without an image and then makes Image null.
void TSPIBitmap::Assign(const TSPIGraphic &graphic) {
  Image = graphic.ToImage();
}

TGraphicClass SPIBitmapGraphicClass() {
  TGraphicClass cls;
  cls.load = [](const QString &fileName) {
    TSPIBitmap bitmap;
    // Callers of load get a null image in place of an exception.
    try {
      bitmap.LoadFromFile(fileName);
    } catch (const std::exception &) {
      return QImage();
    }
    return bitmap.Image;
  };
  return cls;
}

void UnregisterSPIBitmapFormats() {
  TPictureFormats::Instance().UnregisterClass(QStringLiteral("TSPIBitmap"));
}

} // namespace zy

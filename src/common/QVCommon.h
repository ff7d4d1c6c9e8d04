#pragma once

// Vocabulary shared by the data store and the windows: scrap types, the
// program's message table and the small records passed between them.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <stdexcept>

// Stored as its ordinal in qv_scrap.file_type; the ordinal also picks the
// viewer and the zoom group, so the order is fixed.
enum QVScrapType : std::uint8_t {
  cFTYPE_ID_NONE,
  cFTYPE_ID_TXT,
  cFTYPE_ID_RTF,
  cFTYPE_ID_BMP,
  cFTYPE_ID_ICO,
  cFTYPE_ID_WMF,
  cFTYPE_ID_JPG,
  cFTYPE_ID_HTM,
  cFTYPE_ID_PDF,
  cFTYPE_ID_GIF,
  cFTYPE_ID_TIFF,
  cFTYPE_ID_MAG,
  cFTYPE_ID_PI,
  cFTYPE_ID_PIC,
  cFTYPE_ID_PIC2,
  cFTYPE_ID_XLD4,
  cFTYPE_ID_CUR,
  cFTYPE_ID_HLP,
  cFTYPE_ID_DOC,
  cFTYPE_ID_XLS,
  cFTYPE_ID_PPT,
  cFTYPE_ID_DWF,
  cFTYPE_ID_SUSIE,
  cFTYPE_ID_PNG,
  cFTYPE_ID_URL,
  cFTYPE_ID_SVG,
  cFTYPE_ID_GRAPHICEX,
};

inline constexpr int kScrapTypeCount = 27;

// The picture types that only image plug-ins decode (GIF, TIFF, MAG, PI, PIC,
// PIC2, XLD4 and the plug-in type itself).
inline constexpr bool IsPluginPictureType(int t) {
  return (t >= cFTYPE_ID_GIF && t <= cFTYPE_ID_XLD4) || t == cFTYPE_ID_SUSIE;
}

// Display names indexed by QVScrapType (UTF-8).
extern const char *const ScrapTypeNames[kScrapTypeCount];

// The display name of an ordinal; empty for one outside 0..26.
QString ScrapTypeName(int ordinal);

// The program's message table, keyed by resource id (65072..65145). An id
// that is not in the table gives an empty text.
QString QVMessage(int id);

// The message with each "%s" replaced in turn by the next argument. Arguments
// are inserted literally, so a "%s" inside one is left alone.
QString QVMessage(int id, const QStringList &args);

// The general error of the program's own units: a message text shown to the
// user as it stands.
class EQVError : public std::runtime_error {
public:
  explicit EQVError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const { return message_; }

private:
  QString message_;
};

// A new scrap handed to the data module.
struct TRecScrap {
  std::int32_t BookId = -1;
  std::int32_t PageId = -1;
  std::int32_t ScrapId = -1; // allocated on insert; makers put -1
  QString FileName;          // path, or the member name of an archived scrap
  QVScrapType FileType = cFTYPE_ID_NONE;
  QString ArcFileName; // archive path; empty for a plain file
  std::int32_t Reserved = -1;
};

// Item data of the sort dialog's scrap list.
struct TRecBookmark {
  std::int32_t BookmarkId = 0; // 0: the scrap has no bookmark
  QString Title;
};

// Kinds of TNodeInfo.
inline constexpr std::uint8_t cNODE_BOOK = 0;
inline constexpr std::uint8_t cNODE_PAGE = 1;
inline constexpr std::uint8_t cNODE_SCRAP = 2;
inline constexpr std::uint8_t cNODE_ROOT = 255;

// The record every tree node and list item of books, pages and scraps
// carries. Kept by value in the item's data (role kNodeInfoRole), so there is
// nothing to free when a list or tree is emptied.
struct TNodeInfo {
  std::uint8_t Kind = cNODE_ROOT;
  std::int32_t BookId = -1;
  std::int32_t PageId = -1;
  std::int32_t ScrapId = -1;

  friend bool operator==(const TNodeInfo &, const TNodeInfo &) = default;
};

// The item-data role under which list and tree items keep their TNodeInfo.
inline constexpr int kNodeInfoRole = Qt::UserRole;

// A filled record; kind -1 (the root) is stored as 255.
inline TNodeInfo NewNodeInfo(int kind, std::int32_t bookId, std::int32_t pageId,
                             std::int32_t scrapId) {
  return TNodeInfo{static_cast<std::uint8_t>(kind), bookId, pageId, scrapId};
}

// Whether a record names the root, a book, a page or a scrap with ids as the
// database gives them out: the ids of the item and the levels above it not
// negative (scraps count from 1), -1 for the levels below it; the root has
// none. Records read back from files or the clipboard are checked with it.
bool NodeIdsFit(const TNodeInfo &info);

Q_DECLARE_METATYPE(TNodeInfo)
Q_DECLARE_METATYPE(TRecBookmark)
Q_DECLARE_METATYPE(TRecScrap)

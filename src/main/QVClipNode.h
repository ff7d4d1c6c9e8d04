#pragma once

// The record that names a cut or copied book, page or scrap on the
// clipboard, under the MIME type AppInf->ClipboardFormat: 28 bytes,
// little-endian. It names a tree node and a list row of the running program
// and means nothing to any other.
//
//   0  1  operation: 1 cut, 2 copy
//   1  3  padding
//   4  4  the source's tree node (see TFormMain::NodeHandle), 0 for none
//   8  4  the source's row in the scrap list, -1 when taken from the tree
//  12 16  the source's TNodeInfo: kind byte, 3 bytes padding, book, page
//         and scrap id

#include "src/common/QVCommon.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

inline constexpr int kClipNodeSize = 28;
inline constexpr std::uint8_t kClipCut = 1;
inline constexpr std::uint8_t kClipCopy = 2;

// Item-data roles of tree nodes: the cut mark (bool) and the node's handle
// for the clipboard record (uint, given on first use).
inline constexpr int kCutMarkRole = 0x0104;
inline constexpr int kNodeHandleRole = 0x0105;

struct TClipNodeInfo {
  std::uint8_t Operation = 0;
  std::uint32_t TreeNode = 0;
  std::int32_t ListIndex = -1;
  TNodeInfo NodeInfo;

  friend bool operator==(const TClipNodeInfo &, const TClipNodeInfo &) = default;
};

QByteArray EncodeClipNode(const TClipNodeInfo &record);
// False, leaving the record alone, unless the bytes are exactly one record of
// a cut or copy of a book, page or scrap (NodeIdsFit) from the tree or a list
// row.
bool DecodeClipNode(const QByteArray &bytes, TClipNodeInfo &record);

// What the clipboard holds, kept from its change notifications: the update
// rules ask on every idle pass, and on X11 each query of the clipboard is a
// round trip to the program that owns it.
class TQVClipboardState : public QObject {
public:
  static TQVClipboardState &Instance();

  // Whether the clipboard holds text.
  bool HasText();
  // The node record, when the clipboard holds a well-formed one.
  bool Node(TClipNodeInfo &record);
  // Read the clipboard again at the next question (after writing to it).
  void MarkStale() { stale_ = true; }

private:
  explicit TQVClipboardState(QObject *parent);
  void Refresh();

  bool stale_ = true;
  bool hasText_ = false;
  bool hasNode_ = false;
  TClipNodeInfo node_;
};

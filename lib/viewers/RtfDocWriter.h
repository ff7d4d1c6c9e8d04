#pragma once

// Builds the text document of a rich-text file from what the reader makes
// of it: runs of text with one character state each, paragraph ends with the
// paragraph state in force at the mark, table cells and rows laid out as
// tab-separated text rows, and pictures. It holds the font and colour tables
// the states refer to, and stops taking text at the character limit.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextOption>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class QTextDocument;

namespace zy {

struct RtfFont {
  QString name;
  int charset = 1;  // the default set: the document's code page
  int codePage = 0; // \cpgN; 0 when the charset decides
  QFont::StyleHint hint = QFont::AnyStyle;
};

struct RtfCharState {
  int font = -1;       // font number; -1 = the document's default font
  int halfPoints = 24; // \fsN
  int foreground = 0;  // colour table index; 0 = the viewer's own colour
  int background = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool hidden = false;
  std::int8_t vertical = 0; // 1 superscript, -1 subscript

  bool operator==(const RtfCharState &) const = default;
};

struct RtfTabStop {
  int twips = 0;
  QTextOption::TabType type = QTextOption::LeftTab;

  bool operator==(const RtfTabStop &) const = default;
};

struct RtfParaState {
  static constexpr int kMaxTabs = 32;
  Qt::Alignment align = Qt::AlignLeft;
  int leftTwips = 0;
  int rightTwips = 0;
  int firstTwips = 0;
  int beforeTwips = 0;
  int afterTwips = 0;
  bool inTable = false;
  int tabCount = 0;
  std::array<RtfTabStop, kMaxTabs> tabs{};

  bool operator==(const RtfParaState &) const = default;
};

// The row a \trowd defines: the right edge of each cell and the gap between
// a cell's edge and its text.
struct RtfTableRow {
  static constexpr size_t kMaxCells = 64;
  std::vector<int> cellRightTwips;
  int gapTwips = 0;
};

// Appends text as a document made of it with one insertion reads in plain
// text: line ends (CR LF counting one) and paragraph and line separators
// as LF, no-break spaces as spaces.
void AppendPlainText(QString &out, QStringView text);

class RtfDocWriter {
public:
  // The document is cleared and filled inside one edit block (ended by
  // Finish). At most maxChars characters are taken, paragraph ends and
  // pictures counting one each. Without a document only the text is kept,
  // as the document's plain text would read (see Text).
  RtfDocWriter(QTextDocument *doc, qsizetype maxChars);
  ~RtfDocWriter();
  RtfDocWriter(const RtfDocWriter &) = delete;
  RtfDocWriter &operator=(const RtfDocWriter &) = delete;

  std::map<int, RtfFont> &Fonts() { return m_fonts; }
  std::vector<QColor> &Colors() { return m_colors; }
  void SetDefaultFont(int font) { m_defaultFont = font; }
  int DefaultFont() const { return m_defaultFont; }
  const RtfFont *FindFont(int font) const;

  void AppendText(const QString &text, const RtfCharState &state);
  // \par: a new paragraph; inside a table cell a line break in the row.
  void EndParagraph(const RtfParaState &para, const RtfCharState &state);
  // \cell: the next text of the row starts at the next cell's tab stop.
  void EndCell() { ++m_pendingCells; }
  // \row: the row becomes one paragraph, tab stops at the cells' edges.
  void EndRow(const RtfParaState &para, const RtfTableRow &row, const RtfCharState &state);
  // A decoded picture shown at the given size in pixels. Without a document
  // the picture is only its place in the text: the image may be null.
  void InsertPicture(const QImage &image, QSizeF size, const RtfCharState &state);
  // Gives the last paragraph its state and ends the edit block.
  void Finish(const RtfParaState &para);

  // Without a document: what toPlainText() of the document would answer
  // (complete after Finish).
  const QString &Text() const { return m_text; }

  bool Full() const { return m_full; }
  qsizetype Characters() const { return m_chars; }
  int Pictures() const { return m_pictures; }

private:
  bool take(qsizetype count);
  void emitPendingCells();
  void flushRun();
  void setRunState(const RtfCharState &state);
  QTextCharFormat charFormat(const RtfCharState &state) const;
  QTextBlockFormat blockFormat(const RtfParaState &para, const RtfTableRow *row);
  static QTextBlockFormat makeBlockFormat(const RtfParaState &para, const RtfTableRow *row);
  void newBlock(const QTextBlockFormat &ending, const RtfCharState &state);

  QTextDocument *m_doc;
  QTextCursor m_cursor;
  qsizetype m_maxChars;
  qsizetype m_chars = 0;
  bool m_full = false;
  bool m_finished = false;
  bool m_undoWas = false;
  int m_pictures = 0;
  int m_pendingCells = 0;

  std::map<int, RtfFont> m_fonts;
  std::vector<QColor> m_colors;
  int m_defaultFont = -1;

  QTextBlockFormat m_blockFormat; // the format the cursor's block has now
  RtfParaState m_lastPara;        // the last paragraph state turned into a format
  QTextBlockFormat m_lastParaFormat;
  bool m_lastParaValid = false;
  QString m_run;
  QString m_text; // without a document
  RtfCharState m_runState;
  QTextCharFormat m_runFormat;
  bool m_runFormatValid = false;
};

} // namespace zy

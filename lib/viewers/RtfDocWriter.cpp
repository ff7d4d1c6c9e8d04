/*
 * Characters gather in one run while their character state stays the same; a change of state, a
 * picture, a new paragraph format or the end puts the run into the document in one insertion.
 * Without a document the same run goes through AppendPlainText into a string, so both modes share
 * the counting and the row layout. Text, tabs, pictures and paragraph ends first ask take() for
 * room. A paragraph's format is set when it ends, not when it starts. Finish must come last: it
 * writes the remaining run and closes the edit block opened by the constructor.
 */
#include "RtfDocWriter.h"

#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>

namespace zy {
namespace {

// Rich text measures in twips (1/1440 inch); the document in pixels at 96 dpi.
constexpr double kTwipsPerPixel = 15.0;
// Bounds that keep hostile measures from making an unusable layout.
constexpr int kMaxIndentTwips = 31680; // 22 inches
// 4 inches, or 384 pixels.
constexpr int kMaxSpaceTwips = 1440 * 4;
constexpr double kMaxPicturePixels = 16384;

// 64 bits: a sum of two measures read from the file may pass the range of int.
double Pixels(std::int64_t twips, int lo, int hi) {
  // Clamped while still in 64 bits, then divided: 720 twips give 48 pixels, and 100000 twips with
  // an upper bound of 31680 give 2112.
  return double(std::clamp<std::int64_t>(twips, lo, hi)) / kTwipsPerPixel;
}

} // namespace

void AppendPlainText(QString &out, QStringView text) {
  out.reserve(out.size() + text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    switch (c) {
    case u'\r':
      if (i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      out.append(u'\n');
      break;
    case u'\n':
    case 0xFDD0: // the beginning and end of a frame
    case 0xFDD1:
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
      out.append(u'\n');
      break;
    case QChar::Nbsp:
      out.append(u' ');
      break;
    default:
      out.append(QChar(c));
    }
  }
}

RtfDocWriter::RtfDocWriter(QTextDocument *doc, qsizetype maxChars)
    : m_doc(doc), m_maxChars(maxChars) {
  if (!doc)
    return;
  // Kept for Finish to put back; undo is off while the document is filled, so the filling leaves
  // no undo steps.
  m_undoWas = doc->isUndoRedoEnabled();
  doc->clear();
  doc->setUndoRedoEnabled(false);
  m_cursor = QTextCursor(doc);
  m_cursor.beginEditBlock();
  // newBlock compares against this, so it must match the format of the cursor's block from the
  // start.
  m_blockFormat = m_cursor.blockFormat();
}

RtfDocWriter::~RtfDocWriter() {
  // Does nothing after an explicit Finish; without one it closes the edit block and restores the
  // undo setting.
  Finish(RtfParaState{});
}

const RtfFont *RtfDocWriter::FindFont(int font) const {
  // A negative number asks for the default font. A number without a table entry gives null, and
  // charFormat then sets no family.
  auto it = m_fonts.find(font < 0 ? m_defaultFont : font);
  return it == m_fonts.end() ? nullptr : &it->second;
}

// All or nothing: with 7 of 10 characters taken, a request for 4 adds none and marks the writer
// full. From then on even a request for 1 is refused.
bool RtfDocWriter::take(qsizetype count) {
  if (m_full || m_chars + count > m_maxChars) {
    m_full = true;
    return false;
  }
  m_chars += count;
  return true;
}

// Cell ends become tabs only once text or a picture follows them, so empty cells between texts
// keep their places while those at the row's end leave no trailing tabs.
void RtfDocWriter::emitPendingCells() {
  if (m_pendingCells > 0 && take(m_pendingCells))
    m_run.append(QString(m_pendingCells, QLatin1Char('\t')));
  m_pendingCells = 0;
}

void RtfDocWriter::setRunState(const RtfCharState &state) {
  // The flag covers the first call, when m_runState equals a default state but no format has been
  // built from it yet.
  if (m_runFormatValid && state == m_runState)
    return;
  // The old run must go out before m_runFormat changes, because flushRun inserts with that format.
  flushRun();
  m_runState = state;
  if (m_doc)
    m_runFormat = charFormat(state);
  m_runFormatValid = true;
}

void RtfDocWriter::flushRun() {
  if (!m_doc) {
    AppendPlainText(m_text, m_run);
    m_run.clear();
    return;
  }
  if (!m_run.isEmpty()) {
    m_cursor.insertText(m_run, m_runFormat);
    m_run.clear();
  }
}

void RtfDocWriter::AppendText(const QString &text, const RtfCharState &state) {
  if (m_full || text.isEmpty())
    return;
  // State first, tabs second: the tabs then carry the format of the text they lead to.
  setRunState(state);
  emitPendingCells();
  if (take(text.size())) {
    m_run.append(text);
    return;
  }
  // The last text that fits, never half of a surrogate pair.
  qsizetype room = m_maxChars - m_chars;
  if (room > 0 && text.at(room - 1).isHighSurrogate())
    --room;
  if (room > 0) {
    m_run.append(QStringView(text).left(room));
    m_chars += room;
  }
}

void RtfDocWriter::EndParagraph(const RtfParaState &para, const RtfCharState &state) {
  // The whole row is one block, so a paragraph mark inside a cell may only break the line; the
  // separator counts as one character.
  if (para.inTable) {
    AppendText(QString(QChar::LineSeparator), state);
    return;
  }
  m_pendingCells = 0;
  if (!take(1))
    return;
  // Without a document the current format is passed back, so newBlock sees no change and puts a
  // separator into the run without using the cursor.
  newBlock(m_doc ? blockFormat(para, nullptr) : m_blockFormat, state);
}

void RtfDocWriter::EndRow(const RtfParaState &para, const RtfTableRow &row,
                          const RtfCharState &state) {
  m_pendingCells = 0; // the last cell's end adds no tab
  if (!take(1))
    return;
  newBlock(m_doc ? blockFormat(para, &row) : m_blockFormat, state);
}

void RtfDocWriter::newBlock(const QTextBlockFormat &ending, const RtfCharState &state) {
  setRunState(state);
  // Paragraph properties are those in force at the paragraph mark. A block
  // takes its predecessor's on creation, and most paragraphs keep them: their
  // ends then go into the run, and the run's insertion makes the blocks.
  if (ending == m_blockFormat) {
    m_run.append(QChar::ParagraphSeparator);
    return;
  }
  flushRun();
  // The ended paragraph gets its format while the cursor is still in it. The new block starts with
  // the same one, which m_blockFormat records for the next comparison.
  m_cursor.setBlockFormat(ending);
  m_cursor.insertBlock(ending, m_runFormat);
  m_blockFormat = ending;
}

void RtfDocWriter::InsertPicture(const QImage &image, QSizeF size, const RtfCharState &state) {
  if (m_full || (m_doc && image.isNull()))
    return;
  setRunState(state);
  emitPendingCells();
  if (!take(1))
    return;
  if (!m_doc) {
    m_run.append(QChar::ObjectReplacementCharacter);
    ++m_pictures;
    return;
  }
  flushRun();
  // The rising count gives each picture a resource name of its own.
  const QString name = QStringLiteral("rtf-picture:%1").arg(++m_pictures);
  m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
  // The larger side is brought down to the bound and the other follows: 32768 by 1024 becomes
  // 16384 by 512.
  if (size.width() > kMaxPicturePixels || size.height() > kMaxPicturePixels)
    size.scale(kMaxPicturePixels, kMaxPicturePixels, Qt::KeepAspectRatio);
  QTextImageFormat f;
  f.merge(m_runFormat);
  f.setName(name);
  f.setWidth(std::max(1.0, size.width()));
  f.setHeight(std::max(1.0, size.height()));
  m_cursor.insertImage(f);
}

void RtfDocWriter::Finish(const RtfParaState &para) {
  if (m_finished)
    return;
  m_finished = true;
  flushRun();
  if (!m_doc)
    return;
  // The last paragraph has no mark of its own to set its format, so that happens here, before the
  // edit block ends.
  if (const QTextBlockFormat last = blockFormat(para, nullptr); last != m_blockFormat)
    m_cursor.setBlockFormat(last);
  m_cursor.endEditBlock();
  m_doc->setUndoRedoEnabled(m_undoWas);
}

QTextCharFormat RtfDocWriter::charFormat(const RtfCharState &s) const {
  QTextCharFormat f;
  if (const RtfFont *font = FindFont(s.font)) {
    if (!font->name.isEmpty())
      f.setFontFamilies(QStringList{font->name});
    if (font->hint != QFont::AnyStyle)
      f.setFontStyleHint(font->hint);
  }
  // Half-points to points, kept between 1 and 1638: 24 gives 12 points.
  f.setFontPointSize(std::clamp(s.halfPoints, 2, 3276) / 2.0);
  if (s.bold)
    f.setFontWeight(QFont::Bold);
  if (s.italic)
    f.setFontItalic(true);
  if (s.underline)
    f.setFontUnderline(true);
  if (s.strike)
    f.setFontStrikeOut(true);
  const auto colour = [this](int index) {
    // Index 0 and indexes outside the table give an invalid colour, for which no brush is set.
    return index > 0 && index < static_cast<int>(m_colors.size()) ? m_colors[index] : QColor();
  };
  if (QColor c = colour(s.foreground); c.isValid())
    f.setForeground(c);
  if (QColor c = colour(s.background); c.isValid())
    f.setBackground(c);
  if (s.vertical > 0)
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  else if (s.vertical < 0)
    f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  return f;
}

QTextBlockFormat RtfDocWriter::blockFormat(const RtfParaState &p, const RtfTableRow *row) {
  // Rows pass by this one-entry cache: their format also depends on the cell edges, which the
  // paragraph state does not hold.
  if (!row && m_lastParaValid && p == m_lastPara)
    return m_lastParaFormat;
  QTextBlockFormat f = makeBlockFormat(p, row);
  if (!row) {
    m_lastPara = p;
    m_lastParaFormat = f;
    m_lastParaValid = true;
  }
  return f;
}

QTextBlockFormat RtfDocWriter::makeBlockFormat(const RtfParaState &p, const RtfTableRow *row) {
  QTextBlockFormat f;
  f.setAlignment(p.align);
  const double left = Pixels(p.leftTwips, 0, kMaxIndentTwips);
  f.setLeftMargin(left);
  f.setRightMargin(Pixels(p.rightTwips, 0, kMaxIndentTwips));
  // A hanging first line may reach back to the page edge, no further.
  f.setTextIndent(std::max(-left, Pixels(p.firstTwips, -kMaxIndentTwips, kMaxIndentTwips)));
  f.setTopMargin(Pixels(p.beforeTwips, 0, kMaxSpaceTwips));
  f.setBottomMargin(Pixels(p.afterTwips, 0, kMaxSpaceTwips));

  QList<QTextOption::Tab> tabs;
  for (int i = 0; i < p.tabCount; ++i) {
    QTextOption::Tab t(Pixels(p.tabs[i].twips, 0, kMaxIndentTwips), p.tabs[i].type);
    if (t.type == QTextOption::DelimiterTab)
      t.delimiter = QLatin1Char('.');
    tabs.append(t);
  }
  // A row without tab stops of its own lines its cells up at their edges.
  if (row && tabs.isEmpty()) {
    // The last edge starts no cell, so it gets no stop. Edges at 3000 and 6000 with a gap of 100
    // and no left margin give one stop at 3100 twips, about 207 pixels.
    const size_t cells = row->cellRightTwips.size();
    for (size_t i = 0; i + 1 < cells; ++i)
      tabs.append(QTextOption::Tab(
          Pixels(std::int64_t(row->cellRightTwips[i]) + row->gapTwips, 0, kMaxIndentTwips) - left,
          QTextOption::LeftTab));
  }
  std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab &a, const QTextOption::Tab &b) {
    return a.position < b.position;
  });
  if (!tabs.isEmpty())
    f.setTabPositions(tabs);
  return f;
}

} // namespace zy

/*
 * Turns rich text into a document or a plain string, and takes data without the rich text header
 * as plain text. Read pulls tokens from the lexer and acts on them according to the destination of
 * the innermost group. Text bytes wait in m_bytes until something may change their code page or
 * place; flushBytes then decodes them and deliver hands the result to the writer or to a font's
 * name. Each brace level has its own copy of the formatting state, while the picture, colour, row
 * and font entry being read are shared by all levels. The public functions at the end choose
 * between the rich and plain paths and add file reading.
 */
#include "RtfReader.h"

#include "RtfCodePages.h"
#include "RtfDocWriter.h"
#include "RtfLexer.h"
#include "lib/platform/SjisCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTextDocument>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace zy {
namespace {

// The control words this reader acts on. Everything else is passed over.
// clang-format off
enum class Cmd : std::uint8_t {
  // destinations
  FontTable, ColorTable, Pict, ShapePict, SkipDest,
  // document
  Deff, AnsiCpg, CharSet, Uc, U,
  // font table entries and colours
  F, FCharset, Cpg, FNil, FRoman, FSwiss, FModern, FScript, FDecor, Red, Green, Blue,
  // characters
  Plain, B, I, Ul, UlNone, Strike, Fs, Cf, Cb, Super, Sub, NoSuperSub, Hidden,
  // paragraphs and tables
  Pard, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Tx, Tb, Tqr, Tqc, Tqdec, InTbl,
  // NestRow is apart from Row because a nested row only breaks the line in the outer row, whereas
  // nested cells are treated as ordinary ones.
  Trowd, Cellx, Trgaph, Cell, Row, NestRow,
  // text
  Par, Line, Tab, Char,
  // pictures
  PngBlip, JpegBlip, OtherBlip, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
};
// clang-format on

struct CmdInfo {
  Cmd cmd;
  char16_t ch = 0;            // Cmd::Char: the character the word stands for
  std::uint16_t codePage = 0; // Cmd::CharSet: the document's code page
};

// Built once, on the first call. The keys are views of string literals, which live as long as the
// program, so no name is copied. Since emplace keeps an existing key, a word listed twice would
// keep its first meaning.
const std::unordered_map<std::string_view, CmdInfo> &Commands() {
  static const std::unordered_map<std::string_view, CmdInfo> table = [] {
    std::unordered_map<std::string_view, CmdInfo> t;
    // Destinations that hold no body text. ("\*" marks most others.)
    for (const char *w : {"stylesheet",   "info",       "header",    "headerl",
                          "headerr",      "headerf",    "footer",    "footerl",
                          "footerr",      "footerf",    "footnote",  "nonshppict",
                          "fldinst",      "xe",         "tc",        "txe",
                          "rxe",          "pn",         "pntxta",    "pntxtb",
                          "objdata",      "objclass",   "listtable", "listoverridetable",
                          "revtbl",       "rsidtbl",    "themedata", "colorschememapping",
                          "latentstyles", "datastore",  "template",  "bkmkstart",
                          "bkmkend",      "annotation", "atnid",     "atnauthor",
                          "shpinst",      "generator",  "userprops", "docvar"})
      t.emplace(w, CmdInfo{Cmd::SkipDest});
    // clang-format off
    const std::pair<const char *, Cmd> words[] = {
        {"fonttbl", Cmd::FontTable}, {"colortbl", Cmd::ColorTable}, {"pict", Cmd::Pict},
        {"shppict", Cmd::ShapePict}, {"deff", Cmd::Deff}, {"ansicpg", Cmd::AnsiCpg},
        {"uc", Cmd::Uc}, {"u", Cmd::U}, {"f", Cmd::F}, {"fcharset", Cmd::FCharset},
        {"cpg", Cmd::Cpg}, {"fnil", Cmd::FNil}, {"froman", Cmd::FRoman},
        {"fswiss", Cmd::FSwiss}, {"fmodern", Cmd::FModern}, {"fscript", Cmd::FScript},
        {"fdecor", Cmd::FDecor}, {"ftech", Cmd::FNil}, {"fbidi", Cmd::FNil},
        {"red", Cmd::Red}, {"green", Cmd::Green}, {"blue", Cmd::Blue},
        {"plain", Cmd::Plain}, {"b", Cmd::B}, {"i", Cmd::I}, {"ulnone", Cmd::UlNone},
        {"strike", Cmd::Strike}, {"striked", Cmd::Strike}, {"fs", Cmd::Fs}, {"cf", Cmd::Cf},
        {"cb", Cmd::Cb}, {"highlight", Cmd::Cb}, {"super", Cmd::Super}, {"sub", Cmd::Sub},
        {"nosupersub", Cmd::NoSuperSub}, {"v", Cmd::Hidden}, {"pard", Cmd::Pard},
        {"ql", Cmd::Ql}, {"qc", Cmd::Qc}, {"qr", Cmd::Qr}, {"qj", Cmd::Qj}, {"qd", Cmd::Qj},
        {"li", Cmd::Li}, {"lin", Cmd::Li}, {"ri", Cmd::Ri}, {"rin", Cmd::Ri}, {"fi", Cmd::Fi},
        {"sb", Cmd::Sb}, {"sa", Cmd::Sa}, {"tx", Cmd::Tx}, {"tb", Cmd::Tb}, {"tqr", Cmd::Tqr},
        {"tqc", Cmd::Tqc}, {"tqdec", Cmd::Tqdec}, {"intbl", Cmd::InTbl},
        {"trowd", Cmd::Trowd}, {"cellx", Cmd::Cellx}, {"trgaph", Cmd::Trgaph},
        {"cell", Cmd::Cell}, {"nestcell", Cmd::Cell}, {"row", Cmd::Row},
        {"nestrow", Cmd::NestRow}, {"par", Cmd::Par}, {"sect", Cmd::Par}, {"page", Cmd::Par},
        {"line", Cmd::Line}, {"tab", Cmd::Tab}, {"pngblip", Cmd::PngBlip},
        {"jpegblip", Cmd::JpegBlip}, {"emfblip", Cmd::OtherBlip},
        {"wmetafile", Cmd::OtherBlip}, {"macpict", Cmd::OtherBlip},
        {"pmmetafile", Cmd::OtherBlip}, {"dibitmap", Cmd::OtherBlip},
        {"wbitmap", Cmd::OtherBlip}, {"picwgoal", Cmd::PicWGoal},
        {"pichgoal", Cmd::PicHGoal}, {"picscalex", Cmd::PicScaleX},
        {"picscaley", Cmd::PicScaleY}};
    // clang-format on
    for (const auto &[w, c] : words)
      t.emplace(w, CmdInfo{c});
    const std::pair<const char *, int> charSets[] = {{"ansi", kRtfCodePageAnsi},
                                                     {"mac", kRtfCodePageMac},
                                                     {"pc", kRtfCodePagePc},
                                                     {"pca", kRtfCodePagePca}};
    for (const auto &[w, cp] : charSets)
      t.emplace(w, CmdInfo{Cmd::CharSet, 0, static_cast<std::uint16_t>(cp)});
    // The document shows one kind of underline, so all these styles share a command; a parameter
    // of 0 switches any of them off.
    for (const char *w : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                          "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd",
                          "ulthldash", "ululdbwave", "ulw", "ulwave"})
      t.emplace(w, CmdInfo{Cmd::Ul});
    const std::pair<const char *, char16_t> chars[] = {
        {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C},
        {"ltrmark", 0x200E}, {"rtlmark", 0x200F}};
    for (const auto &[w, c] : chars)
      t.emplace(w, CmdInfo{Cmd::Char, c});
    return t;
  }();
  return table;
}

// What the content of a group is used for; word and text both branch on it.
enum class Dest : std::uint8_t { Body, Skip, FontTable, ColorTable, Picture };

// The state of one brace level. openGroup copies it from the level outside and closeGroup drops
// it, so whatever a group changes here ends with the group.
struct Group {
  Dest dest = Dest::Body;
  bool starred = false; // "\*" seen, its control word still to come
  int ucSkip = 1;
  RtfCharState chr;
  RtfParaState para;
};

enum class PictType : std::uint8_t { Unknown, Png, Jpeg, Other };

// The picture being read. Its words and data may come from several nested groups, so it is kept in
// the reader and not in Group.
struct Picture {
  PictType type = PictType::Unknown;
  int widthGoal = 0; // twips
  int heightGoal = 0;
  int scaleX = 100; // percent
  int scaleY = 100;
  QByteArray data;
  // The first digit of a byte whose second is still to come, or -1. It outlives a text token,
  // since line ends split the hex data into many.
  int highNibble = -1;
  bool tooBig = false;
};

constexpr size_t kMaxFonts = 4096;
// Text bytes gathered before they are decoded, a long run taken piece by
// piece; a character cut by the piece's end waits for its other bytes.
constexpr size_t kMaxPendingBytes = 64 * 1024;
constexpr size_t kMaxColors = 4096;
// A font's name is no longer than this: a name as long as the file is no name.
constexpr qsizetype kMaxFontName = 256;

// Skips a UTF-8 mark and blanks; answers the header's code page (65001 for
// "{\urtf"), or 0 when the data is no rich text.
int RtfHeaderCodePage(std::string_view &data) {
  if (data.substr(0, 3) == "\xEF\xBB\xBF")
    data.remove_prefix(3);
  while (!data.empty() && (data.front() == ' ' || data.front() == '\t' || data.front() == '\r' ||
                           data.front() == '\n'))
    data.remove_prefix(1);
  // Only the prefix is tested and nothing of it is removed, so the reader still meets the opening
  // brace and the word itself.
  if (data.substr(0, 5) == "{\\rtf")
    return kRtfCodePageAnsi;
  if (data.substr(0, 6) == "{\\urtf")
    return kRtfCodePageUtf8;
  return 0;
}

// Reads one document and is used once: m_done, the writer and the limits already spent are not
// reset. Limits on depth, characters, fonts, colours and pictures each make it drop what goes
// beyond them and carry on or stop, never fail.
class Reader {
public:
  Reader(QTextDocument *doc, const RtfLimits &limits, int codePage)
      : m_limits(limits), m_decodePictures(doc || limits.decodePictures),
        m_out(doc, limits.maxChars), m_docCodePage(codePage) {}

  RtfReadInfo Read(std::string_view data);
  // Without a document: the text it would hold, once read.
  const QString &Text() const { return m_out.Text(); }

private:
  // The stack must not be empty; callers test this first, as tokens can come before the first
  // brace.
  Group &top() { return m_stack.back(); }
  void openGroup();
  void closeGroup();
  void text(std::string_view bytes);
  void symbol(unsigned char c);
  void word(const RtfToken &t);
  void bodyWord(const CmdInfo &info, const RtfToken &t);
  void fontTableWord(Cmd cmd, const RtfToken &t);
  void pictureWord(Cmd cmd, const RtfToken &t);
  void unicode(int code);
  void deliver(QString text);
  void gather(std::string_view bytes);
  void flushBytes(bool more = false);
  int codePage();
  bool skipFallback(RtfToken &t);
  void skipFallbackByte(unsigned char b);
  void finishFontEntry();
  void finishPicture();

  RtfLimits m_limits;
  bool m_decodePictures;
  RtfDocWriter m_out;
  int m_docCodePage;
  bool m_cpgGiven = false;
  RtfDecoder m_decoder;
  std::vector<Group> m_stack;
  int m_overflow = 0; // groups opened beyond the depth limit, passed over
  bool m_done = false;
  int m_skipLeft = 0;        // fallback characters still to skip after \uN
  bool m_skipInChar = false; // the last byte skipped leads a character: its trail goes too
  char16_t m_highSurrogate = 0;
  std::string m_bytes; // text bytes not yet decoded
  RtfParaState m_lastPara;
  RtfTableRow m_row;
  QTextOption::TabType m_tabType = QTextOption::LeftTab;
  // font table entry being read
  int m_fontEntry = -1;
  // colour being read
  int m_rgb[3] = {0, 0, 0};
  bool m_colorSet = false;
  Picture m_pict;
  int m_decodes = 0;
  // Bytes that decoded pictures may still take, shared by all pictures of the document.
  qint64 m_pictureMemoryLeft = m_limits.maxPictureMemory;
};

RtfReadInfo Reader::Read(std::string_view data) {
  RtfLexer lexer(data);
  while (!m_done && !m_out.Full()) {
    RtfToken t = lexer.Next();
    if (t.kind == RtfTokenKind::End)
      break;
    // Only braces are counted here, to find the end of the group that went too deep. Its words and
    // text have no effect, and the stack stays as it was.
    if (m_overflow > 0) {
      if (t.kind == RtfTokenKind::GroupOpen)
        ++m_overflow;
      else if (t.kind == RtfTokenKind::GroupClose)
        --m_overflow;
      continue;
    }
    // skipFallback may shorten a text token and answer false; the rest of that token is then read
    // normally.
    if ((m_skipLeft > 0 || m_skipInChar) && skipFallback(t))
      continue;
    switch (t.kind) {
    case RtfTokenKind::GroupOpen:
      openGroup();
      break;
    case RtfTokenKind::GroupClose:
      closeGroup();
      break;
    case RtfTokenKind::Text:
      if (!m_stack.empty())
        text(t.text);
      break;
    case RtfTokenKind::Byte:
      // Elsewhere these bytes have no use: picture data comes as plain hex digits or as binary.
      if (!m_stack.empty() && (top().dest == Dest::Body || top().dest == Dest::FontTable)) {
        const char b = static_cast<char>(t.ch);
        gather(std::string_view(&b, 1));
      }
      break;
    case RtfTokenKind::Symbol:
      if (!m_stack.empty())
        symbol(t.ch);
      break;
    case RtfTokenKind::Word:
      if (!m_stack.empty())
        word(t);
      break;
    case RtfTokenKind::Binary:
      if (!m_stack.empty() && top().dest == Dest::Picture && !m_pict.tooBig)
        m_pict.data.append(t.text.data(), static_cast<qsizetype>(t.text.size()));
      break;
    case RtfTokenKind::End:
      break;
    }
  }
  // Input that breaks off without closing its groups may leave bytes waiting; they must reach the
  // writer before Finish.
  flushBytes();
  // closeGroup keeps the paragraph state of the document's group, since by now the stack may be
  // empty.
  m_out.Finish(m_stack.empty() ? m_lastPara : top().para);
  RtfReadInfo info;
  info.truncated = m_out.Full();
  info.characters = m_out.Characters();
  info.pictures = m_out.Pictures();
  return info;
}

void Reader::openGroup() {
  // The waiting bytes were written in the outer group, so they are decoded before a new level is
  // on top.
  flushBytes();
  if (static_cast<int>(m_stack.size()) >= m_limits.maxDepth) {
    m_overflow = 1;
    return;
  }
  if (m_stack.empty()) {
    // The first group starts from the defaults; later ones copy the level around them.
    m_stack.emplace_back();
    return;
  }
  Group g = top();
  // A "\*" applies to the word after it in the same group and must not pass into a nested one.
  g.starred = false;
  m_stack.push_back(g);
}

void Reader::closeGroup() {
  // Must come before the pop: the bytes belong to the closing group, whose font decides the code
  // page and whose state formats them.
  flushBytes();
  if (m_stack.empty())
    return;
  const Group closing = m_stack.back();
  m_stack.pop_back();
  const Dest outer = m_stack.empty() ? Dest::Body : top().dest;
  // This runs for a group around one entry and again for the table itself; the second time no
  // entry is open and nothing happens.
  if (closing.dest == Dest::FontTable)
    finishFontEntry();
  // Groups nested in a picture inherit its destination, so the picture is complete only when the
  // outermost of them closes.
  if (closing.dest == Dest::Picture && outer != Dest::Picture)
    finishPicture();
  if (m_stack.empty()) {
    // The document's group is closed: whatever follows it is no part of it.
    m_lastPara = closing.para;
    m_done = true;
  }
}

void Reader::text(std::string_view bytes) {
  switch (top().dest) {
  case Dest::Body:
    gather(bytes);
    break;
  case Dest::FontTable:
    // A font's name ends at ";"; what follows it until the next entry is no name.
    if (m_fontEntry >= 0) {
      // With no ";" the position is npos and substr takes everything, so a name split over several
      // tokens keeps growing. "Arial;" gives "Arial" and ends the entry.
      const size_t semi = bytes.find(';');
      gather(bytes.substr(0, semi));
      if (semi != std::string_view::npos)
        finishFontEntry();
    }
    break;
  case Dest::ColorTable:
    // Each ";" ends one entry. A leading ";" has no colour words before it and stores an invalid
    // colour, which keeps place 0 for the default; "\red255\green0\blue0;" then becomes entry 1.
    for (char c : bytes) {
      if (c != ';')
        continue;
      if (m_out.Colors().size() < kMaxColors)
        m_out.Colors().push_back(m_colorSet ? QColor(m_rgb[0], m_rgb[1], m_rgb[2]) : QColor());
      m_rgb[0] = m_rgb[1] = m_rgb[2] = 0;
      m_colorSet = false;
    }
    break;
  case Dest::Picture:
    if (m_pict.tooBig)
      break;
    // Two digits make a byte, so "4" and "f" give 0x4F. Other characters, such as blanks, are
    // passed over.
    for (char c : bytes) {
      const int v = RtfHexDigit(static_cast<unsigned char>(c));
      if (v < 0)
        continue;
      if (m_pict.highNibble < 0) {
        m_pict.highNibble = v;
        continue;
      }
      m_pict.data.append(static_cast<char>(m_pict.highNibble * 16 + v));
      m_pict.highNibble = -1;
    }
    if (m_pict.data.size() > m_limits.maxPictureBytes) {
      // The flag makes the later data pass by unread, and assigning an empty array frees what was
      // gathered.
      m_pict.tooBig = true;
      m_pict.data = QByteArray();
    }
    break;
  case Dest::Skip:
    break;
  }
}

void Reader::symbol(unsigned char c) {
  Group &g = top();
  if (c == '*') {
    // Only noted here: the next word decides whether the group is skipped.
    g.starred = true;
    return;
  }
  if (g.dest != Dest::Body && g.dest != Dest::FontTable)
    return;
  // Escaped characters join the waiting bytes and are decoded together with their neighbours.
  if (c == '\\' || c == '{' || c == '}') {
    const char b = static_cast<char>(c);
    gather(std::string_view(&b, 1));
    return;
  }
  // No-break space, optional hyphen and no-break hyphen. They are characters already, so they go
  // around the decoder.
  const char16_t ch = c == '~' ? 0x00A0 : c == '-' ? 0x00AD : c == '_' ? 0x2011 : 0;
  if (!ch)
    return;     // index marks and the like
  flushBytes(); // the text written before the symbol stands before it
  deliver(QString(QChar(ch)));
}

// The "\*" mark is used up by whichever word comes first. A marked word turns its group into a
// skipped one unless it is the shape picture word, whose picture is wanted; an unmarked unknown
// word changes nothing. What remains goes to the handler of the group's destination.
void Reader::word(const RtfToken &t) {
  Group &g = top();
  const auto &table = Commands();
  const auto it = table.find(t.text);
  const bool starred = g.starred;
  g.starred = false;
  if (it == table.end()) {
    // An ignorable destination this reader does not know.
    if (starred)
      g.dest = Dest::Skip;
    return;
  }
  const CmdInfo info = it->second;
  if (starred && info.cmd != Cmd::ShapePict) {
    g.dest = Dest::Skip;
    return;
  }
  switch (g.dest) {
  case Dest::Skip:
    return;
  case Dest::ColorTable:
    if (info.cmd == Cmd::Red || info.cmd == Cmd::Green || info.cmd == Cmd::Blue) {
      // The index is the distance from Red, so Red, Green and Blue must stay next to each other in
      // Cmd, in this order: Blue gives 2.
      m_rgb[static_cast<int>(info.cmd) - static_cast<int>(Cmd::Red)] = std::clamp(t.param, 0, 255);
      m_colorSet = true;
    }
    return;
  case Dest::FontTable:
    fontTableWord(info.cmd, t);
    return;
  case Dest::Picture:
    pictureWord(info.cmd, t);
    return;
  case Dest::Body:
    // A body word may change the font or the formatting, or put something into the text, so the
    // bytes before it are delivered first under the old state.
    flushBytes();
    bodyWord(info, t);
    return;
  }
}

void Reader::fontTableWord(Cmd cmd, const RtfToken &t) {
  if (cmd == Cmd::F) {
    // An entry may lack its ";", so a new font number also closes the one before.
    finishFontEntry();
    auto &fonts = m_out.Fonts();
    // Past the limit new numbers are refused, but known ones may still be defined again. No entry
    // is open then, so the name that follows is dropped.
    if (t.param < 0 || (fonts.size() >= kMaxFonts && !fonts.count(t.param)))
      return;
    m_fontEntry = t.param;
    // A repeated number starts afresh: the earlier name, character set and hint are gone.
    fonts[m_fontEntry] = RtfFont{};
    return;
  }
  if (cmd == Cmd::U) {
    // The name's bytes so far must come before the character.
    flushBytes();
    unicode(t.param);
    m_skipLeft = top().ucSkip;
    m_skipInChar = false;
    return;
  }
  // Words that describe a font count only while an entry is open, that is, between its number and
  // its end.
  auto it = m_out.Fonts().find(m_fontEntry);
  if (m_fontEntry < 0 || it == m_out.Fonts().end())
    return;
  RtfFont &font = it->second;
  flushBytes(); // name bytes read so far keep the code page they came in
  switch (cmd) {
  case Cmd::FCharset:
    font.charset = t.param;
    break;
  case Cmd::Cpg:
    font.codePage = t.param;
    break;
  case Cmd::FRoman:
    font.hint = QFont::Serif;
    break;
  case Cmd::FSwiss:
    font.hint = QFont::SansSerif;
    break;
  case Cmd::FModern:
    font.hint = QFont::Monospace;
    break;
  case Cmd::FScript:
    font.hint = QFont::Cursive;
    break;
  case Cmd::FDecor:
    font.hint = QFont::Decorative;
    break;
  default:
    break;
  }
}

void Reader::pictureWord(Cmd cmd, const RtfToken &t) {
  // A word without a number gives 0, which finishPicture reads as no wanted size or as a scale of
  // 100 percent.
  const int v = t.hasParam ? t.param : 0;
  switch (cmd) {
  case Cmd::PngBlip:
    m_pict.type = PictType::Png;
    break;
  case Cmd::JpegBlip:
    m_pict.type = PictType::Jpeg;
    break;
  case Cmd::OtherBlip:
    m_pict.type = PictType::Other;
    break;
  case Cmd::PicWGoal:
    m_pict.widthGoal = v;
    break;
  case Cmd::PicHGoal:
    m_pict.heightGoal = v;
    break;
  case Cmd::PicScaleX:
    m_pict.scaleX = v;
    break;
  case Cmd::PicScaleY:
    m_pict.scaleY = v;
    break;
  default:
    break;
  }
}

void Reader::bodyWord(const CmdInfo &info, const RtfToken &t) {
  Group &g = top();
  RtfCharState &c = g.chr;
  RtfParaState &p = g.para;
  const int v = t.param;
  // A switch word alone or with any number but 0 turns its property on: \b and \b1 start bold, \b0
  // ends it.
  const bool on = !t.hasParam || t.param != 0;
  switch (info.cmd) {
  case Cmd::FontTable:
    // The destination changes for this group and those opened inside it; closing the group brings
    // the outer one back.
    g.dest = Dest::FontTable;
    m_fontEntry = -1;
    break;
  case Cmd::ColorTable:
    g.dest = Dest::ColorTable;
    // A second colour table replaces the first, so indexes count from its own start.
    m_out.Colors().clear();
    m_colorSet = false;
    m_rgb[0] = m_rgb[1] = m_rgb[2] = 0;
    break;
  case Cmd::Pict:
    g.dest = Dest::Picture;
    m_pict = Picture{};
    break;
  case Cmd::SkipDest:
    g.dest = Dest::Skip;
    break;
  case Cmd::ShapePict:
    break; // the picture inside is read
  case Cmd::Deff:
    m_out.SetDefaultFont(v);
    break;
  case Cmd::AnsiCpg:
    m_docCodePage = v;
    m_cpgGiven = true;
    break;
  case Cmd::CharSet:
    if (!m_cpgGiven) // \ansicpgN says more than \ansi
      m_docCodePage = info.codePage;
    break;
  case Cmd::Uc:
    g.ucSkip = std::clamp(v, 0, 255);
    break;
  case Cmd::U:
    unicode(v);
    m_skipLeft = g.ucSkip;
    m_skipInChar = false;
    break;
  case Cmd::F:
    c.font = v;
    break;
  case Cmd::Plain:
    // Resets everything about the characters, including the font number and hidden text.
    c = RtfCharState{};
    break;
  case Cmd::B:
    c.bold = on;
    break;
  case Cmd::I:
    c.italic = on;
    break;
  case Cmd::Ul:
    c.underline = on;
    break;
  case Cmd::UlNone:
    c.underline = false;
    break;
  case Cmd::Strike:
    c.strike = on;
    break;
  case Cmd::Fs:
    // A missing, zero or negative size means 12 points, which is 24 half-points.
    c.halfPoints = v > 0 ? v : 24;
    break;
  case Cmd::Cf:
    c.foreground = v;
    break;
  case Cmd::Cb:
    c.background = v;
    break;
  case Cmd::Super:
    c.vertical = 1;
    break;
  case Cmd::Sub:
    c.vertical = -1;
    break;
  case Cmd::NoSuperSub:
    c.vertical = 0;
    break;
  case Cmd::Hidden:
    c.hidden = on;
    break;
  case Cmd::Pard:
    // Also leaves the table and drops the tab stops, so a following table paragraph has to say
    // \intbl again.
    p = RtfParaState{};
    m_tabType = QTextOption::LeftTab;
    break;
  case Cmd::Ql:
    p.align = Qt::AlignLeft;
    break;
  case Cmd::Qc:
    p.align = Qt::AlignHCenter;
    break;
  case Cmd::Qr:
    p.align = Qt::AlignRight;
    break;
  case Cmd::Qj:
    p.align = Qt::AlignJustify;
    break;
  case Cmd::Li:
    p.leftTwips = v;
    break;
  case Cmd::Ri:
    p.rightTwips = v;
    break;
  case Cmd::Fi:
    p.firstTwips = v;
    break;
  case Cmd::Sb:
    p.beforeTwips = v;
    break;
  case Cmd::Sa:
    p.afterTwips = v;
    break;
  case Cmd::Tx:
  case Cmd::Tb:
    // An alignment word comes before its stop: \tqr\tx5000 makes a right tab at 5000 twips. Stops
    // past the 32nd are dropped, yet the pending alignment is still used up, so it does not pass
    // to a later one.
    if (p.tabCount < RtfParaState::kMaxTabs)
      p.tabs[p.tabCount++] = RtfTabStop{v, info.cmd == Cmd::Tx ? m_tabType : QTextOption::LeftTab};
    m_tabType = QTextOption::LeftTab;
    break;
  case Cmd::Tqr:
    m_tabType = QTextOption::RightTab;
    break;
  case Cmd::Tqc:
    m_tabType = QTextOption::CenterTab;
    break;
  case Cmd::Tqdec:
    m_tabType = QTextOption::DelimiterTab;
    break;
  case Cmd::InTbl:
    p.inTable = true;
    break;
  case Cmd::Trowd:
    // The row definition is not part of the group state and stays after \row, so rows that follow
    // without a \trowd use the same cells.
    m_row = RtfTableRow{};
    break;
  case Cmd::Cellx:
    if (m_row.cellRightTwips.size() < RtfTableRow::kMaxCells)
      m_row.cellRightTwips.push_back(v);
    break;
  case Cmd::Trgaph:
    m_row.gapTwips = v;
    break;
  case Cmd::Cell:
    m_out.EndCell();
    break;
  case Cmd::Row:
    // The tab stops come from m_row as it is now, so \trowd and the \cellx words must come before
    // \row.
    m_out.EndRow(p, m_row, c);
    break;
  case Cmd::NestRow: {
    RtfParaState inRow = p;
    inRow.inTable = true; // a nested row stays inside the outer cell
    m_out.EndParagraph(inRow, c);
    break;
  }
  case Cmd::Par:
    m_out.EndParagraph(p, c);
    break;
  case Cmd::Line:
    // Sent through deliver, not straight to the writer, so hidden text drops it and a waiting high
    // surrogate is settled first.
    deliver(QString(QChar::LineSeparator));
    break;
  case Cmd::Tab:
    deliver(QStringLiteral("\t"));
    break;
  case Cmd::Char:
    deliver(QString(QChar(info.ch)));
    break;
  default:
    break; // font table, colour and picture words outside their tables
  }
}

void Reader::unicode(int code) {
  if (code < 0)
    code += 65536; // written as a signed 16-bit number
  if (code < 0 || code > 0x10FFFF) {
    deliver(QString(QChar::ReplacementCharacter));
    return;
  }
  // Some numbers go past 16 bits; Qt makes the surrogate pair for them.
  if (code > 0xFFFF) {
    const char32_t c32 = static_cast<char32_t>(code);
    deliver(QString::fromUcs4(&c32, 1));
    return;
  }
  const char16_t unit = static_cast<char16_t>(code);
  if (QChar::isHighSurrogate(unit)) {
    if (m_highSurrogate)
      deliver(QString()); // the waiting half was alone: deliver marks it
    m_highSurrogate = unit;
    return;
  }
  if (QChar::isLowSurrogate(unit) && m_highSurrogate) {
    const QChar pair[2] = {QChar(m_highSurrogate), QChar(unit)};
    // Cleared before deliver, which would otherwise put a replacement character before the
    // finished pair.
    m_highSurrogate = 0;
    deliver(QString(pair, 2));
    return;
  }
  // A low surrogate that gets here had no high one waiting, so it is replaced.
  deliver(QString(QChar::isLowSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit)));
}

// The way out for all text. It goes to the writer in body groups, unless hidden, and to the open
// entry's name in the font table; in other groups it is dropped. Other text arriving while a high
// surrogate waits proves that half to be alone, so the replacement mark goes in front.
void Reader::deliver(QString text) {
  if (m_highSurrogate) {
    // A high surrogate not followed by its low half.
    text.prepend(QChar(QChar::ReplacementCharacter));
    m_highSurrogate = 0;
  }
  if (text.isEmpty() || m_stack.empty())
    return;
  const Group &g = top();
  if (g.dest == Dest::Body) {
    if (!g.chr.hidden)
      m_out.AppendText(text, g.chr);
  } else if (g.dest == Dest::FontTable && m_fontEntry >= 0) {
    auto it = m_out.Fonts().find(m_fontEntry);
    if (it == m_out.Fonts().end())
      return;
    QString &name = it->second.name;
    // Room left in the name: with 250 of 256 characters there, at most 6 more are added.
    const qsizetype room = kMaxFontName - name.size();
    if (room > 0)
      name += QStringView(text).first(std::min(room, text.size()));
  }
}

// Chooses how the waiting bytes are read. In the font table the entry being read decides, so a
// name is decoded by its own character set; in the body it is the current font. A code page given
// by \cpgN wins over the character set, and with no font known the document's code page is used.
int Reader::codePage() {
  const Group &g = top();
  const RtfFont *font = nullptr;
  if (g.dest == Dest::FontTable) {
    auto it = m_out.Fonts().find(m_fontEntry);
    font = it == m_out.Fonts().end() ? nullptr : &it->second;
  } else {
    font = m_out.FindFont(g.chr.font);
  }
  if (!font)
    return m_docCodePage;
  return font->codePage > 0 ? font->codePage : RtfCharsetCodePage(font->charset, m_docCodePage);
}

// Each round adds at most one piece, so fewer than two pieces ever wait, however long the run.
// Flushing with more set tells the decoder that a character may go on in the next piece.
void Reader::gather(std::string_view bytes) {
  while (!bytes.empty() && !m_out.Full()) {
    const size_t n = std::min(bytes.size(), kMaxPendingBytes);
    m_bytes.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (m_bytes.size() >= kMaxPendingBytes)
      flushBytes(true);
  }
}

void Reader::flushBytes(bool more) {
  if (m_bytes.empty() || m_stack.empty()) {
    m_bytes.clear();
    return;
  }
  size_t used = m_bytes.size();
  QString text = m_decoder.Decode(m_bytes, codePage(), more, &used);
  // Bytes of a cut character stay at the front for the next round. Without more, used keeps the
  // full length unless the decoder changes it.
  m_bytes.erase(0, used);
  deliver(std::move(text));
}

// The fallback of a \uN: bytes, "\'hh", symbols and words count one each; a
// brace ends it. A fallback never ends between the halves of a double-byte
// character: writers that count the character as one are read alike.
bool Reader::skipFallback(RtfToken &t) {
  switch (t.kind) {
  case RtfTokenKind::GroupOpen:
  case RtfTokenKind::GroupClose:
  case RtfTokenKind::End:
    // Answering false leaves the brace to Read, which still has to open or close the group.
    m_skipLeft = 0;
    m_skipInChar = false;
    return false;
  case RtfTokenKind::Text: {
    size_t n = 0;
    // With one character to skip, "?abc" loses the "?" and answers false, so "abc" is still read;
    // a token used up whole answers true.
    while (n < t.text.size() && (m_skipLeft > 0 || m_skipInChar))
      skipFallbackByte(static_cast<unsigned char>(t.text[n++]));
    t.text.remove_prefix(n);
    return t.text.empty();
  }
  case RtfTokenKind::Byte:
    skipFallbackByte(t.ch);
    return true;
  case RtfTokenKind::Symbol:
    if (t.ch == '\\' || t.ch == '{' || t.ch == '}') {
      skipFallbackByte(t.ch);
      return true;
    }
    [[fallthrough]];
  // Words, binary data and the other symbols are swallowed whole, so a word such as \par standing
  // within the fallback count has no effect.
  default:
    m_skipInChar = false;
    if (m_skipLeft == 0)
      return false; // only a trail byte was still to come
    --m_skipLeft;
    return true;
  }
}

void Reader::skipFallbackByte(unsigned char b) {
  if (m_skipInChar)
    m_skipInChar = false; // the trail of the lead skipped before
  else
    m_skipInChar = !m_stack.empty() && m_decoder.IsLeadByte(b, codePage());
  if (m_skipLeft > 0)
    --m_skipLeft;
}

void Reader::finishFontEntry() {
  if (m_fontEntry < 0)
    return;
  // Must come before m_fontEntry is reset: codePage and deliver both find the font through it.
  flushBytes();
  auto it = m_out.Fonts().find(m_fontEntry);
  if (it != m_out.Fonts().end())
    it->second.name = it->second.name.trimmed();
  m_fontEntry = -1;
}

// Runs after the picture's group is popped, so top() is the group around it, whose format and
// hidden state apply. Each test that fails leaves the picture out without a sign in the text.
void Reader::finishPicture() {
  // Taken out and reset at once, so no way out of this method leaves old data for the next
  // picture.
  Picture pict = std::move(m_pict);
  m_pict = Picture{};
  if (m_stack.empty() || top().chr.hidden || pict.tooBig || m_decodes >= m_limits.maxPictures)
    return;
  // Metafiles and device bitmaps are not shown, nor data that is no picture.
  const char *format = nullptr;
  // The declared type and the first bytes must agree; a JPEG under \pngblip is left out.
  if (pict.type == PictType::Png && pict.data.startsWith("\x89PNG\r\n\x1a\n"))
    format = "PNG";
  else if (pict.type == PictType::Jpeg && pict.data.startsWith("\xFF\xD8"))
    format = "JPEG";
  if (!format)
    return;
  ++m_decodes; // broken pictures count too: each costs a decoder's time
  // The size from the header first: what the pixels would take is known
  // before they are decoded.
  QBuffer buffer(&pict.data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  const QSize size = reader.size();
  // Four bytes a pixel, counted in 64 bits: 1000 by 500 needs 2,000,000. An unknown size is empty
  // and ends here as well.
  const qint64 bytes = qint64(size.width()) * size.height() * 4;
  if (size.isEmpty() || bytes > m_pictureMemoryLeft)
    return;
  if (!m_decodePictures) {
    // The header promises the picture the viewer would show: it stands in
    // the text all the same.
    m_pictureMemoryLeft -= bytes;
    m_out.InsertPicture(QImage(), QSizeF(), top().chr);
    return;
  }
  QImage image;
  if (!reader.read(&image))
    return;
  // Some formats take more than four bytes a pixel, so the larger figure counts. If that brings
  // the rest below zero, all later pictures are turned away.
  m_pictureMemoryLeft -= std::max<qint64>(bytes, image.sizeInBytes());
  // Zero or less stands for 100 percent, and the result lies between 0.01 and 100.
  const double sx = std::clamp(pict.scaleX > 0 ? pict.scaleX : 100, 1, 10000) / 100.0;
  const double sy = std::clamp(pict.scaleY > 0 ? pict.scaleY : 100, 1, 10000) / 100.0;
  // The wanted size is in twips; without one the picture keeps its pixels.
  const double w = pict.widthGoal > 0 ? pict.widthGoal / 15.0 : image.width();
  const double h = pict.heightGoal > 0 ? pict.heightGoal / 15.0 : image.height();
  m_out.InsertPicture(image, QSizeF(w * sx, h * sy), top().chr);
}

} // namespace

namespace {

// The bytes as plain text, by the platform's text rule, cut to the limit.
QString PlainTextOf(QByteArrayView data, const RtfLimits &limits, RtfReadInfo &info) {
  const std::string_view raw(data.data(), static_cast<size_t>(data.size()));
  QString text;
  // The start of the data decides for all of it; anything that does not look like UTF-8 is read as
  // Shift-JIS.
  if (LooksLikeUtf8Text(raw.substr(0, kEncodingProbeSize))) {
    text = QString::fromUtf8(data);
  } else {
    const std::string utf8 = SjisToUtf8Plain(raw);
    text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  info.plainText = true;
  if (text.size() > limits.maxChars) {
    qsizetype keep = limits.maxChars;
    // The cut must not part a surrogate pair, so one character fewer is kept when the last is a
    // high half.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
      --keep;
    text.truncate(keep);
    info.truncated = true;
  }
  info.characters = text.size();
  return text;
}

// Reads the file's bytes, as far as the largest file read.
bool ReadRtfBytes(const QString &fileName, QByteArray &data, bool &cut, QString *error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = file.errorString();
    return false;
  }
  const qint64 size = file.size();
  data = file.read(std::min(size, kRtfMaxFileBytes));
  // No data from a file with a size is a read error; a file of size 0 is accepted and gives an
  // empty text.
  if (data.isEmpty() && size > 0) {
    if (error)
      *error = file.errorString();
    return false;
  }
  // Callers report this as truncation, together with the character limit.
  cut = size > kRtfMaxFileBytes;
  return true;
}

} // namespace

RtfReadInfo ReadRtf(QByteArrayView data, QTextDocument *doc, const RtfLimits &limits) {
  std::string_view bytes(data.data(), static_cast<size_t>(data.size()));
  // The header test moves bytes past a UTF-8 mark and blanks. The plain path below starts from
  // data again and so keeps the blanks.
  if (const int codePage = RtfHeaderCodePage(bytes)) {
    Reader reader(doc, limits, codePage);
    return reader.Read(bytes);
  }
  // No rich text: the bytes as plain text, by the platform's text rule.
  RtfReadInfo info;
  // The plain path writes straight to the document, so doc must not be null.
  doc->setPlainText(PlainTextOf(data, limits, info));
  return info;
}

QString ReadRtfText(QByteArrayView data, const RtfLimits &limits, RtfReadInfo *info) {
  std::string_view bytes(data.data(), static_cast<size_t>(data.size()));
  RtfReadInfo read;
  QString text;
  if (const int codePage = RtfHeaderCodePage(bytes)) {
    Reader reader(nullptr, limits, codePage);
    read = reader.Read(bytes);
    text = reader.Text();
  } else {
    // Line ends and no-break spaces are changed just as on the rich path, so the text reads the
    // same as from a document.
    AppendPlainText(text, PlainTextOf(data, limits, read));
  }
  if (info)
    *info = read;
  return text;
}

bool LoadRtfFile(const QString &fileName, QTextDocument *doc, RtfReadInfo *info, QString *error,
                 const RtfLimits &limits) {
  QByteArray data;
  bool cut = false;
  // When the file cannot be read, doc and info keep what they held.
  if (!ReadRtfBytes(fileName, data, cut, error))
    return false;
  RtfReadInfo result = ReadRtf(data, doc, limits);
  // Either reason counts: the reader stopped at a limit, or the file was longer than the part
  // read.
  result.truncated = result.truncated || cut;
  if (info)
    *info = result;
  return true;
}

bool LoadRtfText(const QString &fileName, QString &text, RtfReadInfo *info, QString *error,
                 const RtfLimits &limits) {
  QByteArray data;
  bool cut = false;
  if (!ReadRtfBytes(fileName, data, cut, error))
    return false;
  RtfReadInfo result;
  // ReadRtfText gets a local result, so the cut can be added even when the caller passes no info.
  text = ReadRtfText(data, limits, &result);
  result.truncated = result.truncated || cut;
  if (info)
    *info = result;
  return true;
}

} // namespace zy

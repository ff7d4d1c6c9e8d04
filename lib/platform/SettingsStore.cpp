/*
 * Turns a UTF-8 text file of sections and entries into ordered vectors in memory and back again.
 * Load replaces whatever is held with the file's content, the Read and Write calls work on memory
 * alone, and changes reach the disk when Save is called. Each vector has a hash from folded name
 * to position beside it: lookups go through the hash, while listing and saving follow the order in
 * which names were added. Appending leaves earlier positions alone, but erasing shifts them, so
 * the deleting methods rebuild the hash afterwards.
 */
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace zy {

namespace {

// The form under which a name is looked up: each character case-folded, as
// a comparison without regard to case sees it.
QString folded(const QString &name) {
  // Folding maps one character to one, so "Font" and "FONT" both become "font", while "straße" and
  // "STRASSE" stay two names.
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t c = name[i].unicode();
    // Letters outside the basic plane take two UTF-16 units and fold only as a whole: U+10400
    // becomes U+10428. A surrogate without its partner goes through as a single unit.
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
      ++i;
    }
    c = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(c)) {
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    } else {
      out += QChar(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The backslash has to be escaped along with the line breaks; otherwise a value holding the two
// characters "\n" would come back from unescapeValue as a line break.
QString escapeValue(const QString &v) {
  QString out;
  out.reserve(v.size());
  for (QChar c : v) {
    if (c == QLatin1Char('\\'))
      out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\r'))
      out += QLatin1String("\\r");
    else if (c == QLatin1Char('\n'))
      out += QLatin1String("\\n");
    else
      out += c;
  }
  return out;
}

QString unescapeValue(QStringView v) {
  QString out;
  out.reserve(v.size());
  // Goes from left to right and takes an escape as a pair, so a doubled backslash is used up
  // before the next character is looked at: the file text "\\n" gives a backslash and an "n", not
  // a line break. A lone backslash at the end is kept.
  for (qsizetype i = 0; i < v.size(); ++i) {
    const QChar c = v[i];
    if (c == QLatin1Char('\\') && i + 1 < v.size()) {
      const QChar n = v[i + 1];
      if (n == QLatin1Char('\\') || n == QLatin1Char('r') || n == QLatin1Char('n')) {
        out += n == QLatin1Char('r') ? QChar('\r') : n == QLatin1Char('n') ? QChar('\n') : n;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The UTF-16 unit of "\\uHHHH" at i in text, or -1.
int hexUnitAt(QStringView text, qsizetype i) {
  // Six units are needed: the backslash, the "u" and four digits. The length test comes first, so
  // the indexing after it stays inside the text.
  if (i + 6 > text.size() || text[i] != QLatin1Char('\\') || text[i + 1] != QLatin1Char('u'))
    return -1;
  int unit = 0;
  for (const QChar q : text.mid(i + 2, 4)) {
    const char16_t c = q.unicode();
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                               : -1;
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A section or key name as Load reads it back: what Load would drop, trim,
// split or take for a header becomes "\uHHHH", and so does a "\" that would
// begin such a sequence. Any other character stays, so ordinary names read
// as they always did.
QString encodeName(const QString &name, bool key) {
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    // Blanks matter only at the ends, where Load trims; one in the middle of a name is written as
    // it is.
    const bool end = i == 0 || i == name.size() - 1;
    const bool misread =
        c == QLatin1Char('\r') || c == QLatin1Char('\n') || (end && c.isSpace()) ||
        (c == QLatin1Char('\\') && hexUnitAt(name, i) >= 0) ||
        (key && (c == QLatin1Char('=') || (i == 0 && QStringView(u";#[").contains(c))));
    if (misread)
      out += QLatin1String("\\u") +
             QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

QString decodeName(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (const int unit = hexUnitAt(text, i); unit >= 0) {
      out += QChar(static_cast<char16_t>(unit));
      // The loop's own increment adds the sixth unit of the sequence.
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace

QString SettingsStore::DefaultPath() {
  // A relative XDG_CONFIG_HOME is treated like an unset one, so the path does not depend on the
  // current directory.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(base + QStringLiteral("/Orvane/Pandrel.conf"));
}

SettingsStore::SettingsStore(QString path) : path_(std::move(path)) {}

bool SettingsStore::Load(QString *error) {
  // Cleared before the file is touched: after a missing file or a failed open the store is empty
  // and holds nothing from an earlier load.
  sections_.clear();
  index_.clear();
  QFile file(path_);
  if (!file.exists())
    return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = file.errorString();
    return false;
  }
  QString text = QString::fromUtf8(file.readAll());
  if (text.startsWith(QChar(0xFEFF))) // written by an editor that marks UTF-8
    text.remove(0, 1);
  // Points into sections_, whose elements may move when a section is added. It is reassigned from
  // the very call that adds one, so it is not used after such a move.
  Section *current = nullptr;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    // Save escapes a CR inside a value, so a raw one here belongs to a CRLF line end and not to
    // the value.
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    const QStringView head = line.trimmed();
    // Comments and blank lines are not stored, so a later Save writes the file without them.
    if (head.isEmpty() || head.startsWith(QLatin1Char(';')) || head.startsWith(QLatin1Char('#')))
      continue;
    if (head.startsWith(QLatin1Char('[')) && head.endsWith(QLatin1Char(']'))) {
      // A header that repeats an earlier name, in whatever case, continues that section instead of
      // starting a second one. Trimming comes before decoding, so an encoded blank at either end
      // survives.
      current = &findOrAdd(decodeName(head.mid(1, head.size() - 2).trimmed()));
      continue;
    }
    // Splits at the first "=", so a value may contain more of them. The key is trimmed but the
    // value is not: "a = b" gives the key "a" and the value " b".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QStringView key = eq > 0 ? line.left(eq).trimmed() : QStringView();
    if (key.isEmpty() || !current)
      continue; // not a named entry of a section: dropped
    current->set(decodeName(key), unescapeValue(line.mid(eq + 1)));
  }
  return true;
}

bool SettingsStore::Save(QString *error) const {
  QString text;
  for (const Section &s : sections_) {
    if (!text.isEmpty())
      text += QLatin1Char('\n');
    text += QLatin1Char('[') + encodeName(s.name, false) + QLatin1String("]\n");
    for (const auto &[key, value] : s.values)
      text += encodeName(key, true) + QLatin1Char('=') + escapeValue(value) + QLatin1Char('\n');
  }
  const QString dir = QFileInfo(path_).absolutePath();
  // QSaveFile does not create missing folders, so this must come before the open.
  if (!QDir().mkpath(dir)) {
    if (error)
      *error = QStringLiteral("cannot create the folder %1").arg(dir);
    return false;
  }
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error)
      *error = file.errorString();
    return false;
  }
  file.write(text.toUtf8());
  // An error during write is remembered by QSaveFile and makes commit fail, so this one test
  // covers both steps.
  if (!file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}

// The pointer leads into values and holds until an entry is added to or removed from this section.
const QString *SettingsStore::Section::find(const QString &key) const {
  const auto it = index.constFind(folded(key));
  return it == index.constEnd() ? nullptr : &values[*it].second;
}

void SettingsStore::Section::set(const QString &key, const QString &value) {
  const QString name = folded(key);
  // An existing entry keeps its place and the spelling of its first write: setting "FONT" after
  // "Font" changes the value but leaves "Font" in the file.
  if (const auto it = index.constFind(name); it != index.constEnd()) {
    values[*it].second = value;
    return;
  }
  // The size before the append is the position the new entry will get, so the insert has to come
  // first.
  index.insert(name, values.size());
  values.emplace_back(key, value);
}

void SettingsStore::Section::reindex() {
  index.clear();
  for (size_t i = 0; i < values.size(); ++i)
    index.insert(folded(values[i].first), i);
}

const SettingsStore::Section *SettingsStore::find(const QString &section) const {
  const auto it = index_.constFind(folded(section));
  return it == index_.constEnd() ? nullptr : &sections_[*it];
}

// The reference returned leads into sections_, so it is good only until the next section is added
// or erased.
SettingsStore::Section &SettingsStore::findOrAdd(const QString &section) {
  const QString name = folded(section);
  if (const auto it = index_.constFind(name); it != index_.constEnd())
    return sections_[*it];
  index_.insert(name, sections_.size());
  return sections_.emplace_back(Section{section, {}, {}});
}

void SettingsStore::reindex() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    index_.insert(folded(sections_[i].name), i);
}

QString SettingsStore::ReadString(const QString &section, const QString &key,
                                  const QString &def) const {
  if (const Section *s = find(section))
    if (const QString *value = s->find(key))
      return *value;
  return def;
}

// An absent entry reads as empty text, which fails to convert and so gives def, as do "0x10" and
// numbers beyond the range of int. Blanks around the digits are accepted.
int SettingsStore::ReadInteger(const QString &section, const QString &key, int def) const {
  bool ok = false;
  const int v = ReadString(section, key).trimmed().toInt(&ok, 10);
  return ok ? v : def;
}

// Words are not understood: "true" is no number and gives def, while "2" or "-1" counts as true.
bool SettingsStore::ReadBool(const QString &section, const QString &key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void SettingsStore::WriteString(const QString &section, const QString &key, const QString &value) {
  // Returns before findOrAdd, so an empty key does not create the section either.
  if (key.isEmpty())
    return; // a line without a name reads as nothing
  findOrAdd(section).set(key, value);
}

void SettingsStore::WriteInteger(const QString &section, const QString &key, int value) {
  WriteString(section, key, QString::number(value));
}

void SettingsStore::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsStore::SectionExists(const QString &section) const {
  return find(section);
}

bool SettingsStore::ValueExists(const QString &section, const QString &key) const {
  const Section *s = find(section);
  return s && s->find(key);
}

QStringList SettingsStore::Sections() const {
  QStringList out;
  for (const Section &s : sections_)
    out << s.name;
  return out;
}

QStringList SettingsStore::Keys(const QString &section) const {
  QStringList out;
  if (const Section *s = find(section))
    for (const auto &kv : s->values)
      out << kv.first;
  return out;
}

void SettingsStore::DeleteKey(const QString &section, const QString &key) {
  const auto it = index_.constFind(folded(section));
  if (it == index_.constEnd())
    return;
  Section &s = sections_[*it];
  const QString name = folded(key);
  // The index is rebuilt only if something was erased. The section stays even when its last key
  // goes, and is still saved as a bare header.
  if (std::erase_if(s.values, [&](const auto &kv) { return folded(kv.first) == name; }))
    s.reindex();
}

void SettingsStore::EraseSection(const QString &section) {
  const QString name = folded(section);
  if (std::erase_if(sections_, [&](const Section &s) { return folded(s.name) == name; }))
    reindex();
}

void SettingsStore::DeleteTree(const QString &section) {
  const QString name = folded(section);
  // The separator is part of the prefix, so deleting "a" takes "a\b" and "a\b\c" but leaves "ab".
  // The parent section need not exist for those below it to be removed.
  const QString below = name + QLatin1Char('\\');
  if (std::erase_if(sections_, [&](const Section &s) {
        const QString own = folded(s.name);
        return own == name || own.startsWith(below);
      }))
    reindex();
}

} // namespace zy

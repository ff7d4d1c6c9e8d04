#include "ZyHelpCntView.h"

#include "lib/platform/SjisCodec.h"
#include "lib/platform/WinHelp.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyStrUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace zy {

namespace {

// What one load may read in all, every included file and every read of it
// counted, a file at least kCntReadMinCost: contents files are small, and an
// include that names an endless file or includes that multiply each other
// must not hold up or exhaust the program. What lies past it is not read.
constexpr qint64 kCntReadBudget = 4 << 20;
constexpr qint64 kCntReadMinCost = 4 << 10;

bool isBlank(unsigned char c) {
  return c <= ' ';
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b]))
    ++b;
  while (e > b && isBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

QString toQString(const std::string &sjis, const TSjisUserCodes &codes) {
  return QString::fromStdString(SjisToUtf8(sjis, codes));
}

// Whether the line begins with the keyword, ASCII letters without case.
bool startsWithKeyword(const std::string &line, const char *keyword) {
  const size_t n = std::strlen(keyword);
  if (line.size() < n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != keyword[i])
      return false;
  return true;
}

std::string from(const std::string &line, size_t index) {
  return index < line.size() ? line.substr(index) : std::string();
}

// Lines split at CR LF, CR or LF; a final line break adds no empty line.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n')
      continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

// A level number: digits with an optional sign; false for anything else.
bool parseLevel(const std::string &s, int &level) {
  size_t i = (s.size() > 1 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i >= s.size())
    return false;
  long long v = 0;
  for (size_t j = i; j < s.size(); ++j) {
    if (s[j] < '0' || s[j] > '9')
      return false;
    v = v * 10 + (s[j] - '0');
    if (v > INT_MAX)
      return false;
  }
  level = int(s[0] == '-' ? -v : v);
  return true;
}

// ASCII letters upper-cased; double-byte characters stay whole.
std::string ansiUpper(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsSjisLeadByte(c))
      ++i;
    else if (c >= 'a' && c <= 'z')
      s[i] = char(c - 32);
  }
  return s;
}

// Whether needle occurs in hay starting at a character boundary.
bool sjisContains(const std::string &hay, const std::string &needle) {
  for (size_t i = 0; i + needle.size() <= hay.size();
       i += IsSjisLeadByte(static_cast<unsigned char>(hay[i])) ? 2 : 1)
    if (hay.compare(i, needle.size(), needle) == 0)
      return true;
  return false;
}

// The file part of a name written with either separator.
QString filePart(const QString &name) {
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  return name.mid(cut + 1);
}

// The entry of folder named name, exactly or else without letter case (names
// come from a system whose files ignore case). Empty when none.
QString findNoCase(const QString &folder, const QString &name) {
  if (folder.isEmpty() || name.isEmpty())
    return QString();
  const QDir dir(folder);
  if (dir.exists(name))
    return QDir::cleanPath(dir.absoluteFilePath(name));
  const QStringList all = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
  for (const QString &entry : all)
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      return QDir::cleanPath(dir.absoluteFilePath(entry));
  return QString();
}

QString existingFile(const QString &path) {
  return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

TZyHelpCntView::TZyHelpCntView(QWidget *parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  m_bookIcon = QIcon::fromTheme(QStringLiteral("help-contents"),
                                style()->standardIcon(QStyle::SP_DirClosedIcon));
  m_topicIcon = QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                 style()->standardIcon(QStyle::SP_FileIcon));
  m_helpPaths = RegisteredHelpPaths();
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (item && item->childCount() == 0)
      OpenTopic(item);
  });
}

TZyHelpCntView::~TZyHelpCntView() = default;

void TZyHelpCntView::ClearContents() {
  m_cntFileName.clear();
  m_cntFolder.clear();
  m_defaultHelpFile.clear();
  m_title.clear();
  m_nodes.clear();
  m_codes = TSjisUserTable();
  clear();
}

int TZyHelpCntView::IndexOfNode(const QTreeWidgetItem *item) const {
  for (size_t i = 0; i < m_nodes.size(); ++i)
    if (m_nodes[i].item == item)
      return int(i);
  return -1;
}

bool TZyHelpCntView::LoadFromFile(const QString &fileName) {
  if (!m_openHelpFile.isEmpty())
    WinHelp(m_openHelpFile, HELP_QUIT, QString());
  ClearContents();
  if (fileName.isEmpty())
    return false;
  const QFileInfo given(fileName);
  const QString path = given.isFile() ? given.absoluteFilePath()
                                      : existingFile(findNoCase(given.path(), given.fileName()));
  if (path.isEmpty() || QFileInfo(path).suffix().toUpper() != QLatin1String("CNT"))
    return false;

  const QFileInfo info(path);
  m_cntFileName = path;
  m_cntFolder = info.absolutePath() + u'/';
  const QString hlp = info.completeBaseName() + QStringLiteral(".HLP");
  const QString found = existingFile(findNoCase(info.absolutePath(), hlp));
  m_defaultHelpFile = found.isEmpty() ? m_cntFolder + hlp : found;
  try {
    m_parsing.clear();
    m_readLeft = kCntReadBudget;
    QString title;
    parseCntFile(path, title, 0);
    m_title = title;
  } catch (...) {
    ClearContents();
    throw;
  }
  // The first node goes to the top level, the others move up with it.
  if (!m_nodes.empty() && m_nodes.front().level > 0) {
    const int n = m_nodes.front().level;
    for (Entry &e : m_nodes)
      e.level -= std::min(e.level, n);
  }
  buildTree();
  setNodeImages();
  return true;
}

QString TZyHelpCntView::findCntFile(const QString &name) const {
  if (QFileInfo(name).isFile())
    return QFileInfo(name).absoluteFilePath();
  const QString part = filePart(name);
  if (QString p = existingFile(findNoCase(m_cntFolder, part)); !p.isEmpty())
    return p;
  if (const QString windows = GetWindowsFolder(); !windows.isEmpty())
    if (QString p = existingFile(findNoCase(findNoCase(windows, QStringLiteral("Help")), part));
        !p.isEmpty())
      return p;
  if (QString p = SearchFilePath(QString(), part); !p.isEmpty())
    return p;
  for (const QString &entry : m_helpPaths) {
    const qsizetype eq = entry.indexOf(u'=');
    const QString registered = entry.left(eq);
    if (eq > 0 && registered.compare(part, Qt::CaseInsensitive) == 0)
      if (QString p = existingFile(findNoCase(entry.mid(eq + 1), registered)); !p.isEmpty())
        return p;
  }
  return QString();
}

std::vector<std::string> TZyHelpCntView::loadCntLines(const QString &name, QString *path) {
  const QString notFound = QStringLiteral("ﾌｧｲﾙ [%1] が見つかりません。").arg(name);
  *path = findCntFile(name);
  QFile file(*path);
  if (path->isEmpty() || !file.open(QIODevice::ReadOnly))
    throw EInOutError(notFound.toStdString());
  // In blocks: a file of unknown size (as those of /proc are) is read no
  // further than the budget, and a small one costs no buffer of its size.
  QByteArray bytes;
  while (bytes.size() < m_readLeft) {
    const QByteArray block = file.read(std::min<qint64>(m_readLeft - bytes.size(), 64 << 10));
    if (block.isEmpty())
      break;
    bytes += block;
  }
  m_readLeft -= std::max<qint64>(bytes.size(), kCntReadMinCost);
  std::string text(bytes.constData(), size_t(bytes.size()));
  const std::size_t first = FirstNonAsciiByte(text);
  if (first < text.size() && LooksLikeUtf8Window(std::string_view(text).substr(first), true)) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
      text.erase(0, 3);
    text = Utf8ToSjis(text, m_codes);
  }
  return splitLines(text);
}

void TZyHelpCntView::parseCntFile(const QString &name, QString &title, int previousLevel) {
  QString path;
  const std::vector<std::string> lines = loadCntLines(name, &path);
  if (lines.size() < 2)
    return;
  // A file that includes itself, directly or further down, is read once.
  const QString key = QFileInfo(path).canonicalFilePath();
  if (m_parsing.contains(key))
    return;
  m_parsing.insert(key);
  QString baseFile;
  for (const std::string &line : lines) {
    if (line.empty() || line[0] == ';')
      continue;
    if (startsWithKeyword(line, ":INCLUDE")) {
      QString ignored;
      parseCntFile(toQString(trim(from(line, 9)), m_codes), ignored, previousLevel);
    } else if (startsWithKeyword(line, ":TITLE")) {
      title = toQString(trim(from(line, 7)), m_codes);
    } else if (startsWithKeyword(line, ":BASE")) {
      baseFile = toQString(trim(from(line, 6)), m_codes);
    } else if (line[0] == ':' || line == "\x1A") {
      continue;
    } else {
      parseCntLine(line, baseFile, previousLevel);
    }
  }
  m_parsing.remove(key);
}

bool TZyHelpCntView::parseCntLine(const std::string &line, const QString &baseFile,
                                  int &previousLevel) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos)
    return false;
  int level = 0;
  const bool hasLevel = parseLevel(line.substr(0, blank), level);
  if (hasLevel && level <= 0)
    return false;
  auto info = std::make_unique<TZyHelpCntInfo>();
  info->BaseFile = baseFile.trimmed();
  std::string text;
  const size_t eq = line.find('=');
  if (eq != std::string::npos && eq >= 1) {
    text = eq > blank ? trim(line.substr(blank + 1, eq - blank - 1)) : std::string();
    const std::string target = trim(line.substr(eq + 1));
    if (text.empty() || target.empty())
      return false;
    if (target[0] == '!') {
      info->Macro = toQString(target, m_codes);
    } else {
      // "@" may be the second byte of a double-byte character: walk whole ones.
      std::string parts[3]; // topic id, help file, window
      int to = 0;
      for (size_t i = 0; i < target.size(); ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        if (IsSjisLeadByte(c) && i + 1 < target.size()) {
          parts[to] += target.substr(i++, 2);
        } else if (c == '@') {
          to = 1;
        } else if (c == '>') {
          to = 2;
        } else {
          parts[to] += char(c);
        }
      }
      if (trim(parts[0]).empty())
        return false;
      info->TopicID = toQString(trim(parts[0]), m_codes);
      info->HelpFile = toQString(trim(parts[1]), m_codes);
      info->Window = toQString(trim(parts[2]), m_codes);
    }
    // A topic is one level below the book before it.
    if (!hasLevel)
      level = previousLevel + 1;
    if (level < previousLevel)
      previousLevel = level;
    if (level > previousLevel + 1 || level == previousLevel)
      level = previousLevel + 1;
  } else {
    text = from(line, blank + 1);
    if (!hasLevel || text.empty())
      return false;
    previousLevel = level;
  }
  if (level <= 0)
    return false;
  m_nodes.push_back({text, level - 1, std::move(info), nullptr});
  return true;
}

void TZyHelpCntView::buildTree() {
  setUpdatesEnabled(false);
  clear();
  std::vector<QTreeWidgetItem *> last; // the last node of each level
  for (Entry &e : m_nodes) {
    // A line more than one level deeper than the one before it becomes that
    // line's child.
    e.level = std::min(e.level, int(last.size()));
    auto *item = e.level == 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(last[e.level - 1]);
    item->setText(0, toQString(e.text, m_codes));
    last.resize(size_t(e.level) + 1);
    last[e.level] = item;
    e.item = item;
  }
  setUpdatesEnabled(true);
}

void TZyHelpCntView::setNodeImages() {
  for (size_t i = m_nodes.size(); i-- > 0;) {
    Entry &e = m_nodes[i];
    if (!e.info->TopicID.isEmpty() || !e.info->Macro.isEmpty()) {
      e.item->setIcon(0, m_topicIcon);
    } else if (e.item->childCount() > 0) {
      e.item->setIcon(0, m_bookIcon);
    } else {
      delete e.item; // a book with nothing in it
      m_nodes.erase(m_nodes.begin() + ptrdiff_t(i));
    }
  }
}

int TZyHelpCntView::FindNode(int start, const QString &text, bool caseSensitive) {
  if (m_nodes.empty() || text.isEmpty() || start < 0 || start >= NodeCount())
    return -1;
  // A character the contents never held cannot be found in them.
  TSjisKnownCodes known(m_codes);
  std::string needle = Utf8ToSjis(text.toStdString(), known);
  if (known.Missed())
    return -1;
  if (!caseSensitive)
    needle = ansiUpper(needle);
  for (int i = start; i < NodeCount(); ++i) {
    const std::string &t = m_nodes[size_t(i)].text;
    if (sjisContains(caseSensitive ? t : ansiUpper(t), needle)) {
      setCurrentItem(Node(i));
      scrollToItem(Node(i));
      return i;
    }
  }
  return -1;
}

bool TZyHelpCntView::OpenTopic(QTreeWidgetItem *node) {
  const int index = IndexOfNode(node);
  if (index < 0)
    return false;
  const TZyHelpCntInfo &info = NodeInfo(index);
  bool shown = false;
  if (!info.Macro.isEmpty()) {
    shown = WinHelp(m_defaultHelpFile, HELP_COMMAND, info.Macro.mid(1));
  } else if (!info.TopicID.isEmpty() && !m_defaultHelpFile.isEmpty()) {
    const QString file = DoubleChar(u'\\', !info.HelpFile.isEmpty()   ? info.HelpFile
                                           : !info.BaseFile.isEmpty() ? info.BaseFile
                                                                      : m_defaultHelpFile);
    const QString macro =
        info.Window.isEmpty()
            ? QStringLiteral("JumpID(\"%1\", \"%2\")").arg(file, info.TopicID)
            : QStringLiteral("JumpID(\"%1>%2\", \"%3\")").arg(file, info.Window, info.TopicID);
    // Relative names in the macro are the contents file's neighbours.
    shown = WinHelp(m_defaultHelpFile, HELP_COMMAND, macro, m_cntFolder);
    m_openHelpFile = m_defaultHelpFile;
  } else {
    return false;
  }
  if (!shown)
    emit StatusText(QStringLiteral("WinHelp のビューアがないため、トピックを表示できません。"),
                    true);
  return shown;
}

void TZyHelpCntView::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  // Enter acts as a double click: a book opens or closes, a topic is shown.
  if (QTreeWidgetItem *item = currentItem()) {
    if (item->childCount() > 0)
      item->setExpanded(!item->isExpanded());
    else
      OpenTopic(item);
  }
  event->accept();
}

} // namespace zy

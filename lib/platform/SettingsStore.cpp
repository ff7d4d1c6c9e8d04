#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace zy {

namespace {

bool sameName(const QString &a, const QString &b) {
  return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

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

} // namespace

QString SettingsStore::DefaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(base + QStringLiteral("/Orvane/Pandrel.conf"));
}

SettingsStore::SettingsStore(QString path) : path_(std::move(path)) {}

bool SettingsStore::Load(QString *error) {
  sections_.clear();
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
  Section *current = nullptr;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    const QStringView head = line.trimmed();
    if (head.isEmpty() || head.startsWith(QLatin1Char(';')) || head.startsWith(QLatin1Char('#')))
      continue;
    if (head.startsWith(QLatin1Char('[')) && head.endsWith(QLatin1Char(']'))) {
      current = &findOrAdd(head.mid(1, head.size() - 2).trimmed().toString());
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || !current)
      continue; // not an entry of a section: dropped
    const QString key = line.left(eq).trimmed().toString();
    const QString value = unescapeValue(line.mid(eq + 1));
    auto &vals = current->values;
    auto it = std::find_if(vals.begin(), vals.end(),
                           [&](const auto &kv) { return sameName(kv.first, key); });
    if (it != vals.end())
      it->second = value;
    else
      vals.emplace_back(key, value);
  }
  return true;
}

bool SettingsStore::Save(QString *error) const {
  QString text;
  for (const Section &s : sections_) {
    if (!text.isEmpty())
      text += QLatin1Char('\n');
    text += QLatin1Char('[') + s.name + QLatin1String("]\n");
    for (const auto &[key, value] : s.values)
      text += key + QLatin1Char('=') + escapeValue(value) + QLatin1Char('\n');
  }
  const QString dir = QFileInfo(path_).absolutePath();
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
  if (!file.commit()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  return true;
}

const SettingsStore::Section *SettingsStore::find(const QString &section) const {
  for (const Section &s : sections_)
    if (sameName(s.name, section))
      return &s;
  return nullptr;
}

SettingsStore::Section &SettingsStore::findOrAdd(const QString &section) {
  for (Section &s : sections_)
    if (sameName(s.name, section))
      return s;
  sections_.push_back(Section{section, {}});
  return sections_.back();
}

QString SettingsStore::ReadString(const QString &section, const QString &key,
                                  const QString &def) const {
  if (const Section *s = find(section))
    for (const auto &[k, v] : s->values)
      if (sameName(k, key))
        return v;
  return def;
}

int SettingsStore::ReadInteger(const QString &section, const QString &key, int def) const {
  bool ok = false;
  const int v = ReadString(section, key).trimmed().toInt(&ok, 10);
  return ok ? v : def;
}

bool SettingsStore::ReadBool(const QString &section, const QString &key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void SettingsStore::WriteString(const QString &section, const QString &key, const QString &value) {
  auto &vals = findOrAdd(section).values;
  for (auto &kv : vals)
    if (sameName(kv.first, key)) {
      kv.second = value;
      return;
    }
  vals.emplace_back(key, value);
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
  if (const Section *s = find(section))
    return std::any_of(s->values.begin(), s->values.end(),
                       [&](const auto &kv) { return sameName(kv.first, key); });
  return false;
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
  for (Section &s : sections_)
    if (sameName(s.name, section))
      std::erase_if(s.values, [&](const auto &kv) { return sameName(kv.first, key); });
}

void SettingsStore::EraseSection(const QString &section) {
  std::erase_if(sections_, [&](const Section &s) { return sameName(s.name, section); });
}

void SettingsStore::DeleteTree(const QString &section) {
  const QString below = section + QLatin1Char('\\');
  std::erase_if(sections_, [&](const Section &s) {
    return sameName(s.name, section) || s.name.startsWith(below, Qt::CaseInsensitive);
  });
}

} // namespace zy

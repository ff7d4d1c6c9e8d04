#pragma once

// The per-user settings file that stands in for the registry key of the
// program: one "[section]" per sub-key, "key=value" lines, every value a
// string. Section and key names match without regard to case; values are
// kept exactly (commas, quotes, blanks at either end, line breaks).
//
// A value is written with "\" doubled and CR and LF as "\r" and "\n", so
// each entry stays on one line; a "\" before any other character reads as
// itself, which keeps hand-edited files readable.
//
// Section and key names are written as they are, except for what reading
// would drop, trim, split or take for a section: a line break, a blank at
// either end, and in a key "=" and a leading ";", "#" or "[" are written as
// "\uHHHH" (the UTF-16 unit in hex), as is a "\" that would begin such a
// sequence. So every name reads back as it was written; an empty key is not
// stored.

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zy {

class SettingsStore {
public:
  // $XDG_CONFIG_HOME/Orvane/Pandrel.conf (default ~/.config/...).
  static QString DefaultPath();

  explicit SettingsStore(QString path = DefaultPath());

  const QString &path() const { return path_; }

  // Reads the file; a missing file is an empty store. False (and *error)
  // when the file exists but cannot be read.
  bool Load(QString *error = nullptr);

  // Replaces the file atomically (the old one stays intact when writing
  // fails), creating its folder. False and *error on failure.
  bool Save(QString *error = nullptr) const;

  QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
  // Signed decimal text; missing, empty or not a number gives def.
  int ReadInteger(const QString &section, const QString &key, int def) const;
  // The integer with default 1 or 0, answered as "not 0".
  bool ReadBool(const QString &section, const QString &key, bool def) const;

  // Creates the section when it is missing. An empty key is ignored.
  void WriteString(const QString &section, const QString &key, const QString &value);
  void WriteInteger(const QString &section, const QString &key, int value);
  void WriteBool(const QString &section, const QString &key, bool value);

  bool SectionExists(const QString &section) const;
  bool ValueExists(const QString &section, const QString &key) const;
  QStringList Sections() const;
  QStringList Keys(const QString &section) const;

  void DeleteKey(const QString &section, const QString &key);
  // Removes one section with its values.
  void EraseSection(const QString &section);
  // Removes the section and every section below it ("name\sub...").
  void DeleteTree(const QString &section);

private:
  // Names are looked up by their case-folded form, so that a file of many
  // sections or keys loads in time proportional to its size.
  struct Section {
    QString name;
    std::vector<std::pair<QString, QString>> values;
    QHash<QString, size_t> index; // folded key -> its entry in values

    const QString *find(const QString &key) const;
    void set(const QString &key, const QString &value);
    void reindex();
  };
  const Section *find(const QString &section) const;
  Section &findOrAdd(const QString &section);
  void reindex();

  QString path_;
  std::vector<Section> sections_;
  QHash<QString, size_t> index_; // folded name -> its entry in sections_
};

} // namespace zy

/*
 * Exercises a settings store both in memory and through the file it leaves on disk. Round trips
 * write to one store, save it, and load a second store from the same path, so the compared values
 * have passed through the file. Other cases start from raw bytes, as a hand edit would leave them,
 * and check what loading makes of them. Sections hold keys and keys hold text; numbers and
 * booleans are readings of that text, with the caller's fallback for what cannot be read. Names
 * are often asked for in another case than they were written in, since matching ignores case.
 */
#include "lib/platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

using zy::SettingsStore;

namespace {

// Nothing here creates the "sub" directory, so a test that saves to this path also relies on Save
// making the parent directory.
QString tempConf() {
  return QString::fromStdString(zytest::makeTempDir("conf")) + QStringLiteral("/sub/Pandrel.conf");
}

// A settings file of these bytes, as an editor or another program left it.
QString confWith(const QByteArray &bytes) {
  const QString path = tempConf();
  // mkpath(".") makes the file's own directory along with its missing parents. QFile creates no
  // directories, so opening for writing would fail without it.
  QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  // f closes as it leaves scope, which flushes the bytes before the caller can load the path.
  return path;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell them apart needs its own check.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome) {
  EXPECT_EQ(SettingsStore::DefaultPath(),
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvane/Pandrel.conf"));
}

TEST(SettingsStore, ValuesSurviveExactly) {
  const QString path = tempConf();
  // Text that a line-based format could damage: separators, quotes, blanks at the ends, comment
  // and header marks. A literal backslash and "n" stands beside a value with real line breaks, so
  // an escape that mixes them up fails. In Shift-JIS the second byte of 表, ソ and 能 is a backslash.
  const QString values[] = {
      QStringLiteral("a,b,c"),
      QStringLiteral("\"quoted\", 'single'"),
      QStringLiteral("  leading and trailing  "),
      QString::fromUtf8("パンドレル；表ソ\\能"),
      QStringLiteral("C:\\dir\\n\\r\\\\x"),
      QStringLiteral("two\r\nlines\nthree"),
      QStringLiteral("=;[x]#"),
      QString(),
  };
  {
    SettingsStore s(path);
    ASSERT_TRUE(s.Load()); // missing file: empty store
    int i = 0;
    for (const QString &v : values)
      s.WriteString(QStringLiteral("MISC"), QStringLiteral("K%1").arg(i++), v);
    ASSERT_TRUE(s.Save());
  }
  SettingsStore back(path);
  ASSERT_TRUE(back.Load());
  int i = 0;
  for (const QString &v : values) {
    // The "?" fallback tells a lost key from an empty value: a missing key would read "?", while
    // the null string written as K7 compares equal to "".
    EXPECT_EQ(
        back.ReadString(QStringLiteral("misc"), QStringLiteral("k%1").arg(i), QStringLiteral("?")),
        v)
        << i;
    ++i;
  }
  EXPECT_TRUE(back.ValueExists(QStringLiteral("MISC"), QStringLiteral("K7")));
}

TEST(SettingsStore, NamesMatchWithoutCase) {
  SettingsStore s(tempConf());
  s.WriteString(QStringLiteral("Window"), QStringLiteral("WinLeft"), QStringLiteral("10"));
  s.WriteString(QStringLiteral("WINDOW"), QStringLiteral("winleft"), QStringLiteral("20"));
  // The second write replaces the value, 10 with 20, but the section and key keep the spelling
  // they were first written with.
  EXPECT_EQ(s.Sections(), QStringList{QStringLiteral("Window")});
  EXPECT_EQ(s.Keys(QStringLiteral("window")), QStringList{QStringLiteral("WinLeft")});
  EXPECT_EQ(s.ReadInteger(QStringLiteral("wInDoW"), QStringLiteral("WINLEFT"), 0), 20);
}

TEST(SettingsStore, IntegersAndBooleans) {
  SettingsStore s(tempConf());
  // Blanks around a number are ignored, but the rest must be a whole decimal number: "1.5" gives
  // the fallback 7, not 1, and "0x10" gives 7, not 16 or 0.
  const std::pair<const char *, int> cases[] = {
      {"-16777200", -16777200}, {" 42 ", 42}, {"", 7}, {"x1", 7}, {"1.5", 7}, {"0x10", 7},
  };
  for (auto [text, expected] : cases) {
    s.WriteString(QStringLiteral("S"), QStringLiteral("I"), QString::fromUtf8(text));
    EXPECT_EQ(s.ReadInteger(QStringLiteral("S"), QStringLiteral("I"), 7), expected) << text;
  }
  EXPECT_EQ(s.ReadInteger(QStringLiteral("S"), QStringLiteral("missing"), 7), 7);
  s.WriteBool(QStringLiteral("S"), QStringLiteral("B"), true);
  EXPECT_EQ(s.ReadString(QStringLiteral("S"), QStringLiteral("B")), QStringLiteral("1"));
  s.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2"));
  EXPECT_TRUE(s.ReadBool(QStringLiteral("S"), QStringLiteral("B"), false));
  // Text that is no number gives the fallback. Asking with both true and false shows that the
  // answer is the fallback and not a fixed reading of "no".
  s.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("no"));
  EXPECT_TRUE(s.ReadBool(QStringLiteral("S"), QStringLiteral("B"), true));
  EXPECT_FALSE(s.ReadBool(QStringLiteral("S"), QStringLiteral("B"), false));
}

TEST(SettingsStore, DeletingSectionsAndTrees) {
  SettingsStore s(tempConf());
  for (const char *name : {"Tools", "Tools\\Sub", "ToolsX", "Find"})
    s.WriteString(QString::fromUtf8(name), QStringLiteral("k"), QStringLiteral("v"));
  // Takes "Tools" and what lies below it after a backslash, "Tools\Sub". "ToolsX" only shares the
  // first letters and must stay.
  s.DeleteTree(QStringLiteral("tools"));
  EXPECT_EQ(s.Sections(), (QStringList{QStringLiteral("ToolsX"), QStringLiteral("Find")}));
  s.EraseSection(QStringLiteral("FIND"));
  s.DeleteKey(QStringLiteral("toolsx"), QStringLiteral("K"));
  // Deleting the last key leaves its section listed but empty; only erasing removes the section
  // itself.
  EXPECT_EQ(s.Sections(), QStringList{QStringLiteral("ToolsX")});
  EXPECT_TRUE(s.Keys(QStringLiteral("ToolsX")).isEmpty());
}

TEST(SettingsStore, HandEditedFileAndFailedSaveKeepOldFile) {
  const QString path = tempConf();
  SettingsStore s(path);
  s.WriteString(QStringLiteral("Pandrel"), QStringLiteral("Version"), QStringLiteral("3.0.0"));
  ASSERT_TRUE(s.Save());
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The header's name is trimmed to "Find", and "stray" has no "=" and adds no key. In "
    // TargetTitle = 0" the key is trimmed but the value keeps its blank, giving " 0". The "\r" of
    // each line end stays out of the values.
    f.write("; a comment\r\n  [ Find ]  \r\nstray\r\n TargetTitle = 0\r\nPath=C:\\x\r\n");
  }
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.ReadString(QStringLiteral("Find"), QStringLiteral("TargetTitle")),
            QStringLiteral(" 0"));
  EXPECT_FALSE(s.ReadBool(QStringLiteral("Find"), QStringLiteral("TargetTitle"), true));
  EXPECT_EQ(s.ReadString(QStringLiteral("Find"), QStringLiteral("Path")), QStringLiteral("C:\\x"));
  EXPECT_EQ(s.ReadString(QStringLiteral("Pandrel"), QStringLiteral("Version")),
            QStringLiteral("3.0.0"));

  // A save that cannot be written fails and leaves other files alone.
  const QByteArray before = fileBytes(path);
  SettingsStore blocked(QFileInfo(path).absolutePath() + QStringLiteral("/file-not-dir/x.conf"));
  // The temporary creates an empty plain file where the blocked path needs a directory. No
  // directory can then be made there whatever rights the test runs with, which a permission bit
  // would not ensure for root.
  QFile(QFileInfo(path).absolutePath() + QStringLiteral("/file-not-dir"))
      .open(QIODevice::WriteOnly);
  blocked.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
  QString why;
  EXPECT_FALSE(blocked.Save(&why));
  EXPECT_TRUE(why.contains(QStringLiteral("file-not-dir"))) << why.toStdString();
  EXPECT_EQ(fileBytes(path), before);
}

// A line whose name is only blanks names no key: taken as one, it was saved
// as "=value", which reads back as nothing.
TEST(SettingsStore, EntryWithoutANameIsDropped) {
  const QString path = confWith("[MISC]\n =orphan\n\t=tab\nAutoAssoc=1\n");
  SettingsStore s(path);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.Keys(QStringLiteral("MISC")), QStringList{QStringLiteral("AutoAssoc")});
  ASSERT_TRUE(s.Save());
  SettingsStore back(path);
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.Keys(QStringLiteral("MISC")), s.Keys(QStringLiteral("MISC")));
}

// Names that reading would drop, trim, split or take for a section, each
// saved after an ordinary key in a section of an awkward name: every one
// reads back, and the ordinary entries are written as they always were.
TEST(SettingsStore, AwkwardNamesReadBackAsSaved) {
  const QString names[] = {
      QStringLiteral(";comment"),
      QStringLiteral("#hash"),
      QStringLiteral("[section"),
      QStringLiteral("[x]"),
      QStringLiteral("a=b"),
      QStringLiteral("=lead"),
      QStringLiteral(" blank "),
      QStringLiteral("\t"),
      QString::fromUtf8("\u3000全角\u3000"),
      QStringLiteral("   "),
      QStringLiteral("two\nlines"),
      QStringLiteral("cr\r"),
      QStringLiteral("\\u0041"),
      QStringLiteral("\\u004"),
      QStringLiteral("C:\\dir\\"),
      QStringLiteral("\\\\u0041\\"),
      QStringLiteral("mid ; # [ ]"),
  };
  // Each value under its own key, in a section of its own: a line of the name
  // and "]" is where a key starting with "[" could pass for a header.
  const QString values[] = {QStringLiteral("]"), QStringLiteral(" v "), QStringLiteral("a=b")};
  const auto keys = [](int n, int v) { return QStringLiteral("Keys%1.%2").arg(n).arg(v); };
  const QString path = tempConf();
  SettingsStore out(path);
  out.WriteString(QStringLiteral("Pandrel"), QStringLiteral("Version"), QStringLiteral("3.0.0"));
  int n = 0;
  for (const QString &name : names) {
    out.WriteString(name, QStringLiteral("Plain"), QStringLiteral("p"));
    // With the value "]", the key "[section" would be saved plainly as "[section=]", which starts
    // and ends like a header.
    for (int v = 0; v < 3; ++v)
      out.WriteString(keys(n, v), name, values[v]);
    ++n;
  }
  out.WriteString(QStringLiteral("Keys"), QString(), QStringLiteral("nameless"));
  EXPECT_TRUE(out.Keys(QStringLiteral("Keys")).isEmpty());
  // The key after an awkward one stays in its section.
  out.WriteString(QStringLiteral("Then"), QStringLiteral("[x"), QStringLiteral("y]"));
  // Were "[x=y]" taken for a header, this key would land in the section it opened.
  out.WriteString(QStringLiteral("Then"), QStringLiteral("next"), QStringLiteral("z"));
  ASSERT_TRUE(out.Save());
  EXPECT_TRUE(fileBytes(path).startsWith("[Pandrel]\nVersion=3.0.0\n"));
  EXPECT_TRUE(fileBytes(path).contains("[mid ; # [ ]]\nPlain=p\n"));
  // Marks inside a name need no escape, and the first "=" ends the name, so the value keeps its
  // own: "a=b".
  EXPECT_TRUE(fileBytes(path).contains("\nmid ; # [ ]=a=b\n"));

  SettingsStore back(path);
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.Sections(), out.Sections());
  n = 0;
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(back.Keys(name), QStringList{QStringLiteral("Plain")});
    for (int v = 0; v < 3; ++v) {
      // Exactly one key: a name split at its line break or at "=" would show up as another name or
      // an extra entry.
      EXPECT_EQ(back.Keys(keys(n, v)), QStringList{name});
      EXPECT_EQ(back.ReadString(keys(n, v), name), values[v]);
    }
    ++n;
  }
  EXPECT_EQ(back.Keys(QStringLiteral("Then")),
            QStringList({QStringLiteral("[x"), QStringLiteral("next")}));
  EXPECT_EQ(back.ReadString(QStringLiteral("Then"), QStringLiteral("[x")), QStringLiteral("y]"));
  EXPECT_EQ(back.ReadString(QStringLiteral("Then"), QStringLiteral("next")), QStringLiteral("z"));
}

// A hand-edited name keeps its backslashes; only a whole "\uHHHH" is read as
// the character it names.
TEST(SettingsStore, BackslashesInHandEditedNames) {
  SettingsStore s(confWith("[Tools\\Sub]\nC:\\user\\x=1\n\\u003Bkey=2\n\\u00=3\n"));
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.Sections(), QStringList{QStringLiteral("Tools\\Sub")});
  EXPECT_EQ(s.Keys(QStringLiteral("Tools\\Sub")),
            QStringList(
                {QStringLiteral("C:\\user\\x"), QStringLiteral(";key"), QStringLiteral("\\u00")}));
}

TEST(SettingsStore, ByteOrderMarkBeforeTheFirstSection) {
  // Left in place, the mark's three bytes would keep the first line from starting with "[", and
  // Version would have no section.
  const QString path = confWith("\xEF\xBB\xBF[Pandrel]\nVersion=3.0.0\n");
  SettingsStore s(path);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.Sections(), QStringList{QStringLiteral("Pandrel")});
  EXPECT_EQ(s.ReadString(QStringLiteral("pandrel"), QStringLiteral("version")),
            QStringLiteral("3.0.0"));
}

// A damaged or hostile file of many sections or keys loads whole. Its time
// must grow only with its size (each line used to be matched against every
// name before it: minutes for a file of one MiB); bench/settingsbench has it.
TEST(SettingsStore, FileOfManyNamesLoadsWhole) {
  QByteArray text;
  for (int i = 0; i < 60000; ++i)
    text += "[S" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
  text += "[Many]\n";
  for (int i = 0; i < 60000; ++i)
    text += "K" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
  SettingsStore s(confWith(text));
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.Sections().size(), 60001);
  // No value in the file is negative, so -1 can only mean that the lookup missed.
  EXPECT_EQ(s.ReadInteger(QStringLiteral("s59999"), QStringLiteral("K"), -1), 59999);
  EXPECT_EQ(s.ReadInteger(QStringLiteral("MANY"), QStringLiteral("k12345"), -1), 12345);
  // Lookups stay right after removals.
  s.EraseSection(QStringLiteral("s0"));
  s.DeleteKey(QStringLiteral("many"), QStringLiteral("K0"));
  EXPECT_FALSE(s.SectionExists(QStringLiteral("S0")));
  EXPECT_FALSE(s.ValueExists(QStringLiteral("Many"), QStringLiteral("K0")));
  // Lookups that kept old positions would be one off once the first entry is gone, so the entry
  // right after the removed section and the last key are both asked for.
  EXPECT_EQ(s.ReadInteger(QStringLiteral("S1"), QStringLiteral("k"), -1), 1);
  EXPECT_EQ(s.ReadInteger(QStringLiteral("Many"), QStringLiteral("K59999"), -1), 59999);
}

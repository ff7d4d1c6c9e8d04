/*
 * Exercises the zy file helpers on real files: stored fixtures for internet shortcuts, and fresh
 * temporary folders for whatever is written, searched, copied or deleted. Shell links are
 * assembled byte by byte in BuildLink from a LinkFields description, written out with WriteFile
 * and resolved by GetShellLinkTarget, so each optional block can be switched on, left out or
 * damaged separately. The deletion and copy tests look at the disk afterwards, because the
 * returned bool alone does not show what was kept. Environment variables changed here belong to
 * the whole process, so a test that sets one affects lookups made after it.
 */
#include "ZyFileUtils.h"

#include "SjisCodec.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

using namespace zy;

namespace {

QString Fixture(const char *name) {
  return QString::fromStdString(zytest::fixturesDir()) + "/zy/" + name;
}

QString TempDir(const char *hint) {
  return QString::fromStdString(zytest::makeTempDir(hint));
}

// ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
// failed open ends the helper but not the calling test. The file is closed when f goes out of
// scope, so the bytes can be read back as soon as the call returns.
void WriteFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// A file that cannot be opened gives the marker text instead of an empty array, so a comparison
// can tell a lost file from an empty one.
QByteArray ReadFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Builds shell link bytes in the published layout.
struct LinkFields {
  QString localBase; // CP932 in the link info, or UTF-16 with unicodeInfo
  QString netName;   // network share of the link info
  QString suffix;    // common path suffix
  QString relative;  // relative path string
  bool unicodeInfo = false;
  bool unicodeStrings = true;
  bool idList = true;
};

// The bytes are appended low byte first on any host, so 0x4C becomes 4C 00 00 00.
void Put32(QByteArray &b, quint32 v) {
  char le[4];
  qToLittleEndian(v, le);
  b.append(le, 4);
}
void Put16(QByteArray &b, quint16 v) {
  char le[2];
  qToLittleEndian(v, le);
  b.append(le, 2);
}
// Overwrites four bytes in place and does not grow the array, so at + 4 must lie within it.
// BuildLink uses it to fill in offsets and sizes that are known only after later blocks are
// appended.
void Set32(QByteArray &b, qsizetype at, quint32 v) {
  qToLittleEndian(v, b.data() + at);
}

// The terminating zero is part of the result. The link info needs it, while the counted relative
// string chops it off again.
QByteArray Ansi(const QString &s) {
  TSjisUserTable codes;
  return QByteArray::fromStdString(Utf8ToSjis(s.toStdString(), codes)) + '\0';
}
QByteArray Wide(const QString &s) {
  QByteArray b;
  // Iterating over QChar writes UTF-16 units, so a character outside the basic plane takes two of
  // them.
  for (QChar c : s)
    Put16(b, c.unicode());
  Put16(b, 0);
  return b;
}

// Appends header, id list, link info, relative path and end block in that fixed order. The
// optional blocks carry no tag, so a reader knows only from the header flags which ones follow: a
// flag and its block must be switched by the same condition.
QByteArray BuildLink(const LinkFields &s) {
  quint32 flags = 0x0;
  if (s.idList)
    flags |= 0x01;
  // A suffix alone produces no link info; it needs a local base or a share to be appended to.
  const bool info = !s.localBase.isEmpty() || !s.netName.isEmpty();
  if (info)
    flags |= 0x02;
  if (!s.relative.isEmpty())
    flags |= 0x08;
  if (s.unicodeStrings)
    flags |= 0x80;

  QByteArray b;
  Put32(b, 0x4C);
  b.append("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  Put32(b, flags);
  // So far 4 + 16 + 4 = 24 bytes are written, so 52 zeros fill the header up to 76, the 0x4C
  // announced in its first field.
  b.append(76 - b.size(), '\0'); // attributes, times, size, icon, show, hot key, reserved
  if (s.idList) {
    // The list size of 6 covers the 4-byte item and the 2-byte terminator but not this size field.
    // The item's own size of 4 does include its two size bytes.
    Put16(b, 6);
    b.append("\x04\x00\xAB\xCD\x00\x00", 6); // one item of 4 bytes, then the terminator
  }
  if (info) {
    // 0x1C is seven 32-bit fields; the longer form of 0x24 adds two, at 28 and 32, for the offsets
    // of the UTF-16 base and suffix. All offsets count from the start of the link info, which is
    // why it is built in an array of its own.
    const quint32 headerSize = s.unicodeInfo ? 0x24 : 0x1C;
    QByteArray li(headerSize, '\0');
    Set32(li, 4, headerSize);
    quint32 liFlags = 0;
    if (!s.localBase.isEmpty()) {
      liFlags |= 1;
      // The current size is the offset of the block about to be appended, so each offset has to be
      // stored before its block is added.
      Set32(li, 12, li.size()); // volume id: a bare 16-byte block
      QByteArray vol(16, '\0');
      Set32(vol, 0, 16);
      li += vol;
      Set32(li, 16, li.size());
      // With UTF-16 info the CP932 base is only a question mark and the CP932 suffix is empty, so
      // a reader that took these fields instead of the wide ones would fail the test.
      li += Ansi(s.unicodeInfo ? QString("?") : s.localBase);
    }
    if (!s.netName.isEmpty()) {
      liFlags |= 2;
      Set32(li, 20, li.size());
      QByteArray cnrl(0x14, '\0');
      // The name starts right after the 20-byte share header. This offset counts from the start of
      // the share block, not of the link info.
      Set32(cnrl, 8, 0x14);
      cnrl += Ansi(s.netName);
      Set32(cnrl, 0, cnrl.size());
      li += cnrl;
    }
    // Written even when the suffix is empty; the field then points at a lone terminator.
    Set32(li, 24, li.size());
    li += Ansi(s.unicodeInfo ? QString() : s.suffix);
    if (s.unicodeInfo) {
      Set32(li, 28, li.size());
      li += Wide(s.localBase);
      Set32(li, 32, li.size());
      li += Wide(s.suffix);
    }
    Set32(li, 8, liFlags);
    // The total includes every string, so it can be filled in only now.
    Set32(li, 0, li.size());
    b += li;
  }
  if (!s.relative.isEmpty()) {
    // The count is in UTF-16 units and leaves out the terminator, hence the chopped calls. For the
    // CP932 form it equals the byte count as long as the text is ASCII, as in ".\beside.txt" with
    // 12 of each.
    Put16(b, s.relative.size());
    if (s.unicodeStrings)
      b += Wide(s.relative).chopped(2);
    else
      b += Ansi(s.relative).chopped(1);
  }
  Put32(b, 0); // terminal extra data block
  return b;
}

} // namespace

TEST(ZyFileUtils, InternetShortcutUrl) {
  const struct {
    const char *file;
    const char *url;
  } cases[] = {
      {"basic.URL", "http://example.com/index.html"},
      {"nourl.url", ""},
      {"firstmatch.url", "http://first.example/a?b=1&c=2"},
      {"sjis.url", "file:///C:/資料/メモ.txt"},
      {"utf8.url", "https://例え.jp/ページ"},
      {"not-a-shortcut.txt", ""},
      {"missing.url", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetInternetShortcutURL(Fixture(c.file)), QString::fromUtf8(c.url)) << c.file;

  // Only the last extension of the file name counts, in any letter case; a folder ending in .url
  // does not make its content a shortcut.
  EXPECT_TRUE(IsInternetShortcut("a.Url"));
  EXPECT_FALSE(IsInternetShortcut("a.url.txt"));
  EXPECT_FALSE(IsInternetShortcut("dir.url/file"));
  EXPECT_FALSE(IsInternetShortcut(""));
}

// The table fixes an order of preference: a relative path wins if it leads to an existing file,
// then the network share, then the local base. The suffix is joined to either base, with a
// backslash put in where the share has none: "\\server\share" and "docs\a.txt" give
// "\\server\share\docs\a.txt".
TEST(ZyFileUtils, ShellLinkTargets) {
  const QString dir = TempDir("lnk");
  // This file must exist before the links are resolved. The two relative cases find it beside the
  // link, while relgone names an absent file and falls back to its local base.
  WriteFile(dir + "/beside.txt", "x");

  LinkFields local;
  local.localBase = "C:\\資料\\メモ.txt";
  LinkFields wideInfo;
  wideInfo.localBase = "C:\\Users\\ユーザー\\";
  wideInfo.suffix = "文書.doc";
  wideInfo.unicodeInfo = true;
  wideInfo.idList = false;
  LinkFields network;
  network.localBase = "Z:\\docs\\a.txt";
  network.netName = "\\\\server\\share";
  network.suffix = "docs\\a.txt";
  LinkFields relative;
  relative.localBase = "C:\\elsewhere\\beside.txt";
  relative.relative = ".\\beside.txt";
  LinkFields relativeAnsi = relative;
  relativeAnsi.unicodeStrings = false;
  LinkFields relativeGone = relative;
  relativeGone.relative = "..\\gone.txt";
  LinkFields onlyIdList; // nothing a path can be read from

  const struct {
    const char *name;
    LinkFields fields;
    QString expected; // empty: the link's own name
  } cases[] = {
      {"local.lnk", local, "C:\\資料\\メモ.txt"},
      {"wide.LNK", wideInfo, "C:\\Users\\ユーザー\\文書.doc"},
      {"net.lnk", network, "\\\\server\\share\\docs\\a.txt"},
      {"rel.lnk", relative, dir + "/beside.txt"},
      {"relansi.lnk", relativeAnsi, dir + "/beside.txt"},
      {"relgone.lnk", relativeGone, "C:\\elsewhere\\beside.txt"},
      {"idonly.lnk", onlyIdList, ""},
  };
  for (const auto &c : cases) {
    const QString path = dir + "/" + c.name;
    WriteFile(path, BuildLink(c.fields));
    // The link's path is not known in the table, so an empty expectation stands for it here.
    EXPECT_EQ(GetShellLinkTarget(path), c.expected.isEmpty() ? path : c.expected) << c.name;
  }

  // Damaged links answer their own name.
  const QByteArray good = BuildLink(network);
  QByteArray badClsid = good;
  // Index 5 is the second byte of the class id, which starts after the 4-byte header size; it was
  // 0x14.
  badClsid[5] = 0x15;
  QByteArray badInfoSize = good;
  // The id list takes 2 + 6 = 8 bytes after the 76-byte header, so the link info starts at 84 with
  // its size field. 0x7FFF reaches far beyond the end of the data.
  Set32(badInfoSize, 76 + 8, 0x7FFF);
  const struct {
    const char *name;
    QByteArray bytes;
  } damaged[] = {{"empty.lnk", ""},
                 {"short.lnk", good.left(40)},
                 {"cut.lnk", good.left(good.size() - 12)},
                 {"clsid.lnk", badClsid},
                 {"infosize.lnk", badInfoSize},
                 {"text.lnk", "[InternetShortcut]\r\n"}};
  for (const auto &d : damaged) {
    const QString path = dir + "/" + d.name;
    WriteFile(path, d.bytes);
    EXPECT_EQ(GetShellLinkTarget(path), path) << d.name;
  }
  EXPECT_EQ(GetShellLinkTarget(dir + "/missing.lnk"), dir + "/missing.lnk");
  // Not a link by name: unchanged, whatever it holds.
  WriteFile(dir + "/link.bin", good);
  EXPECT_EQ(GetShellLinkTarget(dir + "/link.bin"), dir + "/link.bin");
}

// A backslash is an ordinary character here, while a slash is refused. "dir\a.txt" passes and
// "C:\dir\a.txt" does not, so it is the drive prefix that fails. Names of nothing but white space
// fail, yet blanks around a real name are accepted.
TEST(ZyFileUtils, IsValidFileName) {
  const struct {
    const char *name;
    bool valid;
  } cases[] = {{"memo.txt", true},
               {"", false},
               {"   ", false},
               {"a?.txt", false},
               {"C:\\dir\\a.txt", false},
               {"dir\\a.txt", true},
               {"a/b", false},
               {"a*b", false},
               {"a|b", false},
               {"a\"b", false},
               {"a<b", false},
               {"a>b", false},
               {" 資料 ", true},
               {"\t", false}};
  for (const auto &c : cases)
    EXPECT_EQ(IsValidFileName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(ZyFileUtils, DeleteFolderTreeNeverFollowsSymlinks) {
  const QString outside = TempDir("outside");
  WriteFile(outside + "/keep.txt", "keep");
  WriteFile(outside + "/keepfile.txt", "keep");

  const QString tree = TempDir("tree");
  QDir(tree).mkpath("sub/deeper");
  WriteFile(tree + "/a.txt", "a");
  WriteFile(tree + "/sub/b.txt", "b");
  WriteFile(tree + "/sub/deeper/c.txt", "c");
  ASSERT_TRUE(QFile::link(outside, tree + "/sub/linkdir"));
  ASSERT_TRUE(QFile::link(outside + "/keepfile.txt", tree + "/linkfile"));
  // QFileInfo::exists follows links and reports a dangling one as absent, so a deletion relying on
  // it would leave this entry behind and could not remove the folder.
  ASSERT_TRUE(QFile::link(tree + "/nowhere", tree + "/broken"));

  EXPECT_TRUE(DeleteFolderTree(tree));
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
  EXPECT_EQ(ReadFile(outside + "/keepfile.txt"), "keep");

  // A folder that is itself a link is left alone.
  const QString link = TempDir("linkroot") + "/root";
  ASSERT_TRUE(QFile::link(outside, link));
  EXPECT_FALSE(DeleteFolderTree(link));
  // A trailing slash makes the system resolve the link to its target folder, so these spellings
  // would reach the outside files if the link were tested only on the path as given.
  EXPECT_FALSE(DeleteFolderTree(link + "/"));
  EXPECT_FALSE(DeleteFolderTree(link + "//."));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");

  EXPECT_FALSE(DeleteFolderTree(""));
  EXPECT_FALSE(DeleteFolderTree(outside + "/none"));
}

TEST(ZyFileUtils, DeleteFolderTreeKeepsHiddenEntries) {
  const QString tree = TempDir("hidden");
  QDir(tree).mkpath("sub");
  WriteFile(tree + "/.hidden", "h");
  WriteFile(tree + "/a.txt", "a");
  WriteFile(tree + "/sub/b.txt", "b");

  // The result is false although the visible entries are gone: false means the tree still stands,
  // not that nothing was deleted.
  EXPECT_FALSE(DeleteFolderTree(tree));
  EXPECT_EQ(QDir(tree).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({".hidden"}));

  // A hidden entry deeper down keeps its folders; everything else goes.
  const QString deep = TempDir("hiddendeep");
  // The hidden entry is an empty folder. It stays, and so sub, which contains it, stays too.
  QDir(deep).mkpath("sub/.git");
  WriteFile(deep + "/a.txt", "a");
  WriteFile(deep + "/sub/b.txt", "b");
  EXPECT_FALSE(DeleteFolderTree(deep));
  EXPECT_FALSE(QFileInfo::exists(deep + "/a.txt"));
  EXPECT_FALSE(QFileInfo::exists(deep + "/sub/b.txt"));
  EXPECT_TRUE(QFileInfo(deep + "/sub/.git").isDir());
}

TEST(ZyFileUtils, SearchFilePath) {
  const QString a = TempDir("sa"), b = TempDir("sb");
  WriteFile(b + "/tool.hlp", "x");
  // The first folder searched holds a folder of a similar name, to be passed over when looking for
  // files.
  QDir(a).mkdir("tool.hlp.d");
  EXPECT_EQ(SearchFilePath(a + ";" + b, "tool.hlp"), b + "/tool.hlp");
  EXPECT_EQ(SearchFilePath(a + ";" + b, "none.hlp"), "");
  EXPECT_EQ(SearchFilePath(a + ";" + b, ""), "");
  EXPECT_EQ(SearchFilePath(a, "tool.hlp.d"), ""); // folders are not files
  // An absolute name is found without a search path.
  EXPECT_EQ(SearchFilePath("", b + "/tool.hlp"), b + "/tool.hlp");
  EXPECT_TRUE(SearchFilePath("", "sh").endsWith("/sh")); // along $PATH

  // The Windows folder of a wine prefix, where help files of that system lie.
  const QString prefix = TempDir("wine");
  QDir(prefix).mkpath("drive_c/windows/system32");
  WriteFile(prefix + "/drive_c/windows/winhelp.hlp", "x");
  qputenv("WINEPREFIX", prefix.toUtf8());
  EXPECT_EQ(SearchFilePath("", "winhelp.hlp"), prefix + "/drive_c/windows/winhelp.hlp");
  EXPECT_EQ(GetSystemFolder(2), prefix + "/drive_c/windows/system32/");
  // Later tests in this process must not see a prefix that points into this temporary folder.
  qunsetenv("WINEPREFIX");
}

TEST(ZyFileUtils, CopyFileTo) {
  const QString dir = TempDir("copy");
  const QString src = dir + "/QV.FDB", dst = dir + "/QV.~FDB";
  // 3 MiB plus 3 bytes is 3,145,731, an odd number, so a copy working in even-sized blocks must
  // handle a partial last one, and a lost tail shows up.
  const QByteArray payload = QByteArray(3 << 20, 'x') + "end";
  WriteFile(src, payload);

  EXPECT_TRUE(CopyFileTo(src, dst, false));
  EXPECT_EQ(ReadFile(dst), payload);
  EXPECT_EQ(QFileInfo(dst).lastModified(), QFileInfo(src).lastModified());

  // The third argument permits overwriting. Without it an existing destination makes the copy fail
  // and keeps its old content.
  WriteFile(dst, "old");
  EXPECT_FALSE(CopyFileTo(src, dst, false));
  EXPECT_EQ(ReadFile(dst), "old");
  EXPECT_TRUE(CopyFileTo(src, dst, true));
  EXPECT_EQ(ReadFile(dst), payload);

  // A copy that cannot read its source must leave the existing destination whole, even with
  // overwriting allowed.
  EXPECT_FALSE(CopyFileTo(dir + "/missing", dst, true));
  EXPECT_EQ(ReadFile(dst), payload);
  EXPECT_FALSE(CopyFileTo(src, dir + "/no/such/folder/x", true));

  // A destination that is a symlink is replaced, its target untouched.
  const QString target = TempDir("copytarget") + "/t";
  // The target has a folder of its own, so it stays out of the closing count of 3: the source, its
  // copy and the file that replaced the link.
  WriteFile(target, "target");
  ASSERT_TRUE(QFile::link(target, dir + "/link"));
  EXPECT_TRUE(CopyFileTo(src, dir + "/link", true));
  EXPECT_EQ(ReadFile(target), "target");
  EXPECT_FALSE(QFileInfo(dir + "/link").isSymLink());

  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(ZyFileUtils, SystemAndSpecialFolders) {
  EXPECT_EQ(GetTempFolder(), QDir::tempPath() + "/");
  EXPECT_EQ(GetSystemFolder(3), GetTempFolder());
  const QString win = GetWindowsFolder();
  // A machine without a Windows folder gives an empty string, so both outcomes are accepted.
  EXPECT_TRUE(win.isEmpty() || win.endsWith("/"));
  EXPECT_EQ(GetSystemFolder(0), "");
  EXPECT_EQ(GetSystemFolder(4), "");

  EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), qEnvironmentVariable("XDG_DATA_HOME"));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), qEnvironmentVariable("XDG_DATA_HOME"));
  EXPECT_EQ(GetSpecialFolderPath(40), QDir::homePath());
  // An id without a path throws, unlike GetSystemFolder, which answers an unknown number with an
  // empty string.
  EXPECT_THROW(GetSpecialFolderPath(17), ESpecialFolder); // the drive list has no path
  EXPECT_THROW(GetSpecialFolderPath(-1), ESpecialFolder);
}

// An undefined reference keeps its text, while a variable that is defined but empty expands to
// nothing. A percent sign that opens no known reference is plain text, and the next one may open a
// new reference: in "%ZYTEST_UNDEF%ZYTEST_A%" the second sign starts ZYTEST_A, giving
// "%ZYTEST_UNDEFalpha".
TEST(ZyFileUtils, ExpandEnvStr) {
  setenv("ZYTEST_A", "alpha", 1);
  setenv("ZYTEST_EMPTY", "", 1);
  unsetenv("ZYTEST_UNDEF");
  const struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"%ZYTEST_A%\\docs", "alpha\\docs"},
      {"x%ZYTEST_A%y%ZYTEST_A%z", "xalphayalphaz"},
      {"%ZYTEST_UNDEF%\\docs", "%ZYTEST_UNDEF%\\docs"},
      {"50% and %ZYTEST_A%", "50% and alpha"},
      {"%ZYTEST_UNDEF%ZYTEST_A%", "%ZYTEST_UNDEFalpha"},
      {"[%ZYTEST_EMPTY%]", "[]"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"", ""},
      {"no refs", "no refs"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExpandEnvStr(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

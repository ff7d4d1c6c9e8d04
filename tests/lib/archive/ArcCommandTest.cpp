// Command texts: the switch builder, each format's extraction command as the
// program sends it, names and paths read back exactly whatever they hold,
// refusals of operations a format lacks, and self-extracting archives.

#include "ArcCommandLine.h"
#include "ArcDrivers.h"
#include "ArcErrors.h"
#include "ArcTestFixture.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace zyarc;

// Every item brings its own blank in front, which is why the expected texts start with one. A
// negative number or nullopt means not given and writes nothing, while zero and an empty text are
// values: they give -x0 and "-w". A folder is the exception, as its empty text is left out too.
TEST(CmdOpt, SwitchesAndNames) {
  struct Case {
    const char *what;
    std::function<void(TCmdOpt &)> build;
    const char *text;
  } cases[] = {
      {"negative int", [](TCmdOpt &c) { c.AddIntSwitch("x", -1), c.AddIntSwitch("x", -7); }, ""},
      {"zero int", [](TCmdOpt &c) { c.AddIntSwitch("x", 0); }, " -x0"},
      {"bool", [](TCmdOpt &c) { c.AddBoolSwitch("r", true), c.AddBoolSwitch("q", false); }, " -r"},
      {"text not given", [](TCmdOpt &c) { c.AddStringSwitch("w", std::nullopt); }, ""},
      {"empty text", [](TCmdOpt &c) { c.AddStringSwitch("w", ""); }, " \"-w\""},
      {"quoted whole", [](TCmdOpt &c) { c.AddStringSwitch("w", "/t/"); }, " \"-w/t/\""},
      {"separate value", [](TCmdOpt &c) { c.SeparateValue = true, c.AddStringSwitch("f", "a b"); },
       " -f \"a b\""},
      {"blank-led name", [](TCmdOpt &c) { c.AddStringSwitch(" @", "x"); }, " \"@x\""},
      {"bare value", [](TCmdOpt &c) { c.AddStringSwitch("", "n m"); }, " \"n m\""},
      {"dir gets one slash",
       [](TCmdOpt &c) { c.AddDirSwitch("", "/d"), c.AddDirSwitch("", "/e/"); }, " \"/d/\" \"/e/\""},
      {"dir skipped",
       [](TCmdOpt &c) { c.AddDirSwitch("o", ""), c.AddDirSwitch("o", std::nullopt); }, ""},
      {"empty text item", [](TCmdOpt &c) { c.AddText(""); }, " "},
  };
  for (const Case &c : cases) {
    // A new object for each case, because Text only grows and SeparateValue, once set, would
    // change the form of later switches.
    TCmdOpt cmd;
    c.build(cmd);
    EXPECT_EQ(cmd.Text, c.text) << c.what;
  }

  // A file list may mix single names, null pointers, vectors and null-terminated arrays. Null and
  // empty entries are dropped before NameFilter runs, or a bare "!" would turn up as a name. That
  // leaves a, b, p and q, and the call returns 4, the number of names written.
  const char *arr[] = {"p", "", "q", nullptr};
  TCmdOpt files;
  files.NameFilter = [](const std::string &s) { return s + "!"; };
  EXPECT_EQ(files.AddFileSwitches("", {std::string("a"), nullptr, std::vector<std::string>{"b", ""},
                                       static_cast<const char *const *>(arr)}),
            4);
  EXPECT_EQ(files.Text, " \"a!\" \"b!\" \"p!\" \"q!\"");
}

TEST(CmdOpt, ResponseFileHoldsQuotedLines) {
  const std::string dir = zytest::makeTempDir("rsp");
  TCmdOpt cmd;
  // The names go into the file, one quoted line each ended by CR LF, and the return value counts
  // them. The command itself gets a single item, the quoted path with "@" in front.
  EXPECT_EQ(cmd.WriteResponseFile({std::string("表.txt"), std::string("b c")}, dir + "/r"), 2);
  EXPECT_EQ(arctest::ReadFile(dir + "/r"), "\"表.txt\"\r\n\"b c\"\r\n");
  EXPECT_EQ(cmd.Text, " \"@" + dir + "/r\"");
  TCmdOpt none;
  // A list without names still writes the file. It had two lines from the call above and is now
  // empty, so old content does not stay behind.
  none.WriteResponseFile({nullptr}, dir + "/r");
  EXPECT_EQ(arctest::ReadFile(dir + "/r"), "");
  // A file that cannot be opened raises an error, so no command goes out that refers to a list
  // which was never written.
  EXPECT_THROW(none.WriteResponseFile({}, dir + "/missing/r"), std::runtime_error);
}

namespace {

// The options the program extracts one member with.
TArchiverOptions MemberOptions() {
  TArchiverOptions o;
  // LHA and ARJ refuse an extraction unless both jse and jso are set. The other languages leave
  // these two out of their text.
  o.x = o.n = o.jse = o.jso = 1;
  // UserFileList is put into the command as raw text, so the name has to bring its own quotes.
  o.UserFileList = "\"m\"";
  return o;
}

} // namespace

// The file list is only a null pointer here, so the member comes from UserFileList alone. The
// folder is passed as "/d" and each language writes it as "/d/" in its own place: a plain item,
// part of "-o/d/" for 7z, or the item after -o for tar.
TEST(ArcCommand, ExtractionOfOneMemberInEachLanguage) {
  struct Case {
    std::unique_ptr<TArchiver> driver;
    const char *arc;
    const char *text;
  };
  // The same options come out in each language's own words: n = 1 is -n1 for LHA, -hide for 7z and
  // --display-dialog=0 for tar. The second blank before the archive part marks the place of
  // UserOptions, which is empty here.
  Case cases[] = {
      {std::make_unique<TLha32>(), "/a/b.lzh",
       "x -+ -n1 -x1 -jse1 -jso1  \"/a/b.lzh\" \"/d/\" \"m\""},
      {std::make_unique<TArj32>(), "/a/b.arj",
       "x -+ -n1 -x1 -jse1 -jso1  \"/a/b.arj\" \"/d/\" \"m\""},
      {std::make_unique<TSevenZip32>(), "/a/b.7z", "x -ms=off -hide \"-o/d/\"  \"/a/b.7z\" \"m\""},
      {std::make_unique<TYZ1>(), "/a/b.yz1", "x -+ -i -x1  \"/a/b.yz1\" \"/d/\" \"m\""},
      {std::make_unique<TBGA32>(), "/a/b.gza", "x -n -i  \"/a/b.gza\" \"/d/\" \"m\""},
      {std::make_unique<TRar32>(), "/a/b.rar", "-x -u  \"/a/b.rar\" \"/d/\" \"m\""},
      {std::make_unique<TTar32>(), "/a/b.tar",
       "x --display-dialog=0 --use-directory=1  -f \"/a/b.tar\" -o \"/d/\" \"m\""},
      {std::make_unique<TTgz32>(), "/a/b.tgz",
       "x --display-dialog=0 --use-directory=1 -z  -f \"/a/b.tgz\" -o \"/d/\" \"m\""},
      {std::make_unique<TBZ232>(), "/a/b.bz2",
       "x --display-dialog=0 --use-directory=1 -B  -f \"/a/b.bz2\" -o \"/d/\" \"m\""},
      {std::make_unique<TCab32>(), "/a/b.cab", "-x -i  \"/a/b.cab\" \"/d/\" \"m\""},
      {std::make_unique<TZip32>(), "/a/b.zip", "-x --i  \"/a/b.zip\" \"/d/\" \"m\""},
  };
  for (Case &c : cases)
    EXPECT_EQ(c.driver->GetExtractCommand(c.arc, MemberOptions(), "/d", {nullptr}, false), c.text)
        << c.arc;
}

namespace {

// Names written as the command syntax of one language or another.
const std::vector<std::string> &HostileNames() {
  // The first two names close a quoted item early and go on with a destination switch. The rest
  // are switches, list-file signs, the literal marker, bare quotes, blanks and line ends,
  // wildcards and slashes, with one ordinary name at the end. The order matters, since the
  // response file test compares the whole list.
  static const std::vector<std::string> names = {"pic.jpg\" -o \"/tmp/x/\" \".bashrc",
                                                 "a\" -o/tmp/x \"payload.txt",
                                                 "-o/tmp/x",
                                                 "-f",
                                                 "@/etc/passwd",
                                                 "--",
                                                 "-",
                                                 "@",
                                                 "\"",
                                                 "\"\"",
                                                 "x\"",
                                                 "blank and\ttab\r\nline",
                                                 "*",
                                                 "a?c",
                                                 "[-]x",
                                                 "back\\slash\\",
                                                 "dir/",
                                                 "plain.txt"};
  return names;
}

// The text must not be empty, because back() has no character to read then. A name such as "dir/"
// keeps its one slash.
std::string WithSlash(const std::string &d) {
  return d.back() == '/' ? d : d + "/";
}

} // namespace

// Builds a command and parses it again, with one name in four places at once. A quote or sign that
// gets out of its item in any of them changes the number of items, moves the destination or sets
// an error.
TEST(ArcCommand, NamesAndPathsAreReadBackAsTheyAre) {
  struct Driver {
    const char *what;
    std::function<std::unique_ptr<TArchiver>()> make;
    TArcDialect dialect;
  } drivers[] = {
      {"LHA", [] { return std::make_unique<TLha32>(); }, TArcDialect::Lha},
      {"ZIP", [] { return std::make_unique<TZip32>(); }, TArcDialect::Zip},
      {"CAB", [] { return std::make_unique<TCab32>(); }, TArcDialect::Cab},
      {"tgz", [] { return std::make_unique<TTgz32>(); }, TArcDialect::Tar},
      {"RAR", [] { return std::make_unique<TRar32>(); }, TArcDialect::Rar},
      {"7z", [] { return std::make_unique<TSevenZip32>(); }, TArcDialect::SevenZip},
  };
  for (const Driver &d : drivers) {
    for (const std::string &name : HostileNames()) {
      // The name as the archive, the folder, a file of the list and the
      // data module's literal member, all at once.
      TArchiverOptions o = MemberOptions();
      // This item carries the literal marker, so its wildcard signs are plain characters when it
      // is parsed. The name in the file list below goes in without the marker.
      o.UserFileList = ArcLiteralNameItem(name);
      const std::string text = d.make()->GetExtractCommand(name, o, name, {name}, false);
      const TArcCommandRequest req = ParseArcCommand(d.dialect, text);
      const std::string what = std::string(d.what) + " [" + name + "] " + text;
      // Later checks index into the parsed members, so a parse error ends the test here and prints
      // the command that caused it.
      ASSERT_EQ(req.error, "") << what;
      EXPECT_TRUE(req.extract) << what;
      // The path may come back with "./" in front, which still names the same file and keeps a
      // leading "-" or "@" from standing first in its item.
      EXPECT_TRUE(req.archive == name || req.archive == "./" + name) << what;
      EXPECT_TRUE(req.destDir == WithSlash(name) || req.destDir == "./" + WithSlash(name)) << what;
      // MemberOptions sets x = 1, which keeps the folders of the members. A true value here would
      // mean that part of a name was read as a switch.
      EXPECT_FALSE(req.junkPaths) << what;
      // The listed name comes first and the one from UserFileList second. A name that broke apart
      // would give more than two.
      ASSERT_EQ(req.members.size(), 2u) << what;
      // ZIP rewrites listed names for its pattern syntax: "-f" is written as "[-]f" and comes back
      // so. The literal member is not rewritten, so the check on the second member expects "-f" in
      // ZIP as well.
      const std::string listed = d.dialect == TArcDialect::Zip ? TZip32::FilterName(name) : name;
      EXPECT_EQ(req.members[0].text, listed) << what;
      EXPECT_EQ(req.members[1].text, name) << what;
      EXPECT_TRUE(req.members[1].literal) << what;
    }
  }
  // Through a response file, one name an item whatever it holds.
  TArchiverOptions o = MemberOptions();
  // Cleared so that the parsed members come from the response file alone.
  o.UserFileList.clear();
  o.ResFileName = zytest::makeTempDir("rsp") + "/names";
  const TArcFileList files{HostileNames()};
  // The last argument sends the names through ResFileName instead of the command line. The parser
  // opens that file itself, so it has to be in place when the text is parsed.
  const TArcCommandRequest req =
      ParseArcCommand(TArcDialect::Lha, TLha32().GetExtractCommand("/a.lzh", o, "/d", files, true));
  ASSERT_EQ(req.error, "");
  std::vector<std::string> read;
  for (const TArcMemberPattern &m : req.members)
    read.push_back(m.text);
  // Comparing whole lists checks count and order too. One name holds CR LF, the same bytes that
  // end a line of the file, and it stays one item only because of its quotes.
  EXPECT_EQ(read, HostileNames());
}

TEST(ArcCommand, CommandTextsTheBackendsRefuseOrReadSafely) {
  // Position decides what an item is. In the LHA row "/d/" is the destination because it follows
  // the archive; "-x0" and the second folder after it are members. In the second 7z row "-o/e/"
  // comes after the archive, so it is a member and the destination stays empty. In the first ZIP
  // row "--" covers only "@f", so the next item is a list file whose name is a single quote, and
  // it cannot be read. In the second the first "--" makes the other one a plain name.
  struct Case {
    TArcDialect dialect;
    const char *text;
    const char *error; // "" when read
    std::vector<std::string> members;
    const char *dest = "";
  } cases[] = {
      {TArcDialect::Tar, "x -o \"/a/\" -f \"t\" -o \"/b/\"", "the destination is named twice", {}},
      {TArcDialect::SevenZip,
       "x \"-o/a/\" \"-o/b/\" \"s.7z\"",
       "the destination is named twice",
       {}},
      {TArcDialect::Tar, "x -f", "a value is missing after -f", {}},
      // After the archive nothing is a switch; in tar only "-o" right after it.
      {TArcDialect::Tar, "x -f \"t\" -o \"/d/\" \"-o\" \"/e/\"", "", {"-o", "/e/"}, "/d/"},
      {TArcDialect::SevenZip, "x \"s.7z\" \"-o/e/\" -j", "", {"-o/e/", "-j"}},
      {TArcDialect::Lha, "x \"a.lzh\" \"/d/\" \"-x0\" \"/e/\"", "", {"-x0", "/e/"}, "/d/"},
      // The literal marker covers one item; doubled quotes are one quote.
      {TArcDialect::Zip, "-x \"z\" -- \"@f\" \"@\"\"\"", "cannot read \"", {}},
      {TArcDialect::Zip, "-x \"z\" -- -- \"a\"\"b\"", "", {"--", "a\"b"}},
  };
  for (const Case &c : cases) {
    const TArcCommandRequest req = ParseArcCommand(c.dialect, c.text);
    EXPECT_EQ(req.error, c.error) << c.text;
    // A refused command has only its message checked; the members and the destination of such a
    // row are not looked at.
    if (*c.error)
      continue;
    std::vector<std::string> members;
    for (const TArcMemberPattern &m : req.members)
      members.push_back(m.text);
    EXPECT_EQ(members, c.members) << c.text;
    EXPECT_EQ(req.destDir, c.dest) << c.text;
  }
  // A literal name is matched as it stands; a pattern is a pattern.
  EXPECT_TRUE(MatchArcMember(TArcMemberPattern{"a?c", false}, "abc", false));
  // The same text as above with the literal flag on: "?" now stands only for itself, so abc no
  // longer matches.
  EXPECT_FALSE(MatchArcMember(TArcMemberPattern{"a?c", true}, "abc", false));
  EXPECT_FALSE(MatchArcMember(TArcMemberPattern{"*", true}, "abc", true));
  // Separators are still treated as equal for a literal name, so a backslash in it matches a slash
  // in the member.
  EXPECT_TRUE(MatchArcMember(TArcMemberPattern{"d\\*", true}, "d/*", false));
}

// Each row sets a few options on a default object and compares the whole extraction text, so a
// switch written without being asked for fails as well. Some switches stand for the unset state:
// BGA with nothing set writes -n and -j, while c = 1 gives -o in place of -n and x = 1 drops -j.
// For YZ1, m = 9 becomes -y0, and m = 0 becomes -y2, which also turns c = 5 into -c2.
TEST(ArcCommand, OptionSwitchesOfEachLanguage) {
  using TSet = std::function<void(TArchiverOptions &)>;
  struct Case {
    const char *what;
    std::function<std::unique_ptr<TArchiver>()> driver;
    TSet set;
    // With no files and an empty UserFileList the text ends in the blank that would have come
    // before the names.
    std::string text; // extraction of archive "a" into "/d", no files
  } cases[] = {
      {"7z overwrite, hide, no recursion, work folder, yes, exclusions",
       [] { return std::make_unique<TSevenZip32>(); },
       [](TArchiverOptions &o) {
         // Here m = 2 gives -aou, n = 1 gives -hide and r = 0 gives -r-, while the work folder
         // gets its closing slash and each jx entry becomes an item of its own. UserOptions stand
         // as they are between the switches and the archive. In the next row jn = 1 gives -aos
         // although c = 1 alone would give -aoa.
         o.m = 2, o.n = 1, o.r = 0, o.w = "/w", o.y = 1, o.jx = {"*.bak"}, o.UserOptions = "-u1";
       },
       "x -aou -ms=off -hide -r- \"-w/w/\" -y \"-x!*.bak\" \"-o/d/\" -u1 \"a\" "},
      {"7z skip existing, recursion, no folders", [] { return std::make_unique<TSevenZip32>(); },
       [](TArchiverOptions &o) { o.jn = 1, o.c = 1, o.r = 2, o.x = 0; },
       "e -aos -ms=off -r \"-o/d/\"  \"a\" "},
      {"7z overwrite all; recursion 1 writes nothing",
       [] { return std::make_unique<TSevenZip32>(); },
       [](TArchiverOptions &o) { o.c = 1, o.r = 1; }, "x -aoa -ms=off \"-o/d/\"  \"a\" "},
      {"YZ1 level 0 from m 9", [] { return std::make_unique<TYZ1>(); },
       [](TArchiverOptions &o) { o.m = 9, o.c = 3, o.n = 1, o.p = 1, o.x = 1; },
       "x -+ -c3 -y0 -i -z1 -x1  \"a\" \"/d/\" "},
      {"YZ1 level 2 forces c 2", [] { return std::make_unique<TYZ1>(); },
       [](TArchiverOptions &o) { o.m = 0, o.c = 5; }, "x -+ -c2 -y2  \"a\" \"/d/\" "},
      {"BGA switches", [] { return std::make_unique<TBGA32>(); },
       [](TArchiverOptions &o) { o.a = 1, o.c = 1, o.r = 1, o.x = 1, o.jm = 5; },
       "x -a -o -r -l5  \"a\" \"/d/\" "},
      {"BGA defaults", [] { return std::make_unique<TBGA32>(); }, [](TArchiverOptions &) {},
       "x -n -j  \"a\" \"/d/\" "},
      {"RAR switches", [] { return std::make_unique<TRar32>(); },
       [](TArchiverOptions &o) { o.c = 1, o.m = 1, o.p = 1; }, "-x -y -s  \"a\" \"/d/\" "},
      {"tar switches", [] { return std::make_unique<TTar32>(); },
       [](TArchiverOptions &o) { o.a = 1, o.n = 1, o.o = 1, o.p = 1, o.x = 0; },
       "x -AH --display-dialog=0 -g --check-all-path=1 --use-directory=0  -f \"a\" -o \"/d/\" "},
      {"tgz level", [] { return std::make_unique<TTgz32>(); },
       [](TArchiverOptions &o) { o.a = 0, o.jm = 9; }, "x -I -z9  -f \"a\" -o \"/d/\" "},
      {"bz2", [] { return std::make_unique<TBZ232>(); }, [](TArchiverOptions &) {},
       "x -B  -f \"a\" -o \"/d/\" "},
      {"CAB switches", [] { return std::make_unique<TCab32>(); },
       [](TArchiverOptions &o) { o.c = 1, o.n = 1, o.r = 1, o.w = "/w", o.x = 0, o.ji = 1; },
       "-x -o -i -r \"-h/w/\" -j -q  \"a\" \"/d/\" "},
      {"ZIP extraction switches", [] { return std::make_unique<TZip32>(); },
       [](TArchiverOptions &o) { o.c = 1, o.x = 0; }, "-x -o -j  \"a\" \"/d/\" "},
  };
  for (const Case &c : cases) {
    TArchiverOptions o;
    // Options left alone keep their defaults, so the expected text shows the fixed switches of the
    // format next to those the row asks for.
    c.set(o);
    EXPECT_EQ(c.driver()->GetExtractCommand("a", o, "/d", {nullptr}, false), c.text) << c.what;
  }

  // The ZIP32J rules of deletion and update, every switch.
  TArchiverOptions z;
  z.a = 1, z.l = 1, z.n = 1, z.r = 1, z.u = 1, z.x = 0, z.jc = 1, z.ji = 1, z.jm = 9, z.gd = 1;
  // A deletion leaves the base folder out, so "/ignored" must not appear. The file "-f" is written
  // as "[-]f", which keeps it from being read as a switch. The update below does write its folder.
  EXPECT_EQ(TZip32().GetDeleteCommand("a", z, "/ignored", {std::string("-f")}, false),
            "-d -S -D -v -q -r -o -u -j -FF -k -9 -J  \"a\" \"[-]f\" ");
  TArchiverOptions u;
  u.a = 2;
  EXPECT_EQ(TZip32().GetUpdateCommand("a", u, "/b", {std::string("f")}, false),
            "-f -S  \"a\" \"/b/\" \"f\" ");
}

// The command letter differs by language: packing is u for LHA and 7z, c for tar and YZ1, a for
// BGA and -a for CAB. Extraction into memory has no letter, so those texts start with a blank.
// Deletions leave out the base folder they are given. Only LHA writes jso, though all rows share
// the same options.
TEST(ArcCommand, CommandLettersOfEachOperation) {
  TArchiverOptions o;
  o.jso = 1;
  const TArcFileList f{std::string("f")};
  struct Case {
    const char *what;
    std::function<std::string()> build;
    std::string text;
  } cases[] = {
      {"LHA pack", [&] { return TLha32().GetPackCommand("a", o, "/b", f, false); },
       "u -+ -jso1  \"a\" \"/b/\" \"f\" "},
      {"LHA delete, no folder", [&] { return TLha32().GetDeleteCommand("a", o, "/b", f, false); },
       "d -+ -jso1  \"a\" \"f\" "},
      {"LHA update", [&] { return TLha32().GetUpdateCommand("a", o, "/b", f, false); },
       "f -+ -jso1  \"a\" \"/b/\" \"f\" "},
      {"LHA self-extracting, no files", [&] { return TLha32().GetSfxCommand("a", o, "/d"); },
       "s -+ -jso1  \"a\" \"/d/\""},
      {"LHA into memory", [&] { return TLha32().GetExtractMemCommand("a", o, "m"); },
       " -+ -jso1  \"a\" \"m\" "},
      {"CAB pack", [&] { return TCab32().GetPackCommand("a", o, "/b", f, false); },
       "-a  \"a\" \"/b/\" \"f\" "},
      {"CAB self-extracting", [&] { return TCab32().GetSfxCommand("a", o, ""); }, "-f  \"a\""},
      {"CAB into memory", [&] { return TCab32().GetExtractMemCommand("a", o, "m"); },
       "  \"a\" \"m\" "},
      {"tar pack", [&] { return TTar32().GetPackCommand("a", o, "/b", f, false); },
       "c  -f \"a\" -o \"/b/\" \"f\" "},
      {"tar into memory", [&] { return TTar32().GetExtractMemCommand("a", o, "m"); },
       "  -f \"a\" \"m\" "},
      {"RAR into memory", [&] { return TRar32().GetExtractMemCommand("a", o, "m"); },
       " -u  \"a\" \"m\" "},
      {"BGA pack", [&] { return TBGA32().GetPackCommand("a", o, "/b", f, false); },
       "a -n -j  \"a\" \"/b/\" \"f\" "},
      {"BGA delete", [&] { return TBGA32().GetDeleteCommand("a", o, "/b", f, false); },
       "d -n -j  \"a\" \"f\" "},
      {"BGA self-extracting", [&] { return TBGA32().GetSfxCommand("a", o, ""); }, "s -n -j  \"a\""},
      {"YZ1 pack", [&] { return TYZ1().GetPackCommand("a", o, "/b", f, false); },
       "c -+  \"a\" \"/b/\" \"f\" "},
      {"7z pack", [&] { return TSevenZip32().GetPackCommand("a", o, "/b", f, false); },
       "u -ms=off \"-o/b/\"  \"a\" \"f\" "},
      {"7z delete", [&] { return TSevenZip32().GetDeleteCommand("a", o, "/b", f, false); },
       "d -ms=off  \"a\" \"f\" "},
      {"ZIP into memory", [&] { return TZip32().GetExtractMemCommand("a", o, "m"); },
       "  \"a\" \"m\" "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.build(), c.text) << c.what;
  // With the owner window set (an extraction with progress), LHA writes -n1.
  TLha32 lha;
  // The window is kept in the driver and not in the options: x leaves n unset, yet -n1 is written
  // until the window is taken away.
  lha.SetOwnerWindowEx(1, nullptr);
  TArchiverOptions x;
  x.jse = x.jso = 1;
  EXPECT_EQ(lha.GetExtractCommand("a", x, "", {nullptr}, false), "x -+ -n1 -jse1 -jso1  \"a\" ");
  // Called with the same number that set the window. The next command from the same driver is then
  // back to the text without -n1.
  lha.KillOwnerWindowEx(1);
  EXPECT_EQ(lha.GetExtractCommand("a", x, "", {nullptr}, false), "x -+ -jse1 -jso1  \"a\" ");
}

TEST(ArcCommand, SwitchesThatChangeTheCommand) {
  TArchiverOptions o;
  // x = 0 drops the folders of the members and changes the command letter itself from x to e; no
  // switch is added for it.
  o.x = 0;
  EXPECT_EQ(TSevenZip32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 2), "e ");
  EXPECT_EQ(TRar32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 3), "-e ");
  // A negative value means not given, and the letter is then the same as for x = 1, with folders
  // kept.
  o.x = -1;
  EXPECT_EQ(TSevenZip32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 2), "x ");
  EXPECT_EQ(TRar32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 3), "-x ");
  // No destination: no "-o".
  EXPECT_EQ(TTar32().GetExtractCommand("a", o, "", {nullptr}, false), "x  -f \"a\" ");
  // No files, empty UserFileList: the text ends with a blank.
  EXPECT_EQ(TRar32().GetExtractCommand("a", o, "", {nullptr}, false), "-x -u  \"a\" ");
  // A leading "-" is put in brackets, each "[" becomes "[[]" and a backslash becomes a slash,
  // while "]" stays. So -a[1]\b turns into [-]a[[]1]/b, a pattern that matches the name itself.
  EXPECT_EQ(TZip32::FilterName("-a[1]\\b"), "[-]a[[]1]/b");
  EXPECT_EQ(TZip32().GetExtractCommand("z", o, "", {std::string("-x[y]")}, false),
            "-x  \"z\" \"[-]x[[]y]\" ");
  // ResFileName set but the operation not in ResFileUsage: names inline.
  o.ResFileName = zytest::makeTempDir("rsp") + "/r";
  // ResFileUsage picks the operations that use the file. With only packing chosen, the extraction
  // has no "@" anywhere in its text, while the pack command holds a quoted item that starts with
  // it.
  o.ResFileUsage = ruOnPack;
  // LHA checks these before it builds any text, so both calls below would throw without them.
  o.jse = o.jso = 1;
  EXPECT_EQ(TLha32().GetExtractCommand("a", o, "", {std::string("f")}, false).find("@"),
            std::string::npos);
  EXPECT_NE(TLha32().GetPackCommand("a", o, "", {std::string("f")}, false).find("\"@"),
            std::string::npos);
  // Text switches and jx lines are written whole in quotes.
  TArchiverOptions t;
  t.jso = 1;
  t.w = "/w";
  t.jx = {"*.bak", "*.tmp"};
  // Each jx line becomes a quoted item of its own after the other switches, and the work folder
  // gets its slash. The base folder is left out, as in every LHA deletion here.
  EXPECT_EQ(TLha32().GetDeleteCommand("a", t, "/ignored", {nullptr}, false),
            "d -+ \"-w/w/\" -jso1 \"-jx*.bak\" \"-jx*.tmp\"  \"a\" ");
}

TEST(ArcCommand, LhaNeedsJseForExtractionAndJsoAlways) {
  TArchiverOptions o;
  o.jse = 1;
  // The ARJ driver goes through the same check, so both are tried. The casts give the list one
  // pointer type, and own takes each driver over at once, so it is freed when the call throws as
  // well.
  for (TLha32 *d : {static_cast<TLha32 *>(new TLha32), static_cast<TLha32 *>(new TArj32)}) {
    std::unique_ptr<TLha32> own(d);
    try {
      d->GetExtractCommand("a", o, "", {nullptr}, false);
      // Reached only if the call returned. Without this line a driver that accepted the options
      // would pass unnoticed.
      ADD_FAILURE() << "no jso accepted";
    } catch (const EArchiver &e) {
      // rfind with position 0 looks only at the start, so the message has to begin with this text
      // but may go on after it.
      EXPECT_EQ(std::string(e.what()).rfind("jso オプションが設定されていません。", 0), 0u);
    }
  }
  TArchiverOptions p;
  p.jso = 1;
  // jso alone is enough to pack but not to extract. With neither set, packing is refused too.
  EXPECT_THROW(TLha32().GetExtractCommand("a", p, "", {nullptr}, false), EArchiver);
  EXPECT_NO_THROW(TLha32().GetPackCommand("a", p, "", {nullptr}, false));
  EXPECT_THROW(TLha32().GetPackCommand("a", TArchiverOptions(), "", {nullptr}, false), EArchiver);
}

TEST(ArcCommand, OperationsAFormatLacksAreRefused) {
  const TArchiverOptions o;
  // Runs the call and returns the text of its EArchiver, or a fixed text if nothing was thrown, so
  // a missing refusal shows as a plain mismatch. An exception of another type is not caught and
  // fails the test.
  auto message = [](auto f) {
    try {
      f();
    } catch (const EArchiver &e) {
      return std::string(e.what());
    }
    return std::string("(nothing raised)");
  };
  EXPECT_EQ(message([&] { TRar32().GetPackCommand("a", o, "", {}, false); }),
            "この形式では書庫ファイルの作成をサポートしておりません。");
  EXPECT_EQ(message([&] { TCab32().GetDeleteCommand("a", o, "", {}, false); }),
            "この形式の書庫ではファイルの削除をサポートしておりません。");
  EXPECT_EQ(message([&] { TTar32().GetUpdateCommand("a", o, "", {}, false); }),
            "この形式の書庫では書庫の更新をサポートしておりません。");
  EXPECT_EQ(message([&] { TRar32().GetSfxCommand("a", o, ""); }),
            "この形式では自己解凍書庫の作成をサポートしておりません。");
  EXPECT_EQ(message([&] { TBGA32().GetExtractMemCommand("a", o, "m"); }),
            "この形式ではメモリ展開をサポートしておりません。");
  // MakeSfx takes these by reference, but the calls below are all expected to throw, so neither is
  // looked at.
  std::string cl, out;
  EXPECT_EQ(message([&] { TSevenZip32().MakeSfx(0, "a.7z", o, "", cl, out); }),
            "16bit SFX を作成することはできません。");
  EXPECT_EQ(message([&] { TBZ232().MakeSfx(0, "a.bz2", o, "", cl, out); }),
            "BZ2 形式書庫は自己解凍形式にできません。");
  TArchiverOptions win;
  // Without gw the 7z driver refuses because a 16-bit file is asked for. With gw = 1 it gets past
  // that and names the file it needs instead, so these two checks count on that file not being
  // found.
  win.gw = 1;
  EXPECT_EQ(message([&] { TSevenZip32().MakeSfx(0, "a.7z", win, "", cl, out); }),
            "7z 書庫からの自己解凍書庫の作成には '7z.sfx' ファイルが必要です。");
  EXPECT_EQ(message([&] { TZip32().MakeSfx(0, "a.zip", win, "", cl, out); }),
            "zip 書庫からの自己解凍書庫の作成には 'ZIP32J.DLL' ファイルが必要です。");
  // Packing names the libraries it needs, while the deletion and update texts of the same driver
  // are built without them in the test of the option switches.
  EXPECT_EQ(message([&] { TZip32().GetPackCommand("a.zip", o, "", {}, false); }),
            "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。");
}

TEST(ArcCommand, PackingIsAnErrorCodeNotASuccess) {
  const std::string dir = zytest::makeTempDir("pack");
  TArchiverOptions o;
  // Without jso the driver would refuse to build the command and throw, and the return code below
  // would never be reached.
  o.jso = 1;
  std::string cl, out;
  TLha32 lha;
  lha.LoadDLL();
  // Packing comes back as a return code and not as an exception, so a caller has to check the
  // result. The check after it makes sure that no empty or partial archive is left behind.
  EXPECT_EQ(lha.Pack(0, dir + "/new.lzh", o, dir, {std::string("f")}, false, cl, out),
            kArcErrNotSupported);
  EXPECT_FALSE(arctest::Exists(dir + "/new.lzh"));
}

TEST(ArcCommand, SelfExtractingFileByConcatenation) {
  // The stub and the archive are each written in a block of their own, so the streams are closed
  // and the bytes are on disk before MakeSfx reads them.
  const std::string dir = zytest::makeTempDir("sfx");
  { std::ofstream(dir + "/yzdos16.sfx", std::ios::binary) << "MZ-stub"; }
  { std::ofstream(dir + "/a.yz1", std::ios::binary) << std::string(1000, 'y'); }
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The driver finds its stub, yzdos16.sfx, through PATH. Pointing PATH at this folder alone means
  // that no other copy can be picked up.
  setenv("PATH", dir.c_str(), 1);
  std::string cl, out;
  const int rc = TYZ1().MakeSfx(0, dir + "/a.yz1", TArchiverOptions(), "", cl, out);
  // Put back before the first ASSERT, because a failed ASSERT leaves the test at once and later
  // tests in the process would run with the changed PATH.
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(rc, 0);
  const std::string exe = arctest::ReadFile(dir + "/a.exe");
  // The file is the 7 bytes of the stub, the 1000 bytes of the archive and 4 closing bytes, 1011
  // in all. With no destination given it lies next to the archive.
  ASSERT_EQ(exe.size(), 7u + 1000u + 4u);
  EXPECT_EQ(exe.substr(0, 7), "MZ-stub");
  // The closing bytes hold the archive size with the highest byte first: 1000 is 0x03E8. The
  // length 4 is passed because the text starts with zero bytes and would otherwise be taken as
  // empty.
  EXPECT_EQ(exe.substr(exe.size() - 4), std::string("\x00\x00\x03\xE8", 4));
  // Into a destination folder, named after the archive.
  std::filesystem::create_directory(dir + "/out");
  // The name is built from the archive's own name without its extension plus the extension passed
  // in, so a.yz1 becomes a.EXE, and the path of the new file is returned.
  EXPECT_EQ(WriteSfxExecutable(dir + "/yzdos16.sfx", dir + "/a.yz1", dir + "/out", ".EXE", false),
            dir + "/out/a.EXE");
}

// Command texts: the switch builder, each format's extraction command as the
// program sends it, refusals of operations a format lacks, and
// self-extracting archives.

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
      {"separate value",
       [](TCmdOpt &c) { c.SeparateValue = true, c.AddStringSwitch("f", "a b"); },
       " -f \"a b\""},
      {"blank-led name", [](TCmdOpt &c) { c.AddStringSwitch(" @", "x"); }, " \"@x\""},
      {"bare value", [](TCmdOpt &c) { c.AddStringSwitch("", "n m"); }, " \"n m\""},
      {"dir gets one slash", [](TCmdOpt &c) { c.AddDirSwitch("", "/d"), c.AddDirSwitch("", "/e/"); },
       " \"/d/\" \"/e/\""},
      {"dir skipped", [](TCmdOpt &c) { c.AddDirSwitch("o", ""), c.AddDirSwitch("o", std::nullopt); },
       ""},
      {"empty text item", [](TCmdOpt &c) { c.AddText(""); }, " "},
  };
  for (const Case &c : cases) {
    TCmdOpt cmd;
    c.build(cmd);
    EXPECT_EQ(cmd.Text, c.text) << c.what;
  }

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
  EXPECT_EQ(cmd.WriteResponseFile({std::string("表.txt"), std::string("b c")}, dir + "/r"), 2);
  EXPECT_EQ(arctest::ReadFile(dir + "/r"), "\"表.txt\"\r\n\"b c\"\r\n");
  EXPECT_EQ(cmd.Text, " \"@" + dir + "/r\"");
  TCmdOpt none;
  none.WriteResponseFile({nullptr}, dir + "/r");
  EXPECT_EQ(arctest::ReadFile(dir + "/r"), "");
  EXPECT_THROW(none.WriteResponseFile({}, dir + "/missing/r"), std::runtime_error);
}

namespace {

// The options the program extracts one member with.
TArchiverOptions MemberOptions() {
  TArchiverOptions o;
  o.x = o.n = o.jse = o.jso = 1;
  o.UserFileList = "\"m\"";
  return o;
}

} // namespace

TEST(ArcCommand, ExtractionOfOneMemberInEachLanguage) {
  struct Case {
    std::unique_ptr<TArchiver> driver;
    const char *arc;
    const char *text;
  };
  Case cases[] = {
      {std::make_unique<TLha32>(), "/a/b.lzh", "x -+ -n1 -x1 -jse1 -jso1  \"/a/b.lzh\" \"/d/\" \"m\""},
      {std::make_unique<TArj32>(), "/a/b.arj", "x -+ -n1 -x1 -jse1 -jso1  \"/a/b.arj\" \"/d/\" \"m\""},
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

TEST(ArcCommand, SwitchesThatChangeTheCommand) {
  TArchiverOptions o;
  o.x = 0;
  EXPECT_EQ(TSevenZip32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 2), "e ");
  EXPECT_EQ(TRar32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 3), "-e ");
  o.x = -1;
  EXPECT_EQ(TSevenZip32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 2), "x ");
  EXPECT_EQ(TRar32().GetExtractCommand("a", o, "", {nullptr}, false).substr(0, 3), "-x ");
  // No destination: no "-o".
  EXPECT_EQ(TTar32().GetExtractCommand("a", o, "", {nullptr}, false), "x  -f \"a\" ");
  // No files, empty UserFileList: the text ends with a blank.
  EXPECT_EQ(TRar32().GetExtractCommand("a", o, "", {nullptr}, false), "-x -u  \"a\" ");
  EXPECT_EQ(TZip32::FilterName("-a[1]\\b"), "[-]a[[]1]/b");
  EXPECT_EQ(TZip32().GetExtractCommand("z", o, "", {std::string("-x[y]")}, false),
            "-x  \"z\" \"[-]x[[]y]\" ");
  // ResFileName set but the operation not in ResFileUsage: names inline.
  o.ResFileName = zytest::makeTempDir("rsp") + "/r";
  o.ResFileUsage = ruOnPack;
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
  EXPECT_EQ(TLha32().GetDeleteCommand("a", t, "/ignored", {nullptr}, false),
            "d -+ \"-w/w/\" -jso1 \"-jx*.bak\" \"-jx*.tmp\"  \"a\" ");
}

TEST(ArcCommand, LhaNeedsJseForExtractionAndJsoAlways) {
  TArchiverOptions o;
  o.jse = 1;
  for (TLha32 *d : {static_cast<TLha32 *>(new TLha32), static_cast<TLha32 *>(new TArj32)}) {
    std::unique_ptr<TLha32> own(d);
    try {
      d->GetExtractCommand("a", o, "", {nullptr}, false);
      ADD_FAILURE() << "no jso accepted";
    } catch (const EArchiver &e) {
      EXPECT_EQ(std::string(e.what()).rfind("jso オプションが設定されていません。", 0), 0u);
    }
  }
  TArchiverOptions p;
  p.jso = 1;
  EXPECT_THROW(TLha32().GetExtractCommand("a", p, "", {nullptr}, false), EArchiver);
  EXPECT_NO_THROW(TLha32().GetPackCommand("a", p, "", {nullptr}, false));
  EXPECT_THROW(TLha32().GetPackCommand("a", TArchiverOptions(), "", {nullptr}, false), EArchiver);
}

TEST(ArcCommand, OperationsAFormatLacksAreRefused) {
  const TArchiverOptions o;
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
  std::string cl, out;
  EXPECT_EQ(message([&] { TSevenZip32().MakeSfx(0, "a.7z", o, "", cl, out); }),
            "16bit SFX を作成することはできません。");
  EXPECT_EQ(message([&] { TBZ232().MakeSfx(0, "a.bz2", o, "", cl, out); }),
            "BZ2 形式書庫は自己解凍形式にできません。");
  TArchiverOptions win;
  win.gw = 1;
  EXPECT_EQ(message([&] { TSevenZip32().MakeSfx(0, "a.7z", win, "", cl, out); }),
            "7z 書庫からの自己解凍書庫の作成には '7z.sfx' ファイルが必要です。");
  EXPECT_EQ(message([&] { TZip32().MakeSfx(0, "a.zip", win, "", cl, out); }),
            "zip 書庫からの自己解凍書庫の作成には 'ZIP32J.DLL' ファイルが必要です。");
  EXPECT_EQ(message([&] { TZip32().GetPackCommand("a.zip", o, "", {}, false); }),
            "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。");
}

TEST(ArcCommand, PackingIsAnErrorCodeNotASuccess) {
  const std::string dir = zytest::makeTempDir("pack");
  TArchiverOptions o;
  o.jso = 1;
  std::string cl, out;
  TLha32 lha;
  lha.LoadDLL();
  EXPECT_EQ(lha.Pack(0, dir + "/new.lzh", o, dir, {std::string("f")}, false, cl, out),
            kArcErrNotSupported);
  EXPECT_FALSE(arctest::Exists(dir + "/new.lzh"));
}

TEST(ArcCommand, SelfExtractingFileByConcatenation) {
  const std::string dir = zytest::makeTempDir("sfx");
  { std::ofstream(dir + "/yzdos16.sfx", std::ios::binary) << "MZ-stub"; }
  { std::ofstream(dir + "/a.yz1", std::ios::binary) << std::string(1000, 'y'); }
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dir.c_str(), 1);
  std::string cl, out;
  const int rc = TYZ1().MakeSfx(0, dir + "/a.yz1", TArchiverOptions(), "", cl, out);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(rc, 0);
  const std::string exe = arctest::ReadFile(dir + "/a.exe");
  ASSERT_EQ(exe.size(), 7u + 1000u + 4u);
  EXPECT_EQ(exe.substr(0, 7), "MZ-stub");
  EXPECT_EQ(exe.substr(exe.size() - 4), std::string("\x00\x00\x03\xE8", 4));
  // Into a destination folder, named after the archive.
  std::filesystem::create_directory(dir + "/out");
  EXPECT_EQ(WriteSfxExecutable(dir + "/yzdos16.sfx", dir + "/a.yz1", dir + "/out", ".EXE", false),
            dir + "/out/a.EXE");
}

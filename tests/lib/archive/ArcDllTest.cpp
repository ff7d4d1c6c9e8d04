// The library objects: missing libraries and entry points, the completion
// of member records, the ZIP library set and the YZ1 password retry. A small
// backend stands in for libraries that lack what libarchive offers.

#include "ArcErrors.h"
#include "ArcFileUtils.h"
#include "ArcTestFixture.h"
#include "Archives.h"
#include "LibArchiveBackend.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace zyarc;

namespace {

// Lists two members with DOS dates only; records what it was asked.
struct TStubBackend : IArchiverBackend {
  // Entries listed here are reported as absent by HasExport; every other entry counts as present.
  std::set<TArcExport> missing;
  // Borrowed from the test, which owns the log and must keep it alive while the stub is called.
  // Null switches the recording off.
  std::vector<std::string> *calls = nullptr;
  // Any value but 0 is returned by FindFirst in place of a member, until SetDefaultPassword clears
  // it.
  int findFirstResult = 0;
  // A negative answer means the dialog was cancelled and leaves the buffer untouched; 0 or more
  // supplies a password.
  int passwordAnswer = -1;
  // Members still to be handed out. Neither opening nor FindFirst resets it, so the count runs on
  // across several openings of the same stub.
  int left = 2;
  // As a detection probe: the name it notes and what it answers.
  std::string probeName;
  // Decides the probe answers: handle 7 or 0 from OpenArchive, 1 or 0 from CheckArchive.
  bool accepts = true;
  int typeCode = 0;

  void Note(const char *what) {
    if (calls)
      calls->push_back(what);
  }
  bool HasExport(TArcExport e) const override { return !missing.count(e); }
  int Command(TWindowHandle, const std::string &, char *, std::size_t) override {
    Note("Command");
    return 0;
  }
  // With a probe name set, the mode goes into the note so that a test can check the flags as well
  // as the order. Without one, accepts is ignored and opening succeeds.
  THArc OpenArchive(TWindowHandle, const std::string &, std::uint32_t mode) override {
    if (!probeName.empty()) {
      Note((probeName + " open " + std::to_string(mode)).c_str());
      return accepts ? 7 : 0;
    }
    Note("OpenArchive");
    return 7;
  }
  int CloseArchive(THArc) override { return 0; }
  int FindFirst(THArc, const std::string &, TArchiveEntryInfo &e) override {
    Note("FindFirst");
    if (findFirstResult)
      return findFirstResult;
    return FindNext(7, e);
  }
  int FindNext(THArc, TArchiveEntryInfo &e) override {
    // The test sees the old value and the lines below the new one. From 2, the first call leaves 1
    // and gives a.txt, the second leaves 0 and gives b.txt, and the third reports the end of the
    // list.
    if (left-- <= 0)
      return kArcEndOfList;
    // Starts from an empty record, so fields not set here hold no leftovers from the previous
    // member and the caller has to complete them.
    e = TArchiveEntryInfo{};
    std::strcpy(e.FileName, left ? "a.txt" : "b.txt");
    e.OriginalSize = 1234;
    // DOS packing: years since 1980 from bit 9, month from bit 5, day below. 43 is 2023, and the
    // sum is 22016 + 160 + 17 = 22193.
    e.Date = (43 << 9) | (5 << 5) | 17; // 2023-05-17
    e.Time = (12 << 11) | (30 << 5);    // 12:30:00
    return 0;
  }
  int CheckArchive(const std::string &, int mode) override {
    if (!probeName.empty())
      Note((probeName + " check " + std::to_string(mode)).c_str());
    return accepts ? 1 : 0;
  }
  int GetArchiveType(const std::string &) override {
    Note((probeName + " type").c_str());
    return typeCode;
  }
  // Clearing the forced result makes the next FindFirst succeed, as if the password had been
  // right.
  bool SetDefaultPassword(THArc, const std::string &pw) override {
    Note(("password " + pw).c_str());
    findFirstResult = 0;
    return true;
  }
  int PasswordDialog(TWindowHandle, char *buf, std::size_t) override {
    Note("dialog");
    if (passwordAnswer >= 0)
      std::strcpy(buf, "secret");
    return passwordAnswer;
  }
};

// The setup is captured by value because the factory is stored and run later. Each run builds a
// new stub and applies the setup again, so counters such as left start afresh. Whatever the setup
// itself captures by reference must still exist when the factory runs.
TArcBackendFactory Stub(std::function<void(TStubBackend &)> setup) {
  return [setup] {
    auto b = std::make_unique<TStubBackend>();
    setup(*b);
    return b;
  };
}

TArcBackendFactory LibArchive(TArcDialect d) {
  return [d] { return std::make_unique<TLibArchiveBackend>(d); };
}

// Returns the text as a string of its own, since what() dies with the exception. Only EArchiver is
// caught; another exception escapes and fails the test.
std::string Message(const std::function<void()> &f) {
  try {
    f();
  } catch (const EArchiver &e) {
    return e.what();
  }
  return "(nothing raised)";
}

class ArcDll : public ::testing::Test {
protected:
  // Registrations and loaded libraries outlive a single test, so both are put back here.
  // Registering alone is not enough: a library already loaded can keep the stub it was built with,
  // so each slot is freed as well and the next use loads from the restored factories.
  void TearDown() override {
    RegisterArchiverBackend("UNLHA32.DLL", LibArchive(TArcDialect::Lha));
    RegisterArchiverBackend("UNZIP32.DLL", LibArchive(TArcDialect::Zip));
    RegisterArchiverBackend("CAB32.DLL", LibArchive(TArcDialect::Cab));
    RegisterArchiverBackend("TAR32.DLL", LibArchive(TArcDialect::Tar));
    RegisterArchiverBackend("UNRAR32.DLL", LibArchive(TArcDialect::Rar));
    // A null factory stands for a library that is not installed.
    for (const char *none : {"LMZIP32.DLL", "ZIP32J.DLL", "YYZ32.DLL", "UNARJ32J.DLL", "BGA32.DLL"})
      RegisterArchiverBackend(none, nullptr);
    for (TArcLibrary l :
         {TArcLibrary::Lha, TArcLibrary::Arj, TArcLibrary::Cab, TArcLibrary::Tar, TArcLibrary::Rar,
          TArcLibrary::Bga, TArcLibrary::Yz1, TArcLibrary::SevenZip, TArcLibrary::Zip})
      FreeArchiverDll(l);
  }
};

} // namespace

TEST_F(ArcDll, MissingLibraryRefusesTheFirstNameThenFailsAtTheFirstCall) {
  // Drops an LHA library loaded by an earlier test, which would otherwise hide that the name now
  // has no backend.
  FreeArchiverDll(TArcLibrary::Lha);
  RegisterArchiverBackend("UNLHA32.DLL", nullptr);
  TArchiveFile first;
  // The exception comes before anything is stored, so name and type keep their initial values.
  EXPECT_EQ(Message([&] { first.SetFileName("/x/a.lzh"); }),
            "LHA 形式書庫 を扱うには UNLHA32.DLL が 必要です。");
  EXPECT_EQ(first.FileName(), "");
  EXPECT_EQ(first.ArchiverType(), atAutoDetect);

  // This is a new component too, so the different outcome comes from state outside it: after one
  // failed load the name is accepted, and the missing library shows only when the archive is
  // opened.
  TArchiveFile second;
  EXPECT_NO_THROW(second.SetFileName("/x/b.lzh"));
  EXPECT_EQ(second.ArchiverType(), atLha);
  EXPECT_THROW(second.OpenArchive(0, 0), ENoArchiverDLL);

  EXPECT_EQ(Message([] { TArchiveFile().SetFileName("a.arj"); }),
            "ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。");
  EXPECT_EQ(Message([] { TArchiveFile().SetFileName("a.gza"); }),
            "BGA 形式書庫 を扱うには BGA32.DLL が 必要です。");
  for (int i = 0; i < 2; ++i) // YZ1 tries both names anew each time
    EXPECT_EQ(Message([] { TArchiveFile().SetFileName("a.yz1"); }),
              "Yz1 形式書庫を扱うには YYZ32.DLL か YZ1.DLL が必要です。");
}

TEST_F(ArcDll, MissingRequiredEntryPointNamesLibraryAndEntry) {
  FreeArchiverDll(TArcLibrary::Lha);
  // FindFirst still works with this entry missing, because the stub's FindFirst calls its own
  // FindNext directly. The error appears only when the component itself needs the entry, not at
  // loading or opening.
  RegisterArchiverBackend("UNLHA32.DLL",
                          Stub([](TStubBackend &b) { b.missing = {TArcExport::FindNext}; }));
  TArchiveFile af;
  af.SetFileName("/x/a.lzh");
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  TArchiveEntryInfo e;
  EXPECT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_EQ(Message([&] { af.FindNext(e); }),
            "UNLHA32.DLL に UnlhaFindNext のエントリが見つかりません。");
}

TEST_F(ArcDll, TimesAndSizesFallBackToTheDosFields) {
  FreeArchiverDll(TArcLibrary::Lha);
  RegisterArchiverBackend("UNLHA32.DLL", Stub([](TStubBackend &b) {
                            // With these entries absent, the 64-bit size and the three times can
                            // come only from the DOS fields of the record.
                            b.missing = {TArcExport::GetWriteTimeEx, TArcExport::GetAccessTimeEx,
                                         TArcExport::GetCreateTimeEx,
                                         TArcExport::GetOriginalSizeEx};
                          }));
  TArchiveFile af;
  af.SetFileName("/x/a.lzh");
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  TArchiveEntryInfo e;
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  TFileTime expected = 0;
  // The expected value is converted from the record's own date and time, so the check holds in
  // whatever time zone the test runs.
  ASSERT_TRUE(DosDateTimeToUtcFileTime(e.Date, e.Time, expected));
  // Rules out a match in which both sides are merely zero.
  EXPECT_NE(expected, 0u);
  EXPECT_EQ(e.WriteTime, expected);
  EXPECT_EQ(e.AccessTime, expected);
  EXPECT_EQ(e.CreateTime, expected);
  EXPECT_EQ(e.OriginalSize64, 1234u);
}

TEST_F(ArcDll, ZipSetListsThroughLmzipAndExtractsThroughUnzip) {
  std::vector<std::string> calls;
  FreeArchiverDll(TArcLibrary::Zip);
  // Only the listing library is replaced; UNZIP32 stays on libarchive. Members seen in the listing
  // and files found on disk therefore tell which library did the work.
  RegisterArchiverBackend("LMZIP32.DLL", Stub([&calls](TStubBackend &b) { b.calls = &calls; }));
  const std::string dir = zytest::makeTempDir("zipset");
  arctest::WriteArchive(dir + "/r.zip", "zip", {{"real.txt", "r"}});
  TArchiveFile af;
  af.SetFileName(dir + "/r.zip");
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  TArchiveEntryInfo e;
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_STREQ(e.FileName, "a.txt"); // the stub's member
  af.CloseArchive();
  // The stub does not note CloseArchive, so opening and searching are the whole log.
  EXPECT_EQ(calls, (std::vector<std::string>{"OpenArchive", "FindFirst"}));
  EXPECT_EQ(af.Extract(0, nullptr, dir + "/out", {nullptr}), 0);
  EXPECT_EQ(arctest::ReadFile(dir + "/out/real.txt"), "r"); // libarchive did it
  // Still two notes: the extraction never reached the stub.
  EXPECT_EQ(calls.size(), 2u);

  // The set binds no type entry: asking for it answers 0.
  EXPECT_EQ(LoadArchiverDll(TArcLibrary::Zip).GetArchiveType(dir + "/r.zip"), 0);

  // With LMZIP32 alone, it serves the unpacking command too.
  RegisterArchiverBackend("UNZIP32.DLL", nullptr);
  // The loaded set would keep its UNZIP32 object, so it is freed to be built again without it.
  FreeArchiverDll(TArcLibrary::Zip);
  calls.clear();
  EXPECT_EQ(af.Extract(0, nullptr, dir + "/out", {nullptr}), 0);
  // The stub's Command writes no files and just returns 0, so the test checks who was called, not
  // what was extracted.
  EXPECT_EQ(calls, (std::vector<std::string>{"Command"}));
}

TEST_F(ArcDll, ZipSetFindsALibraryThatCameAfterItsFirstUse) {
  FreeArchiverDll(TArcLibrary::Zip);
  const std::string dir = zytest::makeTempDir("zipnew");
  arctest::WriteArchive(dir + "/r.zip", "zip", {{"real.txt", "r"}});
  TArchiveFile af;
  af.SetFileName(dir + "/r.zip");
  TArchiveEntryInfo e;
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_STREQ(e.FileName, "real.txt"); // UNZIP32 alone
  af.CloseArchive();
  // LMZIP32 appears: the set, still loaded, lists through it from now on.
  RegisterArchiverBackend("LMZIP32.DLL", Stub([](TStubBackend &) {}));
  // Nothing was freed in between, so the set itself must look again for a library it did not find
  // before.
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  EXPECT_STREQ(e.FileName, "a.txt");
  af.CloseArchive();
  // When it goes, the set keeps the object it loaded (the stub's second
  // member comes next).
  RegisterArchiverBackend("LMZIP32.DLL", nullptr);
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  ASSERT_EQ(af.FindFirst("*.*", e), 0);
  // A newly built stub would start again at a.txt. Getting b.txt shows that the same object is in
  // use, with left down from 2 to 1 after the previous listing.
  EXPECT_STREQ(e.FileName, "b.txt");
  af.CloseArchive();
}

TEST_F(ArcDll, ZipChangeCommandsKeepTheArchiveAndTheirOutput) {
  std::vector<std::string> calls;
  FreeArchiverDll(TArcLibrary::Zip);
  // This stub's Command reports success without touching the disk, so any change to the files is
  // the work of TZip32 itself.
  RegisterArchiverBackend("ZIP32J.DLL", Stub([&calls](TStubBackend &b) { b.calls = &calls; }));
  const std::string dir = zytest::makeTempDir("zipset");
  const std::string arc = dir + "/a.zip";
  arctest::WriteArchive(arc, "zip", {{"m.txt", "m"}});
  const std::string before = arctest::ReadFile(arc);
  { std::ofstream(dir + "/sfx16.dat", std::ios::binary) << "MZ"; }
  // Copied into a string because setenv can invalidate the pointer that getenv returned; an unset
  // variable gives a null pointer, which a string cannot be built from.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Lets MakeSfx find sfx16.dat in the test directory. The path is restored before the results are
  // checked.
  setenv("PATH", dir.c_str(), 1);
  TZip32 zip;
  const TArchiverOptions o;
  const TArcFileList files{std::string("m.txt")};
  std::string cl, out;
  EXPECT_EQ(zip.Delete(0, arc, o, "", files, false, cl, out), 0);
  EXPECT_EQ(zip.Update(0, arc, o, dir, files, false, cl, out), 0);
  EXPECT_EQ(zip.MakeSfx(0, arc, o, "", cl, out), 0);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Command", "Command", "Command"}));
  EXPECT_EQ(arctest::ReadFile(arc), before);
  // The self-extracting file is the module followed by the unchanged archive bytes, here "MZ" and
  // then the zip.
  EXPECT_EQ(arctest::ReadFile(dir + "/a.EXE"), "MZ" + before);
  // Only a packing starts its archive afresh, and removes nothing else.
  EXPECT_EQ(zip.Pack(0, arc, o, dir, files, false, cl, out), 0);
  // Pack removes the old archive before running the command, and since the stub creates no new
  // one, the file stays absent.
  EXPECT_FALSE(arctest::Exists(arc));
  EXPECT_TRUE(arctest::Exists(dir + "/a.EXE"));
}

TEST_F(ArcDll, Yz1AsksForAPasswordAndTriesAgain) {
  std::vector<std::string> calls;
  RegisterArchiverBackend("YYZ32.DLL", Stub([&calls](TStubBackend &b) {
                            b.calls = &calls;
                            // Makes the search fail with the password error; passwordAnswer keeps
                            // its default of -1, so the dialog counts as cancelled.
                            b.findFirstResult = kArcErrPassword;
                          }));
  FreeArchiverDll(TArcLibrary::Yz1);
  TArchiveFile af;
  af.SetFileName("/x/a.yz1");
  ASSERT_EQ(af.OpenArchive(0, 0), 0);
  TArchiveEntryInfo e;
  // Cancelled: one dialog, then the password error.
  EXPECT_EQ(af.FindFirst("*.*", e), kArcErrPassword);
  // A cancelled dialog ends the attempt: no password is set and the search is not repeated.
  EXPECT_EQ(calls, (std::vector<std::string>{"OpenArchive", "FindFirst", "dialog"}));

  RegisterArchiverBackend("YYZ32.DLL", Stub([&calls](TStubBackend &b) {
                            b.calls = &calls;
                            b.findFirstResult = kArcErrPassword;
                            b.passwordAnswer = 0;
                          }));
  // Without this the loaded library would keep the first stub, which still cancels the dialog.
  FreeArchiverDll(TArcLibrary::Yz1);
  calls.clear();
  TArchiveFile ok;
  ok.SetFileName("/x/a.yz1");
  ASSERT_EQ(ok.OpenArchive(0, 0), 0);
  EXPECT_EQ(ok.FindFirst("*.*", e), 0);
  // The password goes to the archive that is already open, and only the search is repeated; there
  // is no second OpenArchive.
  EXPECT_EQ(calls, (std::vector<std::string>{"OpenArchive", "FindFirst", "dialog",
                                             "password secret", "FindFirst"}));
}

TEST_F(ArcDll, ContentProbesRunInOrderAndTheLastYesWins) {
  const std::string dir = zytest::makeTempDir("probes");
  // The .exe extension is outside the table, so the type depends on the probes. The content does
  // not matter, since the stubs never read it.
  const std::string file = dir + "/x.exe";
  { std::ofstream(file) << "anything"; }
  std::vector<std::string> calls;
  struct Lib {
    const char *file, *probe;
    TArcLibrary slot;
  } libs[] = {
      {"TAR32.DLL", "tar", TArcLibrary::Tar},    {"UNRAR32.DLL", "rar", TArcLibrary::Rar},
      {"UNARJ32J.DLL", "arj", TArcLibrary::Arj}, {"UNZIP32.DLL", "zip", TArcLibrary::Zip},
      {"BGA32.DLL", "bga", TArcLibrary::Bga},    {"YYZ32.DLL", "yz1", TArcLibrary::Yz1},
      {"CAB32.DLL", "cab", TArcLibrary::Cab},    {"UNLHA32.DLL", "lha", TArcLibrary::Lha},
  };
  // accepted: the probes that answer yes (tar by its type code).
  auto detect = [&](std::set<std::string> accepted, int tarCode) {
    calls.clear();
    for (const Lib &l : libs) {
      FreeArchiverDll(l.slot);
      // Copied so that the stored factory owns its text and does not depend on the loop variable.
      const std::string probe = l.probe;
      const bool yes = accepted.count(probe) != 0;
      RegisterArchiverBackend(l.file, Stub([&calls, probe, yes, tarCode](TStubBackend &b) {
                                b.calls = &calls;
                                b.probeName = probe;
                                b.accepts = yes;
                                b.typeCode = tarCode;
                              }));
    }
    return DetectArchiverType(file, true);
  };
  EXPECT_EQ(detect({"rar", "arj", "zip", "bga", "yz1", "cab", "lha"}, 1), atLha);
  // Reads the log of the detection just above, so it must come before the next one. Probing goes
  // on after a yes: tar is asked only for its type code, zip and lha are checked before they are
  // opened, and the others are just opened.
  EXPECT_EQ(calls, (std::vector<std::string>{"tar type", "rar open 8388610", "arj open 8388610",
                                             "zip check 24", "zip open 8388610", "bga open 8388610",
                                             "yz1 open 8388610", "cab open 8388610", "lha check 16",
                                             "lha open 8388610"}));
  // The order in the braces means nothing, as they fill a set. cab wins over rar because its probe
  // runs later.
  EXPECT_EQ(detect({"cab", "rar"}, 0), atCab);
  // Code 1 alone would give atTar, but rar and then arj answer yes after it.
  EXPECT_EQ(detect({"rar", "arj"}, 1), atArj);
  EXPECT_EQ(detect({"zip"}, 0), atZip);
  EXPECT_EQ(detect({"yz1", "bga"}, 0), atYz1);
  struct Code {
    int code;
    TArchiverType type;
  } codes[] = {{1, atTar}, {2, atTgz},  {5, atTgz}, {6, atBZ2},
               {7, atBZ2}, {8, atNone}, {0, atNone}};
  // With the other probes refusing, the code alone decides. Codes outside the known ones, such as
  // 8 and 0, leave the type at atNone.
  for (const Code &c : codes)
    EXPECT_EQ(detect({}, c.code), c.type) << c.code;
  // Code 6 first gives atBZ2, then the later yes from rar replaces it.
  EXPECT_EQ(detect({"rar"}, 6), atRar);
  // A probe whose library is missing counts as no.
  detect({"lha"}, 0);
  // The run above left a loaded stub that says yes; it must go, or it would still answer for the
  // missing library. The remaining stubs refuse, so nothing else can supply a type.
  FreeArchiverDll(TArcLibrary::Lha);
  RegisterArchiverBackend("UNLHA32.DLL", nullptr);
  EXPECT_EQ(DetectArchiverType(file, false), atNone);
}

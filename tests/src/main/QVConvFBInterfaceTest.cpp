// Hand-over of older data to the outside converter, with a stand-in script.

#include "QVConvFBInterface.h"

#include "src/common/QVAppInf.h"
#include "src/common/QVCommon.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString TempDir(const char *hint) {
  return QString::fromStdString(zytest::makeTempDir(hint));
}

// A converter in its own program folder that notes its arguments and ends
// as its last line says.
QString FakeConverter(const QString &ending) {
  // A fresh folder per call keeps the script's "args" file apart from that of an earlier case.
  const QString dir = TempDir("prog");
  QFile f(dir + "/ConvFB.exe");
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // Both places are filled in one pass, so a "%2" inside the folder's path would stay as it is.
  // Each argument goes on a line of its own, written before the ending runs, so the arguments are
  // on disk even when the script kills itself.
  f.write(
      QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1/args\"\n"
                     "%2\n")
          .arg(dir, ending)
          .toUtf8());
  // Closed before it is run: the system may refuse to execute a file that is still open for
  // writing.
  f.close();
  f.setPermissions(f.permissions() | QFile::ExeOwner);
  return dir;
}

TEST(ConvFB, WhichStoredVersionsAreConverted) {
  TQVAppInf inf;
  // The rows turn on the leading "2", not on a major number: "20.0" converts just as "2.1.0" does,
  // while "2.0.0" is left out. VersionChanged 0 overrules a version that would convert.
  const struct {
    int changed;
    const char *version;
    bool convert;
  } cases[] = {{1, "2.1.0", true},  {1, "2.0.0", false}, {1, "2", true}, {0, "2.1.0", false},
               {1, "3.0.0", false}, {1, "1.9.9", false}, {1, "", false}, {1, "20.0", true}};
  for (const auto &c : cases) {
    inf.VersionChanged = c.changed;
    inf.Version = c.version;
    EXPECT_EQ(NeedsConversion(inf), c.convert) << c.version << " " << c.changed;
  }
}

TEST(ConvFB, TargetFolder) {
  EXPECT_EQ(GetConvertDBPath("", "/data"), "/data/DB");
  EXPECT_EQ(GetConvertDBPath("/mine/db", "/data/"), "/mine/db");
  EXPECT_EQ(GetConvertDBPath("/opt/prog/db", "/data", "/opt/prog"), "/data/DB");
  // "/opt/program2" begins with the characters of "/opt/prog" but is not below it, so the stored
  // folder must be kept. A plain prefix comparison would fail here.
  EXPECT_EQ(GetConvertDBPath("/opt/program2/db", "/data", "/opt/prog"), "/opt/program2/db");
}

TEST(ConvFB, ExitCodesOfTheConverter) {
  // An empty message means that no error may be raised. Here 1 and 3 are the good exit codes and 0
  // is an error, against the shell's custom.
  const struct {
    const char *ending;
    const char *message;
  } cases[] = {{"exit 1", ""},
               {"exit 3", ""},
               {"exit 0", "コンバータのパラメータ不正"},
               {"exit 2", "コンバータの中断"},
               {"exit 4", "BDE エラー"},
               {"exit 5", "終了コードが不明"},
               {"kill -SEGV $$", "コンバータの不明なエラー"}};
  for (const auto &c : cases) {
    TQVAppInf inf;
    inf.VersionChanged = 1;
    inf.Version = "2.5.1";
    inf.DataDir = TempDir("data");
    inf.DBPath = "";
    const QString prog = FakeConverter(c.ending);
    try {
      ConvertOldDatabase(inf, prog);
      // Reached only when nothing was raised, so a row that expects a message fails here. A row
      // with an empty message that does raise fails in the handler instead.
      EXPECT_STREQ(c.message, "") << c.ending;
    } catch (const EQVError &e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.ending;
    }
    // The folder was made, stored and handed over quoted as one argument.
    const QString folder = inf.DataDir + "/DB";
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(inf.DBPath, folder);
    EXPECT_EQ(inf.DBPathChange, 1);
    QFile args(prog + "/args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), "/CONV\n" + folder + "\n");
  }
  EXPECT_EQ(ConverterExitMessage(999), "コンバータの不明なエラー");
  // The code that ExecAndWait returns when the program cannot be started.
  EXPECT_EQ(ConverterExitMessage(-1), "コンバータの起動失敗");
}

TEST(ConvFB, AMissingConverterIsReported) {
  TQVAppInf inf;
  inf.VersionChanged = 1;
  inf.Version = "2.9";
  inf.DataDir = TempDir("data");
  // Only the parent exists so far; the last part, with its blank, has to be made by the call.
  inf.DBPath = TempDir("stored") + "/with blank";
  try {
    ConvertOldDatabase(inf, TempDir("empty-program-folder"));
    // Without this the test would pass when nothing is raised, as the handler would simply be
    // skipped.
    ADD_FAILURE() << "no error";
  } catch (const EQVError &e) {
    EXPECT_EQ(e.message(), "コンバータの起動失敗");
  }
  EXPECT_TRUE(QFileInfo(inf.DBPath).isDir()) << "the stored folder was kept and made";
  EXPECT_EQ(ExecAndWait("/nonexistent/ConvFB.exe", {}), -1);

  // Nothing happens for data of this version.
  TQVAppInf current;
  current.VersionChanged = 0;
  current.DBPath = "/never/made";
  // With no converter in "/nowhere", an attempted conversion would raise, so silence shows that it
  // was never tried.
  EXPECT_NO_THROW(ConvertOldDatabase(current, "/nowhere"));
  EXPECT_FALSE(QFileInfo::exists("/never/made"));
}

} // namespace

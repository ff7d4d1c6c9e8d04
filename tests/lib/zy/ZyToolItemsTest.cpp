/*
 * Checks how a tool item turns its parameter text and a file name into arguments and starts a
 * program, and how the collection swaps, copies and deletes items. The argument tests compare
 * lists directly. The start tests run real child programs that leave a file in a temporary folder,
 * and wait for that file before they read it. A result of Execute above 32 counts as started, 32
 * or below as failed.
 */
#include "ZyToolItems.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using zy::TZyToolItem;
using zy::TZyToolItems;

namespace {

struct ArgCase {
  const char *param;
  const char *file;
  QStringList expected;
};

// Holds characters a shell would act on: a blank, both kinds of quotes, a semicolon, a dollar sign
// and parentheses. A name that went through a shell or a second split would arrive changed or in
// pieces.
const QString kOdd = QStringLiteral("a \"b\" c'd;$(x).txt");

// A tool that writes its program name and every argument, NUL-separated.
QString MakeRecorder(const QString &dir, const QString &out) {
  const QString path = dir + "/recorder.sh";
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  // The record is written under a .tmp name and renamed last, so whoever sees the final name finds
  // it complete. "$0" comes first, which makes the program path entry 0.
  f.write(QString("#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n")
              .arg(out)
              .toUtf8());
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

QStringList ReadRecord(const QString &out) {
  // The child runs beside the test, so its file may appear late. A timeout gives a one-entry list
  // that shows up as a readable mismatch.
  if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 5000))
    return {QStringLiteral("<no record>")};
  QFile f(out);
  f.open(QIODevice::ReadOnly);
  QStringList parts = QString::fromUtf8(f.readAll()).split(QChar(0));
  parts.removeLast(); // after the last NUL
  return parts;
}

} // namespace

TEST(ZyToolItems, ArgumentsReplaceFirstMarkerInsideSplitArguments) {
  // The marker matches in upper, lower or mixed case, and just the first one is replaced:
  // "--in=$File $FILE" gives "--in=x.txt" and a literal "$FILE". An argument left empty by an
  // empty file name is dropped, so "-o $FILE -v" gives two arguments.
  const ArgCase cases[] = {
      {"$FILE", "x.txt", {"x.txt"}},
      {"-a $file -b", "x.txt", {"-a", "x.txt", "-b"}},
      {"--in=$File $FILE", "x.txt", {"--in=x.txt", "$FILE"}},
      {"-x", "x.txt", {"-x"}},
      {"-o $FILE -v", "", {"-o", "-v"}},
      {"\"two words\" \"$FILE\"", "x.txt", {"two words", "x.txt"}},
      {"", "x.txt", {}},
  };
  for (const ArgCase &c : cases) {
    TZyToolItem item;
    item.CommandParam = QString::fromUtf8(c.param);
    EXPECT_EQ(item.Arguments(QString::fromUtf8(c.file)), c.expected) << c.param;
  }
}

TEST(ZyToolItems, FileNameWithQuotesAndBlanksStaysOneArgument) {
  TZyToolItem item;
  item.CommandParam = "-open $FILE --tail";
  // The blank and the quotes in the name must take no part in splitting the parameter text.
  EXPECT_EQ(item.Arguments(kOdd), QStringList({"-open", kOdd, "--tail"}));
}

TEST(ZyToolItems, LongParametersAreNotCut) {
  TZyToolItem item;
  const QString longArg(3000, QLatin1Char('p'));
  item.CommandParam = longArg + " $FILE";
  EXPECT_EQ(item.Arguments("f"), QStringList({longArg, "f"}));
}

TEST(ZyToolItems, ExecuteStartsProgramWithArgumentList) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("tool"));
  const QString out = dir + "/args.bin";
  TZyToolItem item;
  item.Command = MakeRecorder(dir, out);
  item.CommandParam = "--name \"$file\" $FILE";
  const QString file = dir + "/" + kOdd;
  EXPECT_GT(item.Execute(nullptr, file), 32);
  EXPECT_EQ(ReadRecord(out), QStringList({item.Command, "--name", file, "$FILE"}));
}

TEST(ZyToolItems, ExecuteUsesWorkingFolderAndReportsMissingProgram) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("tool"));
  TZyToolItem item;
  item.Command = dir + "/no-such-program";
  EXPECT_LE(item.Execute(nullptr, "x"), 32);
  item.Command = "zy-no-such-program-on-path";
  EXPECT_LE(item.Execute(nullptr, "x"), 32);
  item.Command = "";
  EXPECT_LE(item.Execute(nullptr, "x"), 32);

  // A program found on PATH, started in DefaultDir.
  const QString out = dir + "/pwd.txt";
  item.Command = "sh";
  item.CommandParam = QString("-c \"pwd > '%1'\"").arg(out);
  item.DefaultDir = dir;
  ASSERT_GT(item.Execute(nullptr, ""), 32);
  // Waits for content, not for existence: the shell creates the file before pwd writes into it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(out).size() > 0; }, 5000));
  QFile f(out);
  f.open(QIODevice::ReadOnly);
  // Both sides are made canonical, since the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(QDir(QString::fromUtf8(f.readAll()).trimmed()).canonicalPath(),
            QDir(dir).canonicalPath());
}

TEST(ZyToolItems, CollectionExchangeAssignAndRange) {
  TZyToolItems items;
  for (int i = 0; i < 3; ++i) {
    TZyToolItem &t = items.Add();
    t.Title = QString("t%1").arg(i);
    t.Command = QString("c%1").arg(i);
    t.CommandParam = QString("p%1").arg(i);
    t.DefaultDir = QString("d%1").arg(i);
  }
  // Positions 5 and -1 lie outside 0 to 2. Exchange ignores them, while Items throws for such an
  // index.
  items.Exchange(0, 5);
  items.Exchange(-1, 0);
  EXPECT_EQ(items.Items(0).Title, "t0");

  items.Exchange(0, 2);
  EXPECT_EQ(items.Items(0).Title, "t2");
  EXPECT_EQ(items.Items(0).Command, "c2");
  EXPECT_EQ(items.Items(0).CommandParam, "p2");
  EXPECT_EQ(items.Items(0).DefaultDir, "d0"); // stays with its position
  EXPECT_EQ(items.Items(2).Title, "t0");

  TZyToolItem copy;
  copy.DefaultDir = "keep";
  // Assign, like Exchange, leaves DefaultDir alone.
  copy.Assign(items.Items(1));
  EXPECT_EQ(copy.Title, "t1");
  EXPECT_EQ(copy.CommandParam, "p1");
  EXPECT_EQ(copy.DefaultDir, "keep");

  EXPECT_THROW(items.Items(3), std::out_of_range);
  EXPECT_THROW(items.Items(-1), std::out_of_range);
  // The order is now t2, t1, t0, so deleting position 0 moves t1 to the front.
  items.Delete(0);
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(items.Items(0).Title, "t1");
}

#include "OfficeConverter.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

using zy::OfficeConverter;

// A stand-in "soffice" on PATH. Every run appends its arguments, one a line,
// to "args" and a line to "runs" in the tool's folder, then does what the
// test asks.
class OfficeConverterTest : public testing::Test {
protected:
  void SetUp() override {
    m_oldPath = qgetenv("PATH");
    m_bin = QString::fromStdString(zytest::makeTempDir("bin"));
    m_docs = QString::fromStdString(zytest::makeTempDir("docs"));
    qputenv("PATH", QFile::encodeName(m_bin) + ":/usr/bin:/bin");
  }
  void TearDown() override { qputenv("PATH", m_oldPath); }

  // The converter's own: writes "<outdir>/<input name without extension>.pdf".
  static constexpr const char *kWritesPdf =
      "out=; prev=; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
      "name=$(basename \"$prev\"); printf '%%PDF-1.4 %s\\n' \"$name\" > \"$out/${name%.*}.pdf\"\n";

  // Saves the id of the background child as "pid" in one step: the test may
  // stop the tool at any moment, and must never read a half-written id.
  static constexpr const char *kSavePid =
      "echo $! > \"$d/pid.new\"; mv \"$d/pid.new\" \"$d/pid\"\n";

  void Tool(const QByteArray &body) {
    QFile f(m_bin + QStringLiteral("/soffice"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/args\"\n"
            "echo run >> \"$d/runs\"\n" +
            body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QString Doc(const QString &name, const QByteArray &content = "word") {
    const QString path = m_docs + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return path;
  }

  int Runs() const {
    QFile f(m_bin + QStringLiteral("/runs"));
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
  }
  QStringList Args() const {
    QFile f(m_bin + QStringLiteral("/args"));
    if (!f.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  struct Answer {
    QString file, pdf, error;
  };
  static Answer Wait(OfficeConverter &c, int ms = 15000) {
    QSignalSpy spy(&c, &OfficeConverter::Finished);
    EXPECT_TRUE(spy.wait(ms));
    if (spy.isEmpty())
      return {};
    const QList<QVariant> a = spy.takeFirst();
    return {a[0].toString(), a[1].toString(), a[2].toString()};
  }

  // The process is gone (a zombie left to a parent that never reaps counts).
  static bool Gone(const QString &pidFile) {
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
      return false;
    bool ok = false;
    const qint64 pid = f.readAll().trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
      return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
      return true;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close >= 0 && s.mid(close + 2, 1) == "Z";
  }

  QByteArray m_oldPath;
  QString m_bin;
  QString m_docs;
};

TEST_F(OfficeConverterTest, ConvertsWithAnArgumentListIntoThePrivateFolder) {
  Tool(kWritesPdf);
  const QString doc = Doc(QStringLiteral("報告 書 $(x) 'a'.docx"));
  OfficeConverter c;
  c.Convert(doc);
  EXPECT_TRUE(c.IsBusy());
  const Answer a = Wait(c);
  EXPECT_EQ(a.file, doc);
  EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
  ASSERT_FALSE(a.pdf.isEmpty());
  EXPECT_FALSE(c.IsBusy());

  // The name reached the tool whole: no shell split or expanded it.
  const QStringList args = Args();
  ASSERT_GE(args.size(), 6);
  EXPECT_TRUE(args.first().startsWith(QStringLiteral("-env:UserInstallation=file:///")));
  EXPECT_TRUE(args.contains(QStringLiteral("--headless")));
  const qsizetype convertTo = args.indexOf(QStringLiteral("--convert-to"));
  ASSERT_GE(convertTo, 0);
  EXPECT_EQ(args.value(convertTo + 1), QStringLiteral("pdf"));
  EXPECT_EQ(args.last(), doc);

  QFile pdf(a.pdf);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF-1.4 報告 書 $(x) 'a'.docx"));
  EXPECT_EQ(QFileInfo(a.pdf).absolutePath(), OfficeConverter::CacheFolder());
  EXPECT_TRUE(OfficeConverter::CacheFolder().startsWith(QDir::tempPath()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(OfficeConverter::CacheFolder()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the kept copies and the office suite's profile stays behind.
  EXPECT_TRUE(QDir(OfficeConverter::CacheFolder())
                  .entryList({QStringLiteral("work-*")}, QDir::AllEntries | QDir::Hidden)
                  .isEmpty());
}

TEST_F(OfficeConverterTest, UnchangedFileReusesItsCopyChangedFileIsConvertedAgain) {
  Tool(kWritesPdf);
  const QString doc = Doc(QStringLiteral("sheet.xlsx"));
  OfficeConverter c;
  EXPECT_TRUE(c.CachedPdf(doc).isEmpty());
  c.Convert(doc);
  const QString first = Wait(c).pdf;
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(c.CachedPdf(doc), first);

  // Unchanged: answered from the copy (still through the signal), no run.
  c.Convert(doc);
  EXPECT_TRUE(c.IsBusy());
  const Answer again = Wait(c);
  EXPECT_EQ(again.pdf, first);
  EXPECT_EQ(again.file, doc);
  EXPECT_EQ(Runs(), 1);
  // A second converter finds the same copy.
  OfficeConverter other;
  EXPECT_EQ(other.CachedPdf(doc), first);

  // Same size, new modification time: converted again, the old copy dropped.
  struct utimbuf times {
    1000000000, 1000000000
  };
  ASSERT_EQ(::utime(QFile::encodeName(doc).constData(), &times), 0);
  EXPECT_TRUE(c.CachedPdf(doc).isEmpty());
  c.Convert(doc);
  const QString second = Wait(c).pdf;
  EXPECT_EQ(Runs(), 2);
  EXPECT_NE(second, first);
  EXPECT_FALSE(QFile::exists(first));

  // New size: converted again.
  Doc(QStringLiteral("sheet.xlsx"), "longer content");
  ASSERT_EQ(::utime(QFile::encodeName(doc).constData(), &times), 0);
  c.Convert(doc);
  EXPECT_FALSE(Wait(c).pdf.isEmpty());
  EXPECT_EQ(Runs(), 3);

  // Another file with the same content has its own copy.
  const QString twin = Doc(QStringLiteral("twin.xlsx"), "longer content");
  ASSERT_EQ(::utime(QFile::encodeName(twin).constData(), &times), 0);
  c.Convert(twin);
  EXPECT_FALSE(Wait(c).pdf.isEmpty());
  EXPECT_EQ(Runs(), 4);
  EXPECT_FALSE(c.CachedPdf(doc).isEmpty());
}

TEST_F(OfficeConverterTest, FailuresSayWhy) {
  struct Case {
    const char *name;
    QByteArray tool; // empty: no soffice on PATH
    const char *error;
  };
  const Case cases[] = {
      {"exit 1", "echo 'Error: source file could not be loaded' >&2\nexit 1\n",
       "Error: source file could not be loaded"},
      {"exit 3 silently", "exit 3\n", "終了コード 3"},
      {"no PDF made", "exit 0\n", "PDF が作られませんでした"},
      {"killed", "kill -9 $$\n", "変換できませんでした"},
      {"not installed", "", "LibreOffice (soffice) が必要です"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    QFile::remove(m_bin + QStringLiteral("/soffice"));
    if (!k.tool.isEmpty())
      Tool(k.tool);
    const QString doc = Doc(QStringLiteral("slides.pptx"));
    OfficeConverter c;
    c.Convert(doc);
    const Answer a = Wait(c);
    EXPECT_EQ(a.file, doc);
    EXPECT_TRUE(a.pdf.isEmpty());
    EXPECT_TRUE(a.error.contains(QString::fromUtf8(k.error))) << a.error.toStdString();
    EXPECT_TRUE(c.CachedPdf(doc).isEmpty());
  }

  OfficeConverter c;
  c.Convert(m_docs + QStringLiteral("/missing.doc"));
  EXPECT_EQ(Wait(c).error, QStringLiteral("ファイル オープン エラー。"));
}

TEST_F(OfficeConverterTest, TimeOutStopsEveryProcessOfTheConversion) {
  Tool("sleep 30 &\n" + QByteArray(kSavePid) + "wait\n");
  OfficeConverter c;
  c.SetTimeout(500);
  QSignalSpy finished(&c, &OfficeConverter::Finished);
  c.Convert(Doc(QStringLiteral("big.doc")));
  // The window never waits for the converter: the call returns with the
  // conversion still running, and the answer comes later.
  EXPECT_TRUE(c.IsBusy());
  EXPECT_TRUE(finished.isEmpty());
  const Answer a = Wait(c); // well before the tool's 30 s
  EXPECT_TRUE(a.pdf.isEmpty());
  EXPECT_TRUE(a.error.contains(QStringLiteral("1 秒以内に終わりませんでした")))
      << a.error.toStdString();
  // The tool's own child (the office suite's worker, here "sleep") went too.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(m_bin + QStringLiteral("/pid")); }, 15000));
}

TEST_F(OfficeConverterTest, CancelAndNewRequestStopTheRunningConversion) {
  Tool("case \"$*\" in *slow*) sleep 30 &\n" + QByteArray(kSavePid) + "wait;; esac\n" +
       QByteArray(kWritesPdf));
  OfficeConverter c;
  QSignalSpy spy(&c, &OfficeConverter::Finished);
  const QString slow = Doc(QStringLiteral("slow.doc"));
  c.Convert(slow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_bin + QStringLiteral("/pid")); }, 5000));
  c.Cancel();
  EXPECT_FALSE(c.IsBusy());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(m_bin + QStringLiteral("/pid")); }, 15000));
  QTest::qWait(200);
  EXPECT_TRUE(spy.isEmpty());

  // A new request while one runs: only the new one answers. Asking again for
  // the file being converted lets that conversion go on.
  QFile::remove(m_bin + QStringLiteral("/pid"));
  c.Convert(slow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_bin + QStringLiteral("/pid")); }, 5000));
  const int runs = Runs();
  c.Convert(slow);
  QTest::qWait(100);
  EXPECT_EQ(Runs(), runs);
  EXPECT_FALSE(Gone(m_bin + QStringLiteral("/pid")));
  const QString fast = Doc(QStringLiteral("fast.doc"));
  c.Convert(fast);
  ASSERT_TRUE(spy.wait(15000));
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].toString(), fast);
  EXPECT_FALSE(spy[0][1].toString().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(m_bin + QStringLiteral("/pid")); }, 15000));
  EXPECT_TRUE(c.CachedPdf(slow).isEmpty());

  // A converter closed while converting takes its processes with it.
  QFile::remove(m_bin + QStringLiteral("/pid"));
  {
    OfficeConverter closing;
    closing.Convert(slow);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(m_bin + QStringLiteral("/pid")); }, 5000));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(m_bin + QStringLiteral("/pid")); }, 15000));

  // A cached answer still queued is dropped by Cancel as well.
  c.Convert(fast);
  c.Cancel();
  QTest::qWait(100);
  EXPECT_EQ(spy.size(), 1);
}

} // namespace

// Showing a scrap in the main window's view area: the viewer per scrap
// type, the failures in the status bar, zooming and fitting pictures, the
// mouse over the viewers and copying from them. Real files of each type are
// written by the tests; the web engine is left to QVViewGuiTest.

#include "ViewFixture.h"

#include "DmFixture.h"
#include "QVAction.h"
#include "QVDBUnit.h"
#include "QVMemberJobs.h"
#include "QVMemberWait.h"
#include "QVStepRunner.h"
#include "QVView.h"
#include "lib/platform/WinHelp.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/BvTextLoad.h"
#include "lib/viewers/ImageListView.h"
#include "lib/viewers/OfficeConverter.h"
#include "lib/viewers/SPIs.h"
#include "lib/viewers/XmlStyleSheetScan.h"
#include "lib/viewers/ZyHelpCntView.h"
#include "lib/zy/ZyScrollBox.h"
#include "src/common/QVAppInf.h"
#include "support/DragEvents.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using MainView = ViewFixture;

const QString kOpenError = QString::fromUtf8("ファイル オープン エラー。");

QString Status() {
  return FormMain->StatusPanel0->text();
}

QSize PictureShownSize() {
  return FormMain->ImageView->size();
}

void WritePdf(const QString &path, int pages = 1) {
  QPdfWriter writer(path);
  QPainter painter(&writer);
  for (int i = 0; i < pages; ++i) {
    if (i > 0)
      writer.newPage();
    painter.drawText(100, 100, QStringLiteral("page %1").arg(i + 1));
  }
}

// Records what the desktop is asked to open instead of opening it.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> Opened;
public slots:
  void open(const QUrl &url) { Opened << url; }
};

TEST_F(MainView, EachScrapTypeShowsInItsViewer) {
  const QString cnt =
      File("guide.cnt", QString::fromUtf8(":Title ガイド\n1 本\n2 トピック=IDH_T\n").toUtf8());
  File("guide.hlp", "help");
  WritePdf(dir_ + "/doc.pdf", 2);
  struct Case {
    QString file;
    int type;
    QString viewer;
  } cases[] = {
      {File("a.txt", QString::fromUtf8("一行目\r\n二行目\r\n三行目").toUtf8()), cFTYPE_ID_TXT,
       "BigViewText"},
      {File("a.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b rich} text\\par}"),
       cFTYPE_ID_RTF, "RichEditViewRtf"},
      {Picture("p.png", 40, 30), cFTYPE_ID_PNG, "ZyScrollBoxImgView"},
      {Picture("p.jpg", 40, 30), cFTYPE_ID_JPG, "ZyScrollBoxImgView"},
      {Picture("p.bmp", 40, 30), cFTYPE_ID_BMP, "ZyScrollBoxImgView"},
      {Picture("p.tif", 40, 30), cFTYPE_ID_GRAPHICEX, "ZyScrollBoxImgView"},
      {Picture("p.ico", 32, 32), cFTYPE_ID_ICO, "ZyScrollBoxImgView"},
      {File("p.cur", CursorBytes(32, 32, Qt::blue)), cFTYPE_ID_CUR, "ZyScrollBoxImgView"},
      {dir_ + "/doc.pdf", cFTYPE_ID_PDF, "PDFView"},
      {dir_ + "/guide.hlp", cFTYPE_ID_HLP, "PanelHelpViewBase"},
      {cnt, cFTYPE_ID_HLP, "PanelHelpViewBase"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const int scrap = AddScrap(c.file, c.type);
    EXPECT_TRUE(Show(scrap));
    EXPECT_EQ(Shown(), c.viewer);
    EXPECT_EQ(Status(), "");
  }
  // What each viewer holds after the last show of its kind.
  EXPECT_EQ(FormMain->BigViewText->LineCount(), 3);
  EXPECT_EQ(FormMain->RichEditViewRtf->toPlainText().trimmed(), "Hello rich text");
  EXPECT_EQ(FormMain->RichEditViewRtf->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(FormMain->PdfViewer()->document()->pageCount(), 2);
  EXPECT_EQ(FormMain->PanelHelpViewTitle->text(), QString::fromUtf8(" ガイド"));
  EXPECT_EQ(FormMain->HelpContents()->NodeCount(), 2);
  // A topic that no help viewer can show says so in the status bar.
  zy::SetWinHelpLauncher([](const zy::TWinHelpCall &) { return false; });
  EXPECT_FALSE(FormMain->HelpContents()->OpenTopic(FormMain->HelpContents()->Node(1)));
  zy::SetWinHelpLauncher({});
  EXPECT_EQ(Status(),
            QString::fromUtf8("WinHelp のビューアがないため、トピックを表示できません。"));
  // The cursor is its 32 x 32 icon, centred in the whole box.
  EXPECT_EQ(FormMain->ImageView->pixmap().size(), QSize(32, 32));
  EXPECT_TRUE(FormMain->ZyScrollBoxImgView->widgetResizable());
  EXPECT_EQ(FormMain->ImageView->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));
}

bool WaitShown() {
  return QTest::qWaitFor([] { return !ShowPending(); }, 10000);
}

TEST_F(MainView, ArchiveMembersAreExtractedInTheBackgroundAndShown) {
  const QString zip = dir_ + "/a.zip";
  WriteArchive(zip, {{"in.txt", "archived\r\ntext\r\n"}});
  const int member = AddScrap("in.txt", cFTYPE_ID_TXT, zip);
  EXPECT_FALSE(Show(member)) << "nothing to show yet";
  EXPECT_TRUE(ShowPending());
  ASSERT_TRUE(WaitShown());
  EXPECT_EQ(Shown(), "BigViewText");
  EXPECT_EQ(FormMain->BigViewText->LineCount(), 2);
  EXPECT_EQ(Status(), "");
  // Kept from now on: shown at once.
  EXPECT_TRUE(Show(member));
  EXPECT_FALSE(ShowPending());

  // A member that cannot be had says why, with its name.
  const int gone = AddScrap("gone.txt", cFTYPE_ID_TXT, zip);
  EXPECT_FALSE(Show(gone));
  ASSERT_TRUE(WaitShown());
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(Status(),
            QString::fromUtf8("アーカイブ ファイル（%1）に gone.txt がありません。").arg(zip));
  EXPECT_FALSE(Show(AddScrap("../up.txt", cFTYPE_ID_TXT, zip)));
  EXPECT_FALSE(ShowPending());
  EXPECT_EQ(Status(), QString::fromUtf8("../up.txt は一時展開先の外を指すため展開できません。"));
}

TEST_F(MainView, AMemberBeingExtractedStopsWithEscapeOrWhenTheUserMovesOn) {
  const QString tar = dir_ + "/big.tar";
  WriteSparseTar(tar, "big.txt", qint64(4) << 30);
  const int big = AddScrap("big.txt", cFTYPE_ID_TXT, tar);
  const int other = AddScrap(File("other.txt", "other"), cFTYPE_ID_TXT);
  const QString copy = DM->MemberPath(tar, "big.txt");
  const QString folder = QFileInfo(copy).path();
  auto partsLeft = [&] {
    TQVMemberJobs::Instance().StopAll();
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).join(",");
  };

  FormMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain));
  EXPECT_FALSE(Show(big));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return Status().contains(QString::fromUtf8("を展開しています")); }));
  QTest::keyClick(FormMain->TreeView, Qt::Key_Escape);
  EXPECT_FALSE(ShowPending());
  EXPECT_EQ(Status(), QString::fromUtf8("big.txt の展開を中止しました。"));
  EXPECT_EQ(partsLeft(), "") << "the partial copy is removed";

  // Another scrap shown meanwhile: the member is given up, the other shown.
  EXPECT_FALSE(Show(big));
  EXPECT_TRUE(Show(other));
  EXPECT_FALSE(ShowPending());
  EXPECT_EQ(Shown(), "BigViewText");
  EXPECT_EQ(partsLeft(), "");

  // So is it when the page's list is shown instead.
  EXPECT_FALSE(Show(big));
  AppInf->SetCurrent(book_, page_, -1);
  EXPECT_TRUE(QTest::qWaitFor([] { return !ShowPending(); }, 10000));
  EXPECT_EQ(partsLeft(), "");
  EXPECT_FALSE(QFileInfo::exists(copy));
}

// Megabytes of UTF-8 Japanese lines: too large to be read on the window's
// thread.
QByteArray LargeText(int megabytes) {
  QByteArray block;
  for (int i = 0; block.size() < (1 << 20); ++i)
    block += QString::fromUtf8("%1 行目の日本語テキスト\tタブの後\r\n").arg(i).toUtf8();
  block.truncate(1 << 20);
  block.chop(block.size() - block.lastIndexOf('\n') - 1);
  return block.repeated(megabytes);
}

TEST_F(MainView, ALargeTextIsReadInTheBackgroundAndShownAsReadAtOnce) {
  const QString file = File("large.txt", LargeText(6));
  const int large = AddScrap(file, cFTYPE_ID_TXT);
  FormMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain));
  FormMain->TreeView->setFocus();
  int turns = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  ticker.start();

  EXPECT_FALSE(Show(large)) << "nothing to show yet";
  EXPECT_TRUE(ShowPending());
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(Status().startsWith(QString::fromUtf8("large.txt を読み込んでいます...")));
  FocusCurrentViewer(); // taken once the text is shown
  ASSERT_TRUE(WaitShown());
  EXPECT_GT(turns, 0) << "the event loop ran while the text was read";
  EXPECT_EQ(Shown(), "BigViewText");
  EXPECT_EQ(FormMain->focusWidget(), FormMain->BigViewText);
  EXPECT_EQ(Status(), "");

  zy::TBigView atOnce;
  atOnce.LoadFromFile(file);
  ASSERT_GT(atOnce.LineCount(), 100000);
  EXPECT_EQ(FormMain->BigViewText->LineCount(), atOnce.LineCount());
  EXPECT_EQ(FormMain->BigViewText->Lines().GetText(), atOnce.Lines().GetText());

  // A large member: extracted, then read, then shown, and the focus asked
  // for meanwhile still reaches the viewer.
  const QString zip = dir_ + "/large.zip";
  WriteArchive(zip, {{"in.txt", LargeText(2).toStdString()}});
  const int member = AddScrap("in.txt", cFTYPE_ID_TXT, zip);
  FormMain->TreeView->setFocus();
  EXPECT_FALSE(Show(member));
  FocusCurrentViewer();
  ASSERT_TRUE(WaitShown());
  EXPECT_EQ(Shown(), "BigViewText");
  EXPECT_EQ(FormMain->focusWidget(), FormMain->BigViewText);
  EXPECT_EQ(FormMain->BigViewText->LineCount(), atOnce.LineCount() / 3);
}

TEST_F(MainView, ALargeTextBeingReadStopsWithEscapeOrWhenTheUserMovesOn) {
  const int large = AddScrap(File("large.txt", LargeText(32)), cFTYPE_ID_TXT);
  const int other = AddScrap(File("other.txt", "other"), cFTYPE_ID_TXT);
  ASSERT_TRUE(Show(other));
  FormMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain));
  // Nothing that the reader may still hand over shows once it was given up.
  auto nothingComesLate = [] {
    zy::TBvTextLoad::StopAll();
    QTest::qWait(2 * TQVMemberWait::kPollMs);
  };

  EXPECT_FALSE(Show(large));
  EXPECT_EQ(FormMain->BigViewText->LineCount(), 0) << "the text shown before is gone";
  QTest::keyClick(FormMain->TreeView, Qt::Key_Escape);
  EXPECT_FALSE(ShowPending());
  EXPECT_EQ(Status(), QString::fromUtf8("large.txt の読み込みを中止しました。"));
  nothingComesLate();
  EXPECT_EQ(Shown(), "");

  // Another scrap shown meanwhile: the text is given up, the other shown.
  EXPECT_FALSE(Show(large));
  EXPECT_TRUE(Show(other));
  EXPECT_FALSE(ShowPending());
  nothingComesLate();
  EXPECT_EQ(Shown(), "BigViewText");
  EXPECT_EQ(FormMain->BigViewText->GetViewLine(0), "other");

  // So is it when the page's list is shown instead.
  EXPECT_FALSE(Show(large));
  AppInf->SetCurrent(book_, page_, -1);
  EXPECT_TRUE(QTest::qWaitFor([] { return !ShowPending(); }, 10000));
  nothingComesLate();
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(Status(), "");
}

TEST_F(MainView, FailuresShowNothingAndSayWhatTheDesignSays) {
  const QString missing = dir_ + "/nowhere.txt";
  EXPECT_FALSE(Show(AddScrap(missing, cFTYPE_ID_TXT)));
  EXPECT_EQ(Status(),
            QString::fromUtf8("スクラップ ファイル（%1）が見つかりません。").arg(missing));

  // A text viewer shown before is hidden by the next failure.
  EXPECT_TRUE(Show(AddScrap(File("ok.txt", "ok"), cFTYPE_ID_TXT)));
  // A picture that cannot be decoded says which file it was.
  const QString junk = File("junk.png", "not a picture");
  EXPECT_FALSE(Show(AddScrap(junk, cFTYPE_ID_PNG)));
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(Status(), QString::fromUtf8(
                          "画像ファイル（%1）を表示できません。壊れているか、読めない形式です。")
                          .arg(junk));

  const struct {
    const char *what;
    QString file;
    int type;
    QString status;
  } silent[] = {
      // A help file without contents file beside it.
      {"hlp", File("lone.hlp", "x"), cFTYPE_ID_HLP, ""},
      // A shortcut without address.
      {"url", File("empty.url", "[InternetShortcut]\r\nIconIndex=0\r\n"), cFTYPE_ID_URL, ""},
      // Drawings have no viewer here.
      {"dwf", File("a.dwf", "dwf"), cFTYPE_ID_DWF, ""},
      // Plug-in pictures while plug-ins are off.
      {"spi", File("a.mag", "mag"), cFTYPE_ID_SUSIE, ""},
      // An HTML page on a machine without the browser.
      {"htm", File("a.htm", "<p>x</p>"), cFTYPE_ID_HTM, ""},
      {"svg", File("a.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"), cFTYPE_ID_SVG, ""},
  };
  for (const auto &c : silent) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Show(AddScrap(c.file, c.type)));
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Status(), c.status);
  }
  EXPECT_EQ(FormMain->WebBrowser, nullptr);
  EXPECT_EQ(FormMain->DWFView, nullptr);

  // A contents file whose included file is missing: the reader's error goes
  // to the caller's error report, with no viewer left shown.
  const QString broken = File("broken.cnt", "1 Book\n:Include missing.cnt\n2 T=IDH\n");
  const int brokenScrap = AddScrap(broken, cFTYPE_ID_HLP);
  try {
    Show(brokenScrap);
    ADD_FAILURE() << "no error reached the caller";
  } catch (...) {
    EXPECT_EQ(CurrentErrorText(), QString::fromUtf8("ﾌｧｲﾙ [missing.cnt] が見つかりません。"));
  }
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(Status(), "");

  // PDF without the viewer, or with a reader too old for it.
  const QString pdf = dir_ + "/a.pdf";
  WritePdf(pdf);
  const int pdfScrap = AddScrap(pdf, cFTYPE_ID_PDF);
  AppInf->PdfInstalled = false;
  EXPECT_FALSE(Show(pdfScrap));
  EXPECT_EQ(FormMain->PDFView, nullptr);
  AppInf->PdfInstalled = true;
  AppInf->AcrobatVersion = 3;
  EXPECT_FALSE(Show(pdfScrap));
  EXPECT_EQ(Status(), QString::fromUtf8("PDF 表示には Adobe Reader (Acrobat Reader) のバージョン 4 "
                                        "以降が必要です。"));
  AppInf->AcrobatVersion = 5;
  // A damaged PDF names the file and the cause, as a damaged picture does.
  for (const QByteArray &damaged :
       {QByteArray("%PDF-1.4 broken"), QByteArray(), QByteArray("not a pdf at all")}) {
    SCOPED_TRACE(damaged.toStdString());
    const QString bad = File("bad.pdf", damaged);
    EXPECT_FALSE(Show(AddScrap(bad, cFTYPE_ID_PDF)));
    EXPECT_EQ(Status(), QString::fromUtf8("PDF ファイル（%1）を表示できません。壊れているか、PDF "
                                          "ファイルではありません。")
                            .arg(bad));
    EXPECT_EQ(Shown(), "");
  }
  EXPECT_TRUE(Show(pdfScrap));
  EXPECT_EQ(Shown(), "PDFView");
}

// A named pipe where a scrap's file was is no file to show: opening it would
// wait for a writer with the window frozen. A writer comes after a bound, so
// that the fault fails the test instead of hanging it.
TEST_F(MainView, APipeInPlaceOfAFileIsReportedWithoutWaiting) {
  AppInf->SvgInstalled = true;
  for (const auto &[name, type] : {std::pair{"pipe.pdf", cFTYPE_ID_PDF},
                                   {"pipe.png", cFTYPE_ID_PNG},
                                   {"pipe.svg", cFTYPE_ID_SVG},
                                   {"pipe.txt", cFTYPE_ID_TXT},
                                   {"pipe.rtf", cFTYPE_ID_RTF}}) {
    SCOPED_TRACE(name);
    const QByteArray pipe = QFile::encodeName(dir_ + "/" + name);
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    std::atomic<bool> done{false}, released{false};
    std::thread writer([&] {
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Each open for writing lets a reader waiting in open go on.
      while (!done) {
        if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
          released = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const bool shown = Show(AddScrap(QFile::decodeName(pipe), type));
    done = true;
    writer.join();
    EXPECT_FALSE(released) << "showing the scrap waited for a writer to the pipe";
    EXPECT_FALSE(shown);
    EXPECT_EQ(Status(), QString::fromUtf8("スクラップ ファイル（%1）が見つかりません。")
                            .arg(QFile::decodeName(pipe)));
    EXPECT_EQ(Shown(), "");
  }
}

// A damaged SVG drawing is reported in the status bar, never handed to the
// web engine, whose error page would show in another language.
TEST_F(MainView, ADamagedDrawingIsReportedNotShown) {
  AppInf->SvgInstalled = true;
  const struct {
    const char *name;
    QByteArray content;
    const char *cause;
  } cases[] = {
      {"cut.svg", "<svg xmlns='http://www.w3.org/2000/svg'>\n<rect width='1'\n",
       "3 行目の XML に誤りがあります。"},
      {"tags.svg", "<svg xmlns='http://www.w3.org/2000/svg'><g></svg>",
       "1 行目の XML に誤りがあります。"},
      {"html.svg", "<html><body>x</body></html>", "SVG 文書ではありません。"},
      {"empty.svg", "", "SVG 文書ではありません。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = File(c.name, c.content);
    EXPECT_FALSE(Show(AddScrap(file, cFTYPE_ID_SVG)));
    EXPECT_EQ(Status(), QString::fromUtf8("SVG ファイル（%1）を表示できません。%2")
                            .arg(file, QString::fromUtf8(c.cause)));
    EXPECT_EQ(Shown(), "");
  }
  // A sound one goes to the browser (none here: nothing shows, nothing said).
  EXPECT_FALSE(Show(AddScrap(File("ok.svg", "<?xml version='1.0'?>\n<svg "
                                            "xmlns='http://www.w3.org/2000/svg'><g/></svg>"),
                             cFTYPE_ID_SVG)));
  EXPECT_EQ(Status(), "");
  // One too large for the browser to show is not read on the window's
  // thread, but left to the browser, which refuses it.
  const QString huge = File("huge.svg", "<html><body>x</body></html>");
  ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), off_t(zy::kMostScannedFile) + 1), 0);
  EXPECT_FALSE(Show(AddScrap(huge, cFTYPE_ID_SVG)));
  EXPECT_EQ(Status(), "");
}

TEST_F(MainView, UnknownTypesOpenInTheAssociatedProgramOnlyWhenAskedAndNeverRun) {
  UrlRecorder desktop;
  const QString doc = File("notes.xyz", "data");
  const int scrap = AddScrap(doc, cFTYPE_ID_NONE);
  AppInf->AutoAssoc = false;
  EXPECT_FALSE(Show(scrap));
  EXPECT_TRUE(desktop.Opened.isEmpty());
  // Not opened: the status bar says what it is and what would open it.
  EXPECT_EQ(Status(),
            QString::fromUtf8("スクラップタイプ “なし” のファイル（notes.xyz）は表示できません"
                              "。関連付けアプリで開くには、オプションの “スクラップタイプが"
                              " “なし” の場合には関連付けアプリを起動する” をオンにしてくだ"
                              "さい。"));
  AppInf->AutoAssoc = true;
  EXPECT_FALSE(Show(scrap)); // opened elsewhere, not shown here
  ASSERT_EQ(desktop.Opened.size(), 1);
  EXPECT_EQ(desktop.Opened[0], QUrl::fromLocalFile(doc));
  EXPECT_EQ(Shown(), "");

  // Programs and launchers are never opened.
  const QString script = File("run.sh", "#!/bin/sh\necho hi\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString elf = File("tool", QByteArray("\x7f"
                                              "ELF\x02\x01\x01",
                                              7) +
                                       QByteArray(64, 0));
  QFile::setPermissions(elf, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString launcher = File("app.desktop", "[Desktop Entry]\nExec=xterm\n");
  for (const QString &program : {script, elf, launcher}) {
    EXPECT_FALSE(Show(AddScrap(program, cFTYPE_ID_NONE)));
    EXPECT_FALSE(ShellOpenFile(program)) << program.toStdString();
  }
  EXPECT_EQ(desktop.Opened.size(), 1);
}

TEST_F(MainView, OfficeDocumentsShowTheirConvertedCopyOrTheConvertersError) {
  const QByteArray oldPath = qgetenv("PATH");
  const QString bin = QString::fromStdString(zytest::makeTempDir("bin"));
  qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
  WritePdf(bin + "/real.pdf", 3);
  auto tool = [&](const QByteArray &body) {
    QFile f(bin + "/soffice");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\nd=$(dirname \"$0\")\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  AppInf->WordInstalled = true;
  tool("out=; prev=; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
       "name=$(basename \"$prev\"); cp \"$d/real.pdf\" \"$out/${name%.*}.pdf\"\n");
  const int doc = AddScrap(File("report.doc", "word"), cFTYPE_ID_DOC);
  QSignalSpy finished(FormMain->OfficeConverter, &zy::OfficeConverter::Finished);
  EXPECT_TRUE(Show(doc)); // true at once, as the design's control answers
  EXPECT_EQ(Shown(), "OfficeViewer");
  ASSERT_TRUE(finished.wait(15000));
  EXPECT_EQ(FormMain->OfficeDocViewer()->document()->pageCount(), 3);
  EXPECT_EQ(Status(), "");

  // Another scrap closes the document; a failing conversion says why.
  EXPECT_TRUE(Show(AddScrap(File("a.txt", "text"), cFTYPE_ID_TXT)));
  EXPECT_EQ(FormMain->OfficeDocViewer()->document()->pageCount(), 0);
  tool("echo 'Error: source file could not be loaded'; exit 1\n");
  const int broken = AddScrap(File("broken.xls", "excel"), cFTYPE_ID_XLS);
  AppInf->ExcelInstalled = true;
  finished.clear();
  EXPECT_TRUE(Show(broken));
  ASSERT_TRUE(finished.wait(15000));
  EXPECT_TRUE(Status().contains("source file could not be loaded")) << Status().toStdString();

  // Going on before the conversion ends gives it up: nothing shows late.
  tool("sleep 5\n");
  const int slow = AddScrap(File("slow.ppt", "ppt"), cFTYPE_ID_PPT);
  AppInf->PowerPointInstalled = true;
  EXPECT_TRUE(Show(slow));
  EXPECT_TRUE(FormMain->OfficeConverter->IsBusy());
  HideViewers();
  EXPECT_FALSE(FormMain->OfficeConverter->IsBusy());
  // Without LibreOffice the types are not shown at all.
  AppInf->PowerPointInstalled = false;
  EXPECT_FALSE(Show(slow));
  EXPECT_EQ(Shown(), "");
  qputenv("PATH", oldPath);
}

// A picture of the test plug-in's format: its bitmap blocks verbatim, here
// a bottom-up 24-bit picture in one colour.
QByteArray PluginPicture(int width, int height, QColor color) {
  auto le32 = [](quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
      b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  const int stride = (width * 3 + 3) / 4 * 4;
  QByteArray info = le32(40) + le32(quint32(width)) + le32(quint32(height)) +
                    QByteArray("\x01\x00\x18\x00", 4) + QByteArray(24, 0);
  QByteArray bits(stride * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bits[y * stride + 3 * x] = char(color.blue());
      bits[y * stride + 3 * x + 1] = char(color.green());
      bits[y * stride + 3 * x + 2] = char(color.red());
    }
  return "ZYPI" + le32(quint32(info.size())) + le32(quint32(bits.size())) + info + bits;
}

TEST_F(MainView, PluginPicturesShowThroughTheirPluginAndUnusablePluginsAreLogged) {
  const QString folder = QString::fromStdString(zytest::makeTempDir("spi"));
  for (const char *variant : {"ina", "noexp"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZY_TEST_SPI_DIR "/%1.spi").arg(variant),
                            folder + QStringLiteral("/%1.spi").arg(variant)));
  FormMain->SPIs->SearchPlugins(folder + "/*.spi");
  EXPECT_EQ(FormMain->SPIs->Count(), 1);
  EXPECT_TRUE(LogText().contains(" : WAR : ")) << LogText().toStdString();
  EXPECT_TRUE(LogText().contains("noexp.spi")) << LogText().toStdString();

  AppInf->ViewOption.SPIAvailable = true;
  AppInf->ViewOption.UseSPI = true;
  // Every pattern of a filter that lists several counts ("*.pic;*.pi;*.mag").
  const QString file = File("scan.pi", PluginPicture(4, 3, Qt::red));
  EXPECT_EQ(DM->GetFileTypeByName(file), cFTYPE_ID_SUSIE);
  const int scrap = AddScrap(file, cFTYPE_ID_SUSIE);
  ASSERT_TRUE(Show(scrap));
  EXPECT_EQ(FormMain->ImageView->pixmap().size(), QSize(4, 3));
  EXPECT_EQ(FormMain->ImageView->pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
  AppInf->ViewOption.UseSPI = false;
  EXPECT_FALSE(Show(scrap));
}

TEST_F(MainView, ZoomStepsOnAPictureAndItsLimits) {
  AppInf->ViewOption.ViewSize = 1;
  const int small = AddScrap(Picture("small.png", 20, 20), cFTYPE_ID_PNG);
  ASSERT_TRUE(Show(small));
  EXPECT_EQ(PictureShownSize(), QSize(20, 20));
  TQVViewOption &option = AppInf->ViewOption;
  // Out as the zoom command does: the step first, then the view.
  option.ZoomOut(cFTYPE_ID_PNG);
  ZoomView(2);
  EXPECT_EQ(PictureShownSize(), QSize(18, 18));
  EXPECT_EQ(option.ImageZoom, -1);
  QList<int> sides;
  while (option.ZoomOut(cFTYPE_ID_PNG)) {
    const int before = option.ImageZoom;
    ZoomView(2);
    sides << PictureShownSize().width();
    if (option.ImageZoom != before)
      break; // refused: the step was taken back
  }
  EXPECT_EQ(sides, QList<int>({17, 16, 15, 14, 13, 12, 11, 11}));
  EXPECT_EQ(option.ImageZoom, -8);

  // Steps applied to a picture from its own size: 100 -> 110 -> 121, and
  // applying them again (the view area resized) keeps that size.
  option.ImageZoom = 2;
  ASSERT_TRUE(Show(AddScrap(Picture("big.png", 100, 50), cFTYPE_ID_PNG)));
  EXPECT_EQ(PictureShownSize(), QSize(121, 60));
  ZoomView(0);
  EXPECT_EQ(PictureShownSize(), QSize(121, 60));
  option.ZoomIn(cFTYPE_ID_PNG);
  ZoomView(1);
  EXPECT_EQ(PictureShownSize(), QSize(133, 66));
  option.ZoomReset(cFTYPE_ID_PNG);
  ZoomView(3);
  EXPECT_EQ(PictureShownSize(), QSize(100, 50));

  // Zooming in stops before the picture's scaled copy would take all memory
  // or its sides overflow; the refused step is taken back.
  int steps = 0;
  while (option.ZoomIn(cFTYPE_ID_PNG) && steps++ < 1000) {
    const int before = option.ImageZoom;
    ZoomView(1);
    if (option.ImageZoom != before)
      break;
  }
  EXPECT_LT(steps, 1000);
  const QSize largest = PictureShownSize();
  EXPECT_LE(largest.width(), 32767);
  EXPECT_LE(qint64(largest.width()) * largest.height(), qint64(1) << 28);
  EXPECT_GT(largest.width() * 11 / 10, 23170); // the next step would pass the limit
  // The same steps applied at once (the next picture shown) keep to it too.
  option.ImageZoom = 400;
  ZoomView(0);
  EXPECT_EQ(option.ImageZoom, 399);
  EXPECT_LE(PictureShownSize().width(), 32767);
}

TEST_F(MainView, TextZoomChangesTheFontWithinTheSizesAFontHas) {
  TQVViewOption &option = AppInf->ViewOption;
  option.TextFontSize = 9;
  ASSERT_TRUE(Show(AddScrap(File("a.txt", "text"), cFTYPE_ID_TXT)));
  option.TextZoom = 3;
  ZoomView(1);
  EXPECT_EQ(FormMain->BigViewText->font().pointSize(), 12);
  option.TextZoom = -9;
  ZoomView(2);
  EXPECT_EQ(option.TextZoom, -8); // taken back
  EXPECT_EQ(FormMain->BigViewText->font().pointSize(), 12);
  option.TextZoom = 991;
  ZoomView(1);
  EXPECT_EQ(option.TextZoom, 990); // taken back: no font is that large
  EXPECT_EQ(FormMain->BigViewText->font().pointSize(), 12);
}

TEST_F(MainView, FittingAPictureToTheViewAndToItsWidth) {
  const int tall = AddScrap(Picture("tall.png", 100, 1000), cFTYPE_ID_PNG);
  zy::TZyScrollBox *box = FormMain->ZyScrollBoxImgView;
  AppInf->ViewOption.ViewSize = 3;
  ASSERT_TRUE(Show(tall));
  const QSize client = box->contentsRect().size();
  // The view's width less 32, and 16 more taken at the end.
  const double r = double(client.width() - 32) / 100;
  EXPECT_EQ(PictureShownSize(), QSize(int(100 * r) - 16, int(1000 * r)));
  EXPECT_EQ(PictureShownSize().width(), client.width() - 48);
  EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

  // Dragging a picture fitted to the width scrolls it only up and down.
  QScrollBar *h = box->horizontalScrollBar();
  QScrollBar *v = box->verticalScrollBar();
  ASSERT_GT(v->maximum(), 50);
  FormMain->ImageViewMouseDown(QPoint(40, 60));
  FormMain->ImageViewMouseMove(QPoint(30, 20));
  EXPECT_EQ(v->value(), 40);
  EXPECT_EQ(h->value(), 0);
  FormMain->ImageViewMouseUp();

  AppInf->ViewOption.ViewSize = 2;
  ASSERT_TRUE(Show(tall));
  const QSize fitted = box->contentsRect().size();
  const double fit =
      std::min(double(fitted.width() - 32) / 100, double(fitted.height() - 16) / 1000);
  EXPECT_EQ(PictureShownSize(), QSize(int(100 * fit) - 16, int(1000 * fit)));
  EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(v->maximum(), 0);
}

// A picture smaller than the view area stands in its middle, in every
// sizing mode and after the area changed its size; a larger one starts at
// the top-left corner.
TEST_F(MainView, APictureSmallerThanTheViewStandsInItsMiddle) {
  zy::TZyScrollBox *box = FormMain->ZyScrollBoxImgView;
  QLabel *image = FormMain->ImageView;
  auto expectCentred = [&](const char *what) {
    SCOPED_TRACE(what);
    const QSize area = box->viewport()->size();
    const QSize shown = image->size();
    ASSERT_LT(shown.width(), area.width());
    ASSERT_LT(shown.height(), area.height());
    // Equal margins on both sides, but for the odd pixel of an odd
    // difference.
    const QPoint margin = image->pos();
    EXPECT_LE(std::abs(2 * margin.x() - (area.width() - shown.width())), 1) << margin.x();
    EXPECT_LE(std::abs(2 * margin.y() - (area.height() - shown.height())), 1) << margin.y();
  };
  const struct {
    int viewSize;
    const char *name;
    QSize size;
  } cases[] = {
      {1, "small.png", {40, 30}}, {2, "tall.png", {100, 1000}}, {3, "wide.png", {900, 90}}};
  for (const auto &c : cases) {
    // After an icon too, which the scroll box sizes to itself.
    ASSERT_TRUE(Show(AddScrap(Picture(QString(c.name) + ".ico", 32, 32), cFTYPE_ID_ICO)));
    AppInf->ViewOption.ViewSize = c.viewSize;
    ASSERT_TRUE(Show(AddScrap(Picture(c.name, c.size.width(), c.size.height()), cFTYPE_ID_PNG)));
    expectCentred(c.name);
  }
  AppInf->ViewOption.ViewSize = 1;
  ASSERT_TRUE(Show(AddScrap(Picture("again.png", 40, 30), cFTYPE_ID_PNG)));
  FormMain->resize(FormMain->size() + QSize(60, 40));
  QCoreApplication::processEvents();
  expectCentred("resized");

  ASSERT_TRUE(Show(AddScrap(Picture("huge.png", 3000, 2500), cFTYPE_ID_PNG)));
  EXPECT_EQ(image->pos(), QPoint(0, 0));
}

TEST_F(MainView, DraggingThePictureScrollsItWithTheGrabbingHand) {
  AppInf->ViewOption.ViewSize = 1;
  ASSERT_TRUE(Show(AddScrap(Picture("huge.png", 2000, 2000), cFTYPE_ID_PNG)));
  zy::TZyScrollBox *box = FormMain->ZyScrollBoxImgView;
  QLabel *picture = FormMain->ImageView;
  QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(500, 500));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
  EXPECT_EQ(FormMain->focusWidget(), box);
  // The picture's point under the mouse: 500 - 50 after it moved 50 left.
  QMouseEvent move(QEvent::MouseMove, QPointF(450, 480), picture->mapToGlobal(QPointF(450, 480)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(picture, &move);
  EXPECT_EQ(box->horizontalScrollBar()->value(), 50);
  EXPECT_EQ(box->verticalScrollBar()->value(), 20);
  QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(500, 500));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(FormMain->ImageDragStart, QPoint(2147483647, 2147483647));
  // Moves after the release scroll nothing.
  QApplication::sendEvent(picture, &move);
  EXPECT_EQ(box->horizontalScrollBar()->value(), 50);
}

TEST_F(MainView, TheWheelScrollsLinesPagesAndSideways) {
  QByteArray text;
  for (int i = 0; i < 300; ++i)
    text += QByteArray(400, 'a' + i % 26) + "\r\n";
  ASSERT_TRUE(Show(AddScrap(File("long.txt", text), cFTYPE_ID_TXT)));
  zy::TBigView *view = FormMain->BigViewText;
  // The window's text viewer has both bars, and the keys scroll through them.
  EXPECT_EQ(view->ScrollBar(), zy::ssBoth);
  EXPECT_FALSE(view->WordWrap());
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->BottomLine(), 299);
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view->TopLine(), 0);
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_GT(view->LeftColumn(), 0);
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(view->LeftColumn(), 0);
  auto wheel = [](QWidget *target, int delta, Qt::KeyboardModifiers mods = {}) {
    QWheelEvent e(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  };
  const int top = view->TopLine();
  wheel(view->viewport(), -120);
  EXPECT_EQ(view->TopLine(), top + 1);
  wheel(view->viewport(), 120);
  EXPECT_EQ(view->TopLine(), top);
  // Half notches add up to one step.
  wheel(view->viewport(), -60);
  EXPECT_EQ(view->TopLine(), top);
  wheel(view->viewport(), -60);
  EXPECT_EQ(view->TopLine(), top + 1);
  wheel(view->viewport(), -120, Qt::ControlModifier);
  EXPECT_EQ(view->TopLine(), top + 1 + std::max(view->VisibleLines() - 1, 1));
  const int left = view->LeftColumn();
  wheel(view->viewport(), -120, Qt::ShiftModifier);
  EXPECT_GT(view->LeftColumn(), left);

  AppInf->ViewOption.ViewSize = 1;
  ASSERT_TRUE(Show(AddScrap(Picture("huge.png", 3000, 3000), cFTYPE_ID_PNG)));
  zy::TZyScrollBox *box = FormMain->ZyScrollBoxImgView;
  wheel(FormMain->ImageView, -120);
  EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->singleStep());
  wheel(FormMain->ImageView, -120, Qt::ShiftModifier);
  EXPECT_EQ(box->horizontalScrollBar()->value(), box->horizontalScrollBar()->singleStep());
  wheel(box->viewport(), -120, Qt::ControlModifier);
  EXPECT_EQ(box->verticalScrollBar()->value(),
            box->verticalScrollBar()->singleStep() + box->verticalScrollBar()->pageStep());
}

TEST_F(MainView, CopyTakesTheSelectionOrEverythingWhenNothingIsSelected) {
  QClipboard *clipboard = QApplication::clipboard();
  ASSERT_TRUE(Show(AddScrap(File("a.txt", "first\r\nsecond"), cFTYPE_ID_TXT)));
  zy::TBigView *view = FormMain->BigViewText;
  FormMain->ViewerCopySelectAll();
  EXPECT_EQ(clipboard->text(), "first\nsecond"); // the platform's line ends
  EXPECT_LT(view->GetSelTextBuf(nullptr), 0);    // the selection is gone again
  view->SetSelStart({1, 1});
  view->SetSelEnd({4, 1});
  FormMain->ViewerCopySelectAll();
  EXPECT_EQ(clipboard->text(), "sec");

  ASSERT_TRUE(Show(AddScrap(File("a.rtf", "{\\rtf1 Rich words\\par}"), cFTYPE_ID_RTF)));
  QTextEdit *rich = FormMain->RichEditViewRtf;
  FormMain->ViewerCopySelectAll();
  EXPECT_EQ(clipboard->text().trimmed(), "Rich words");
  EXPECT_FALSE(rich->textCursor().hasSelection());
  QTextCursor c = rich->textCursor();
  c.setPosition(0);
  c.setPosition(4, QTextCursor::KeepAnchor);
  rich->setTextCursor(c);
  FormMain->ViewerCopySelectAll();
  EXPECT_EQ(clipboard->text(), "Rich");

  ASSERT_TRUE(Show(AddScrap(Picture("p.png", 30, 20, Qt::green), cFTYPE_ID_PNG)));
  FormMain->ViewerCopySelectAll();
  const QImage copied = clipboard->image();
  EXPECT_EQ(copied.size(), QSize(30, 20));
  EXPECT_EQ(copied.pixelColor(3, 3), QColor(Qt::green));

  // Icons copy nothing.
  clipboard->setText("kept");
  ASSERT_TRUE(Show(AddScrap(Picture("i.ico", 16, 16), cFTYPE_ID_ICO)));
  FormMain->ViewerCopySelectAll();
  EXPECT_EQ(clipboard->text(), "kept");
}

// Files dropped on whichever viewer shows are offered as scraps by the window,
// and text dropped there goes into no viewer.
TEST_F(MainView, DropsOnTheViewersGoToTheWindow) {
  WritePdf(dir_ + "/doc.pdf");
  File("guide.hlp", "help");
  const QString dropped = File("dropped.txt", "dropped");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(dropped)});
  files.setText(dropped);
  const struct {
    QString file;
    int type;
  } cases[] = {
      {File("a.txt", "text"), cFTYPE_ID_TXT},
      {File("a.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par}"), cFTYPE_ID_RTF},
      {Picture("p.png", 400, 300), cFTYPE_ID_PNG},
      {dir_ + "/doc.pdf", cFTYPE_ID_PDF},
      {File("guide.cnt", "1 Book\n2 Topic=IDH_T\n"), cFTYPE_ID_HLP},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    ASSERT_TRUE(Show(AddScrap(c.file, c.type)));
    QWidget *viewer = FormMain->PanelViewArea->findChild<QWidget *>(Shown());
    ASSERT_NE(viewer, nullptr);
    const QPoint at = viewer->mapTo(FormMain, viewer->rect().center());
    DialogAnswerer confirm({[](QDialog *dlg) { dlg->reject(); }});
    const zytest::DragOutcome drag = zytest::DragAndDrop(FormMain, at, files);
    EXPECT_TRUE(viewer->isAncestorOf(drag.under)) << drag.under->metaObject()->className();
    EXPECT_TRUE(drag.entered);
    EXPECT_EQ(drag.action, Qt::CopyAction);
    for (int i = 0; i < 250 && confirm.Titles.isEmpty(); ++i)
      QTest::qWait(20);
    EXPECT_EQ(confirm.Titles.value(0), "スクラップファイル登録確認");
  }

  ASSERT_TRUE(Show(AddScrap(cases[1].file, cFTYPE_ID_RTF)));
  QTextEdit *rtf = FormMain->RichEditViewRtf;
  rtf->setReadOnly(false); // even an editable one takes no text
  QMimeData text;
  text.setText("words");
  const zytest::DragOutcome drag =
      zytest::DragAndDrop(FormMain, rtf->mapTo(FormMain, rtf->rect().center()), text);
  EXPECT_TRUE(drag.entered);
  QTest::qWait(50);
  EXPECT_EQ(rtf->toPlainText().trimmed(), "Hello");
}

TEST_F(MainView, TheCurrentScrapShowsWithTheFocusOnlyWhileTheListIsHidden) {
  const int text = AddScrap(File("a.txt", "text"), cFTYPE_ID_TXT);
  AppInf->SetCurrent(book_, page_, text);
  FormMain->ListView->show();
  ShowCurrentScrap();
  EXPECT_EQ(Shown(), "");
  FormMain->ListView->hide();
  FormMain->TreeView->setFocus();
  ShowCurrentScrap();
  EXPECT_EQ(Shown(), "BigViewText");
  EXPECT_EQ(FormMain->focusWidget(), FormMain->BigViewText);
  HideViewers();
  EXPECT_EQ(Shown(), "");
  // A scrap number of -1 shows nothing.
  AppInf->SetCurrent(book_, page_, -1);
  EXPECT_FALSE(ShowPage(book_, page_, -1, false));
}

} // namespace

#include "QVViewTest.moc"

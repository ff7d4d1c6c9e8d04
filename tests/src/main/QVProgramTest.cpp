// The pieces of the main block: the command line, the single instance, the
// close-step runner and the program's images.

#include "MainFixture.h"

#include "QVCommandLine.h"
#include "QVProgram.h"
#include "QVResImages.h"
#include "QVStepRunner.h"
#include "TextFitFixture.h"
#include "lib/platform/SettingsStore.h"
#include "lib/platform/SingleInstance.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVCommon.h"
#include "src/common/QVUtils.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each row pairs the arguments, without a program name, with the two results expected of
// ParseCommandLine. Switches have to match as a whole after a single "/" or "-": "/DBX" does not
// count as "/DB", and "--I" does not count as "-I".
TEST(CommandLine, SwitchesInAnyCaseAndTheFolderAfterDB) {
  struct Case {
    QStringList arguments;
    bool rebuild;
    QString folder;
  };
  const Case cases[] = {
      {{}, false, {}},
      {{"/I"}, true, {}},
      {{"-i"}, true, {}},
      {{"/db", "/data/x y"}, false, "/data/x y"},
      {{"-Db", "/a", "/DB", "/b"}, false, "/b"},      // the last one wins
      {{"/DB"}, false, {}},                           // at the end: ignored
      {{"/DB", "/I"}, true, "/I"},                    // the folder is a switch too
      {{"/X", "I", "--I", "/DBX", "foo"}, false, {}}, // anything else is ignored
  };
  for (const Case &c : cases) {
    // The trace names the failing row by its arguments; it is blank for the row that has none.
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const TQVCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.RebuildTree, c.rebuild);
    EXPECT_EQ(parsed.DBFolder, c.folder);
  }
}

// Both objects live in this process but share one key, so the second stands for another start of
// the program.
TEST(SingleInstance, ASecondInstanceIsRefusedWhileTheFirstHoldsTheLock) {
  zy::SingleInstance first("__ZY_PANDREL_TEST");
  ASSERT_TRUE(AcquireSingleInstance(first));
  zy::SingleInstance second("__ZY_PANDREL_TEST");
  // Starts non-empty so that the check for a cut title fails if the warning box is never opened
  // and the list is never replaced.
  QStringList cut{"never shown"};
  // Has to exist before the refused call below, because that call opens the box and the test needs
  // something to answer it.
  DialogAnswerer ok{[&cut](QDialog *box) {
    cut = TitleProblems(box);
    box->accept();
  }};
  EXPECT_FALSE(AcquireSingleInstance(second));
  EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString(); // the title shows whole
  ASSERT_EQ(ok.Titles.size(), 1);
  EXPECT_EQ(ok.Titles[0], "Zy's PANDREL - 警告");
  EXPECT_EQ(ok.Texts[0], "既に起動されています。");
  // Once the first is gone, the next start runs.
  first.release();
  EXPECT_TRUE(AcquireSingleInstance(second));
}

TEST(MainBlock, SigtermWhileStartUpAsksEndsTheProgramWithoutADatabase) {
  // Only the parent folder is made. The "db" folder itself does not exist yet, which gives
  // start-up a reason to ask.
  const QString folder = QString::fromStdString(zytest::makeTempDir("sigterm")) + "/db";
  QString asked;
  QTimer poll;
  // QVMainBlock does not return while its question is open, so the signal has to come from a timer
  // that runs in the question's own event loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    // The recorded title doubles as a flag: once it is filled, later ticks do not raise the signal
    // again.
    if (modal && asked.isEmpty()) {
      asked = modal->windowTitle();
      std::raise(SIGTERM);
    }
  });
  poll.start(20);
  // Ending by the signal counts as a normal end, so the result is 0. The checks below show that
  // the question did appear, that no database file was made and that no main form is left.
  EXPECT_EQ(QVMainBlock(*qApp, {"/DB", folder}), 0);
  EXPECT_FALSE(asked.isEmpty());
  EXPECT_FALSE(QFile::exists(folder + "/QV.FDB"));
  EXPECT_EQ(FormMain, nullptr);
}

// Another user plants the temporary folder's name before the program starts:
// their folder (open to all, with files), or a link to a folder of the
// user's. The run neither writes into it nor removes it; a private folder of
// its own serves, is said in the log and is gone after the close.
TEST(MainBlock, APlantedTempFolderIsLeftAloneAndAPrivateOneServes) {
  struct Plant {
    const char *kind;
    bool needsRoot;
  };
  for (const Plant plant : {Plant{"another user's", true}, Plant{"link", false}}) {
    SCOPED_TRACE(plant.kind);
    if (plant.needsRoot && ::geteuid() != 0)
      continue; // only root can hand a folder to another user
    // The first folder becomes the program's TMPDIR. The second holds the user's files in the link
    // case, where the planted name merely points at it.
    const QString tmp = QString::fromStdString(zytest::makeTempDir("plant-tmp"));
    const QString victim = QString::fromStdString(zytest::makeTempDir("victim"));
    // The name is built from the effective user id, so for user 1000 it ends in "~QVTMP-1000". It
    // has to equal the name the program would pick first, or nothing would be in its way.
    const QString planted = tmp + QStringLiteral("/~QVTMP-%1").arg(::geteuid());
    // Where the files really lie: in the planted folder itself, or in the target of the link.
    const QString filled = plant.needsRoot ? planted : victim;
    ASSERT_TRUE(QDir().mkpath(filled + "/sub"));
    for (const char *name : {"/a.txt", "/sub/b.txt", "/sub/c.txt"})
      WriteBytes(filled + name, "mine");
    if (plant.needsRoot) {
      ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
      for (const QString &path : {planted, planted + "/sub"})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    } else {
      ASSERT_TRUE(QFile::link(victim, planted));
    }
    const QString log =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/orvane/ZyPANDREL/QV.LOG");
    // Old log lines would upset the count of exactly one message below, and old settings could
    // steer the run.
    QFile::remove(log);
    QFile::remove(zy::SettingsStore::DefaultPath());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Set before QVMainBlock starts, so that the program looks for its temporary folder where the
    // name was planted.
    qputenv("TMPDIR", QFile::encodeName(tmp));

    QString used;
    QTimer closer;
    // Waits until the main form is visible and no dialog is open above it, then notes the folder
    // and closes the form. The path has to be read while the program runs, as the folder is gone
    // afterwards.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (!FormMain || !FormMain->isVisible() || QApplication::activeModalWidget())
        return;
      used = AppInf->TempDir;
      // The file also means that the removal at the close has to cope with a folder that is not
      // empty.
      WriteBytes(used + "/work.txt", "in use"); // as a member's copy would be
      FormMain->close();
    });
    closer.start(50);
    DialogAnswerer yes({zy::mrYes}); // a database in the new folder
    const QString db = QString::fromStdString(zytest::makeTempDir("plant-db")) + "/db";
    EXPECT_EQ(QVMainBlock(*qApp, {"/DB", db}), 0);
    qputenv("TMPDIR", oldTmp);

    ASSERT_FALSE(used.isEmpty());
    // The private folder takes the planted name plus a dash and a further part.
    EXPECT_TRUE(used.startsWith(planted + "-")) << used.toStdString();
    EXPECT_FALSE(QFileInfo::exists(used));
    // Hidden entries are listed too, so anything left behind shows up; the planted name has to be
    // the sole entry.
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QFileInfo(planted).fileName()}));
    EXPECT_EQ(QFileInfo(planted).isSymLink(), !plant.needsRoot);
    for (const char *name : {"/a.txt", "/sub/b.txt", "/sub/c.txt"})
      EXPECT_EQ(ReadBytes(filled + name), "mine") << name;
    EXPECT_FALSE(QFileInfo::exists(filled + "/work.txt"));
    const QString text = QString::fromUtf8(ReadBytes(log));
    EXPECT_EQ(text.count(" : 一時展開先 :" + used + " を使います。"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("WAR : " + planted)) << text.toStdString();
  }
}

TEST(MainBlock, QtOwnTextsAreJapanese) {
  ASSERT_TRUE(InstallQtTranslation(*qApp)) << "qt6-translations-l10n is not installed";
  // The second call reports success without installing another translator, which the count by
  // object name confirms.
  EXPECT_TRUE(InstallQtTranslation(*qApp)); // once is enough
  EXPECT_EQ(qApp->findChildren<QTranslator *>("qtbase").size(), 1);
  // The file dialog's and the edit menus' texts.
  for (const auto &[context, text] : {std::pair{"QFileDialog", "Look in:"},
                                      {"QFileDialog", "&Open"},
                                      {"QLineEdit", "&Undo"},
                                      {"QLineEdit", "&Paste"},
                                      {"QPlatformTheme", "Cancel"}}) {
    // translate() hands back the source text when it finds no translation, so a result that
    // differs proves that one was found.
    const QString shown = QCoreApplication::translate(context, text);
    EXPECT_NE(shown, QString::fromLatin1(text)) << context << " " << text;
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
            QString::fromUtf8("キャンセル"));
  // The file dialog's type of a folder.
  EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QString::fromUtf8("フォルダー"));
}

// The steps throw two unrelated types, the program's own error and a standard exception, and the
// runner has to catch both. Run() returns the names of the failed steps in the order they ran.
TEST(StepRunner, AFailingStepIsLoggedAndTheOthersStillRun) {
  const QString folder = QString::fromStdString(zytest::makeTempDir("steps"));
  // A fresh folder, so the log read below holds just what these steps wrote.
  SetLogFolder(folder);
  QStringList ran;
  TQVStepRunner steps("FormMain.CloseQuery");
  steps.Add("one", [&] { ran << "one"; });
  steps.Add("two", [&] {
    ran << "two";
    throw EQVError(QString::fromUtf8("書けません"));
  });
  steps.Add("three", [&] {
    ran << "three";
    throw std::runtime_error("disk full");
  });
  steps.Add("four", [&] { ran << "four"; });
  EXPECT_EQ(steps.Run(), QStringList({"two", "three"}));
  EXPECT_EQ(ran, QStringList({"one", "two", "three", "four"}));
  const QString log = QString::fromUtf8(ReadBytes(LogFilePath()));
  EXPECT_TRUE(log.contains("ERR : 書けません : (FormMain.CloseQuery)\r\n"));
  EXPECT_TRUE(log.contains("ERR : disk full : (FormMain.CloseQuery)\r\n"));
}

TEST(ResImages, EveryNameIsDrawnAtItsSizeWithAGreyDisabledLook) {
  const QStringList names = ResourceImageNames();
  EXPECT_EQ(names.size(), 47); // 43 small, "TREE", "CLOUD", two large
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    const QImage image = ResourceImage(name).toImage();
    // The size follows from the name: 32 pixels with the ending "_32", otherwise 16.
    const int size = name.endsWith("_32") ? 32 : 16;
    ASSERT_EQ(image.size(), QSize(size, size));
    int opaque = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        opaque += qAlpha(image.pixel(x, y)) > 0;
    // More than a tenth of the pixels must show: at least 26 of 256 in a small image, 103 of 1024
    // in a large one.
    EXPECT_GT(opaque, size * size / 10); // something is drawn
    // The ending "_D" asks for the disabled look. Grey means equal red, green and blue; fully
    // transparent pixels are passed over, as their colour is not seen.
    const QImage disabled = ResourceImage(name + "_D").toImage();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QRgb p = disabled.pixel(x, y);
        if (qAlpha(p) > 0) {
          ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        }
      }
  }
  // A size passed explicitly counts even for a name without the "_32" ending. Unknown names give a
  // null image or icon.
  EXPECT_EQ(ResourceImage("BOOK", 32).size(), QSize(32, 32));
  EXPECT_TRUE(ResourceImage("NO_SUCH_IMAGE").isNull());
  EXPECT_TRUE(ResourceIcon("NO_SUCH_IMAGE").isNull());
}

} // namespace

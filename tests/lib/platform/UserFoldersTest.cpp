/*
 * Exercises the folders a user's run depends on: the data folder, the private temp folder and its
 * fallbacks, and the Firebird lock folder, plus the switch to a UTF-8 locale. The folder checks
 * work on real folders, links and owners, and read the permission bits back through modeOf.
 * Several tests steer the code through environment variables, which belong to the whole process,
 * so they cannot share it with code running at the same time.
 */
#include "lib/platform/UserFolders.h"
#include "lib/platform/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestEnv.h"

namespace {

// Uses lstat, so a link is measured itself and not its target. The mask drops the file type:
// 040700 comes back as 0700. If lstat fails, the expectation is recorded and the zeroed struct
// yields 0.
mode_t modeOf(const QString &path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
  return st.st_mode & 0777;
}

} // namespace

TEST(UserFolders, DataFolderUnderXdgDataHomeIsCreated) {
  const QString base = QString::fromStdString(zytest::makeTempDir("xdg"));
  const QByteArray old = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(base));
  const QString dir = zy::DataFolder();
  qputenv("XDG_DATA_HOME", old);
  EXPECT_EQ(dir, base + QStringLiteral("/orvane/ZyPANDREL"));
  EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(UserFolders, TempFolderIsPrivate) {
  const QString path = zy::TempFolderPath();
  // The effective user id ends the name, so users sharing one temp directory get different
  // folders; id 1000 gives ~QVTMP-1000.
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("~QVTMP-%1").arg(::geteuid()));
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(QDir::tempPath()));

  ASSERT_TRUE(zy::EnsurePrivateFolder(path));
  EXPECT_EQ(modeOf(path), 0700u);

  // An existing folder left open to others is narrowed again.
  ::chmod(QFile::encodeName(path).constData(), 0777);
  ASSERT_TRUE(zy::EnsurePrivateFolder(path));
  EXPECT_EQ(modeOf(path), 0700u);
  // This path lies in the real temp directory and not under makeTempDir, so the test takes it away
  // itself.
  EXPECT_TRUE(zy::RemoveTree(path));
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(UserFolders, SymlinkPlantedAsTempFolderIsRefused) {
  const QString root = QString::fromStdString(zytest::makeTempDir("plant"));
  const QString target = root + QStringLiteral("/elsewhere");
  // The mode is set explicitly below because the umask shapes what mkpath creates. With 0755 on
  // the target, a chmod that went through the link would show as 0700 in the last check.
  QDir().mkpath(target);
  ::chmod(QFile::encodeName(target).constData(), 0755);
  const QString link = root + QStringLiteral("/~QVTMP-x");
  ASSERT_TRUE(QFile::link(target, link));
  QString why;
  EXPECT_FALSE(zy::EnsurePrivateFolder(link, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(modeOf(target), 0755u); // the link's target is not narrowed
}

TEST(UserFolders, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to hand a folder to another user";
  const QString dir = QString::fromStdString(zytest::makeTempDir("foreign"));
  ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
  QString why;
  EXPECT_FALSE(zy::EnsurePrivateFolder(dir, &why));
  // Matching the text keeps a refusal on other grounds from passing as the owner check.
  EXPECT_TRUE(why.contains(QStringLiteral("another user")));
}

TEST(UserFolders, ARefusedTempFolderGivesWayToAFreshPrivateOne) {
  const QString root = QString::fromStdString(zytest::makeTempDir("settle"));
  const QString elsewhere = QString::fromStdString(zytest::makeTempDir("elsewhere"));
  ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/~QVTMP-x")));
  const QString runtime = QString::fromStdString(zytest::makeTempDir("runtime"));
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  struct Case {
    // madeBeside is the expected path without its last six characters.
    QString preferred, madeBeside;
  };
  // In the first case the preferred name is taken by a link, so the new folder goes next to it
  // under the same name plus a dash. In the second the parent "none" does not exist, so the folder
  // goes under XDG_RUNTIME_DIR.
  for (const Case &c :
       {Case{root + QStringLiteral("/~QVTMP-x"), root + QStringLiteral("/~QVTMP-x-")},
        Case{root + QStringLiteral("/none/~QVTMP-x"), runtime + QStringLiteral("/~QVTMP-")}}) {
    QString why;
    const QString path = zy::SettleTempFolder(c.preferred, &why);
    // A reason is given although a usable folder comes back: it tells why the preferred one was
    // passed over.
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(path.startsWith(c.madeBeside)) << path.toStdString();
    EXPECT_EQ(path.size(), c.madeBeside.size() + 6);
    EXPECT_EQ(modeOf(path), 0700u);
    // Each call replaces the folder settled before, so RunTempFolder follows the latest one.
    EXPECT_EQ(zy::RunTempFolder(), path);
  }
  // Nothing was created through the planted link.
  EXPECT_TRUE(QDir(elsewhere).isEmpty());

  const QString own = root + QStringLiteral("/own");
  // Starts non-empty to show that success clears an old reason.
  QString why = QStringLiteral("stale");
  EXPECT_EQ(zy::SettleTempFolder(own, &why), own);
  EXPECT_TRUE(why.isEmpty());
  EXPECT_EQ(zy::RunTempFolder(), own);
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

TEST(UserFolders, LocaleFallsBackToUtf8) {
  const QByteArray old = qgetenv("LC_ALL");
  // LC_ALL overrides LANG and the other LC_ variables, so the outcome does not hang on the
  // machine's own settings.
  qputenv("LC_ALL", "C");
  EXPECT_TRUE(zy::InitLocale());
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  // qgetenv returns a null array for an unset variable, which differs from one set to nothing.
  if (old.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", old);
}

TEST(UserFolders, FirebirdLockFolderIsAPrivateFolderOfTheUser) {
  // Copied at once: the setenv and unsetenv calls below may invalidate the pointer getenv returns,
  // and a std::string cannot be built from null.
  const std::string saved = std::getenv("FIREBIRD_LOCK") ? std::getenv("FIREBIRD_LOCK") : "";
  const std::string runtime = zytest::makeTempDir("runtime");
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.c_str());

  // A link planted where the folder goes is refused; nothing is set.
  const std::string elsewhere = zytest::makeTempDir("elsewhere");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (runtime + "/firebird").c_str()), 0);
  ::unsetenv("FIREBIRD_LOCK");
  // FIREBIRD_LOCK has to be unset by now, since a value already present is kept, as the last part
  // shows.
  std::string why;
  EXPECT_FALSE(zy::InitFirebirdLockFolder(&why));
  EXPECT_NE(why.find("symlink"), std::string::npos) << why;
  EXPECT_EQ(std::getenv("FIREBIRD_LOCK"), nullptr);

  ::unlink((runtime + "/firebird").c_str());
  EXPECT_TRUE(zy::InitFirebirdLockFolder(&why));
  ASSERT_NE(std::getenv("FIREBIRD_LOCK"), nullptr);
  EXPECT_EQ(std::string(std::getenv("FIREBIRD_LOCK")), runtime + "/firebird");
  EXPECT_EQ(modeOf(QString::fromStdString(runtime + "/firebird")), 0700u);

  // A value the user set is kept as it is.
  ::setenv("FIREBIRD_LOCK", "/somewhere/else", 1);
  EXPECT_TRUE(zy::InitFirebirdLockFolder());
  EXPECT_STREQ(std::getenv("FIREBIRD_LOCK"), "/somewhere/else");

  ::setenv("FIREBIRD_LOCK", saved.c_str(), 1);
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

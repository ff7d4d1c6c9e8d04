/*
 * Tests the TSPIs list: finding plug-in files, choosing a class for each, registering picture
 * extensions and ordering the candidates for a file. Most tests copy a few plug-in variants to a
 * temporary folder, search it by mask and look at what the list and the global format table hold.
 * Just one TSPIs may exist at a time, so each test keeps its list local and lets it go at the end.
 * Handlers are set before the search, because they are called while it runs.
 */
#include "lib/viewers/SPIs.h"
#include "lib/viewers/PictureFormats.h"

#include "EnvFixture.h"
#include "SpiFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zy;

namespace {

// Resolves links as the list does for its file names; the temporary folder may lie behind one. The
// file has to exist, or the result is empty.
QString canonical(const QString &dir, const QString &name) {
  return QFileInfo(dir + u'/' + name).canonicalFilePath();
}

// Reads the table shared by the whole process, so a result is right only if earlier lists have
// removed their entries.
QStringList registeredExts() {
  QStringList exts;
  for (const TPictureFormat &f : TPictureFormats::Instance().Entries())
    exts << f.ext + u'=' + f.description;
  return exts;
}

QStringList names(const std::vector<TInSPI *> &spis) {
  QStringList out;
  for (const TSPI *s : spis)
    out << QFileInfo(s->FileName()).fileName();
  return out;
}

// The variants are listed out of order on purpose: the positions below come from the search, which
// goes by name.
TEST(SPIsTest, ClassFollowsApiVersionAndFiltersEndAtAnEmptyDescription) {
  const QString dir = spitest::PluginFolder({"ina", "am", "xn", "other"});
  TSPIs spis;
  spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
  ASSERT_EQ(spis.Count(), 4);
  // Name order: am, ina, other, xn.
  EXPECT_TRUE(dynamic_cast<TAmSPI *>(spis.Items(0)));
  EXPECT_TRUE(dynamic_cast<TInSPI *>(spis.Items(1)));
  // An exact type check, because a cast to TSPI would succeed for the derived classes too. An
  // unknown API version gets the plain base class.
  EXPECT_EQ(typeid(*spis.Items(2)), typeid(TSPI));
  EXPECT_TRUE(dynamic_cast<TXnSPI *>(spis.Items(3)));

  const TSPI *in = spis.Items(1);
  EXPECT_EQ(in->FileName(), canonical(dir, "ina.spi"));
  EXPECT_EQ(in->APIVersion(), "00IN");
  EXPECT_EQ(in->Description(), "Zy test plug-in");
  // One string per filter, which may hold several patterns separated by semicolons.
  EXPECT_EQ(in->Extensions(), QStringList({"*.zyp", "*.pic;*.pi;*.mag"}));
  EXPECT_EQ(in->Descriptions(), QStringList({"Zy test picture", "Test formats"}));
  // Functions the plug-in does not offer stay null, so callers have to test them before use.
  EXPECT_TRUE(in->GetPicture && in->IsSupported && !in->GetPreview && !in->GetArchiveInfo);

  EXPECT_EQ(spis.Items(2)->APIVersion(), "01ZZ");
  EXPECT_TRUE(spis.Items(2)->Extensions().isEmpty());
}

TEST(SPIsTest, IndexOfFileNameIgnoresAsciiCaseOnly) {
  const QString dir = spitest::PluginFolder({"ina"});
  TSPIs spis;
  spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
  ASSERT_EQ(spis.Count(), 1);
  const QString path = spis.Items(0)->FileName();
  EXPECT_EQ(spis.IndexOfFileName(path), 0);
  QString upper = path;
  // Only the file name changes case, the folder stays as it was.
  upper.replace(QStringLiteral("ina.spi"), QStringLiteral("INA.SPI"));
  EXPECT_EQ(spis.IndexOfFileName(upper), 0);
  EXPECT_EQ(spis.IndexOfFileName(path + "x"), -1);
}

TEST(SPIsTest, ImagePluginExtensionsRegisterInFilterOrder) {
  const QString dir = spitest::PluginFolder({"ina", "am"});
  TSPIs spis;
  QStringList seen;
  // cls is passed by reference and carried along within a filter. It arrives valid for "pi", is
  // emptied there and so arrives empty for "mag". The handler still sees both, but neither gets
  // registered.
  spis.OnPictureRegister = [&](TSPIs *, TSPI *, const QString &ext, const QString &desc,
                               TGraphicClass &cls) {
    seen << ext + u'=' + desc;
    // A class changed for "pi" holds for the rest of that filter.
    EXPECT_EQ(cls.isValid(), ext != "mag");
    if (ext == "pi")
      cls = TGraphicClass();
  };
  spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
  // The archive plug-in registers nothing.
  EXPECT_EQ(seen, QStringList({"zyp=Zy test picture", "pic=Test formats", "pi=Test formats",
                               "mag=Test formats"}));
  EXPECT_EQ(registeredExts(), QStringList({"zyp=Zy test picture", "pic=Test formats"}));
  // Lookup accepts a leading dot and upper case, though the entry is stored as "pic".
  ASSERT_TRUE(TPictureFormats::Instance().Find(".PIC"));
  EXPECT_TRUE(TPictureFormats::Instance().Find(".PIC")->cls.load);
}

TEST(SPIsTest, DestroyingTheListUnregistersItsFormats) {
  const QString dir = spitest::PluginFolder({"ina"});
  {
    // The inner scope ends the list's life before the table is checked again. Entries left behind
    // would refer to a list that is gone.
    TSPIs spis;
    spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
    EXPECT_EQ(registeredExts().size(), 4);
  }
  EXPECT_TRUE(registeredExts().isEmpty());
}

TEST(SPIsTest, PluginLackingAnExportIsSkippedWithAWarning) {
  const QString dir = spitest::PluginFolder({"ina", "noexp", "xn"});
  // Sorts between ina and noexp, so the search meets two faulty files in a row before it reaches
  // xn.
  QFile junk(dir + QStringLiteral("/junk.spi"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a shared object");
  junk.close();

  TSPIs spis;
  QStringList warnings;
  spis.OnWarning = [&](TSPIs *, const QString &message) { warnings << message; };
  spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
  ASSERT_EQ(spis.Count(), 2); // ina and xn: the search went on past both faulty files
  EXPECT_EQ(QFileInfo(spis.Items(1)->FileName()).fileName(), "xn.spi");
  // The file that is no plug-in at all is skipped silently.
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0], QStringLiteral("GetPictureは[%1]では使えないSusie Plugin APIです")
                             .arg(canonical(dir, "noexp.spi")));

  // Opened directly, the faults still raise.
  EXPECT_THROW(TSPI::Open<TInSPI>(dir + QStringLiteral("/noexp.spi")), ESPIInvalidAPI);
  EXPECT_EQ(TSPI::Load(dir + QStringLiteral("/junk.spi")), nullptr);
  EXPECT_EQ(TSPI::Load(dir + QStringLiteral("/missing.spi")), nullptr);
  try {
    TSPI::Open<TSPI>(dir + QStringLiteral("/missing.spi"));
    ADD_FAILURE();
  } catch (const ESPIFOpenErrorSPI &e) {
    // The message names the path as it was passed in, while the warning above has the canonical
    // one.
    EXPECT_EQ(QString::fromUtf8(e.what()),
              dir + QStringLiteral("/missing.spi:Susie Pluginがロードできませんでした"));
  }
}

TEST(SPIsTest, SearchHandlersMayRefuseAndTheirErrorsAreSwallowed) {
  const QString dir = spitest::PluginFolder({"ina", "inb", "xn"});
  TSPIs spis;
  QStringList asked;
  // Called with the name alone, before the file is loaded; a refused file never reaches OnSearch.
  spis.OnSearching = [&](TSPIs *, const QString &file, bool &accept) {
    asked << QFileInfo(file).fileName();
    accept = !file.endsWith("ina.spi");
  };
  // Called with the loaded plug-in. An exception here counts as a refusal: inb is left out and the
  // search goes on to xn.
  spis.OnSearch = [&](TSPIs *, TSPI *spi, bool &accept) {
    if (spi->FileName().endsWith("inb.spi"))
      throw std::runtime_error("handler failed");
    accept = true;
  };
  spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
  EXPECT_EQ(asked, QStringList({"ina.spi", "inb.spi", "xn.spi"}));
  ASSERT_EQ(spis.Count(), 1);
  EXPECT_TRUE(spis.Items(0)->FileName().endsWith("xn.spi"));

  // A registration handler that raises takes its plug-in out again.
  TSPIs::Instance()->OnPictureRegister = [](TSPIs *, TSPI *, const QString &, const QString &,
                                            TGraphicClass &) { throw std::runtime_error("no"); };
  EXPECT_THROW(spis.Add(TSPI::Load(dir + QStringLiteral("/ina.spi"))), std::runtime_error);
  EXPECT_EQ(spis.Count(), 1);
}

TEST(SPIsTest, FoldersInOrderNeverTheCurrentOneAndEachFileOnce) {
  const QString susie = spitest::PluginFolder({"ina"});
  // Becomes the current folder below. If the search looked there by itself, inb would turn up in
  // the list.
  const QString planted = spitest::PluginFolder({"inb"});
  const QString wine = QString::fromStdString(zytest::makeTempDir("wine"));
  ASSERT_TRUE(QDir().mkpath(wine + "/drive_c/windows/system32"));
  // The Windows folders are derived from this variable, which keeps the test away from a real Wine
  // setup.
  const envtest::ScopedEnv prefix("WINEPREFIX", QFile::encodeName(wine));
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(planted);

  TSPIs spis;
  // The order in the set does not matter: the folders come out as application, system, Windows,
  // with the Susie folder in front once it is set. The current folder is left out although its
  // option is on.
  spis.SearchOptions = {TSPISearchOption::spsWindowsDir, TSPISearchOption::spsCurrentDir,
                        TSPISearchOption::spsSystemDir, TSPISearchOption::spsAppDir,
                        TSPISearchOption::spsSusieDir};
  EXPECT_EQ(spis.SearchFolders(), QStringList() << QCoreApplication::applicationDirPath() + "/"
                                                << wine + "/drive_c/windows/system32/"
                                                << wine + "/drive_c/windows/");
  spis.SusieDir = susie;
  EXPECT_EQ(spis.SearchFolders().first(), susie + "/");

  spis.Loaded(); // AutoSearch: "*.spi" in every folder
  spis.Loaded(); // the same files again: nothing new
  // One plug-in after two searches. This also needs an application folder without loadable .spi
  // files, since that is searched too.
  ASSERT_EQ(spis.Count(), 1);
  EXPECT_TRUE(spis.Items(0)->FileName().endsWith("ina.spi"));

  // A mask with a folder searches that folder only, the current one too
  // when the caller names it.
  spis.SearchPlugins(QStringLiteral("./*.spi"));
  EXPECT_EQ(spis.Count(), 2);

  TSPIs *again = nullptr;
  try {
    // Throws while spis is alive, so again stays null and the delete below does nothing.
    again = new TSPIs;
    ADD_FAILURE();
  } catch (const ESPIDupCreateSPIs &e) {
    EXPECT_STREQ(e.what(), "TSPIs は複数生成できません");
  }
  delete again;

  // The current folder belongs to the whole process, so later tests would inherit it.
  QDir::setCurrent(oldCurrent);
}

TEST(SPIsTest, AutoSearchOffLoadsNothing) {
  TSPIs spis;
  // Holds a plug-in that would load, so the count of 0 comes from the switch and not from an empty
  // folder.
  spis.SusieDir = spitest::PluginFolder({"ina"});
  spis.AutoSearch = false;
  spis.Loaded();
  EXPECT_EQ(spis.Count(), 0);
}

TEST(SPIsTest, CandidatesListMatchingPluginsFirstLastLoadedFirst) {
  const QString dir = spitest::PluginFolder({"ina", "inb", "am"});
  TSPIs spis;
  spis.SearchPlugins(dir + QStringLiteral("/*.spi"));
  ASSERT_EQ(spis.Count(), 3);
  // Both list ".zyp": the later loaded comes first; the archive plug-in never.
  EXPECT_EQ(names(spis.InSPIsForExt(".zyp")), QStringList({"inb.spi", "ina.spi"}));
  // Neither the dot nor the case matters.
  EXPECT_EQ(names(spis.InSPIsForExt("ZYP")), QStringList({"inb.spi", "ina.spi"}));
  // Any pattern of a filter counts, not only its last.
  EXPECT_EQ(names(spis.InSPIsForExt(".pi")), QStringList({"ina.spi", "inb.spi"}));
  EXPECT_EQ(names(spis.InSPIsForExt(".pic")), QStringList({"ina.spi", "inb.spi"}));
  // No filter has this extension, yet both image plug-ins remain candidates, because a file's
  // content may be readable whatever its name.
  EXPECT_EQ(names(spis.InSPIsForExt(".xyz")), QStringList({"ina.spi", "inb.spi"}));
  EXPECT_EQ(names(spis.InSPIsForExt("")), QStringList({"ina.spi", "inb.spi"}));
}

} // namespace

// The help pages beside the built program: a page for every help context the
// dialogs ask for, each page readable by the help window, and every link
// leading to a page and an anchor that exist.

#include "DlgFixture.h"
#include "QVAddScrapFromClipboard.h"
#include "QVBookMarkForm.h"
#include "QVDBSetting.h"
#include "QVDropConfirm.h"
#include "QVEditTag.h"
#include "QVFindItem.h"
#include "QVFindText.h"
#include "QVOption.h"
#include "QVPageProp.h"
#include "QVSelectArcFile.h"
#include "QVSortItem.h"
#include "QVToolSet.h"
#include "lib/zy/ZyUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>

namespace {

const QString kProgramDir = QStringLiteral(ZY_PROGRAM_DIR);
const QString kHelpDir = kProgramDir + QStringLiteral("/help");
const QString kHelpFile = kProgramDir + QStringLiteral("/ZyPANDREL.CHM");

// A file that cannot be opened reads as an empty array, just like an empty file, so a missing copy
// shows up in the comparisons as differing bytes.
QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a page holds, read as XML (so an unclosed element or a stray "&" fails).
struct TPageText {
  QString Error;
  QString Title;
  QStringList Links; // every href and src, as written
  bool HasScript = false;
};

// Walks the page once, token by token, gathering links and the title on the way. Malformed markup
// ends the walk early, so Links and Title may then be incomplete and Error has to be looked at as
// well.
TPageText ReadPageXml(const QByteArray &bytes) {
  TPageText page;
  QXmlStreamReader xml(bytes);
  // atEnd() also turns true after a parse error, which is what ends the loop on a broken page.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    // Element names are compared in lower case, so SCRIPT counts as script; the two attribute
    // names below match only as written in lower case.
    const QString name = xml.name().toString().toLower();
    if (name == QLatin1String("script"))
      page.HasScript = true;
    for (const char *attr : {"href", "src"})
      if (xml.attributes().hasAttribute(QLatin1String(attr)))
        page.Links << xml.attributes().value(QLatin1String(attr)).toString();
    // readElementText() moves the reader on to the closing tag and raises an error if the title
    // holds a child element. The attributes must therefore be read before this point.
    if (name == QLatin1String("title"))
      page.Title = xml.readElementText().trimmed();
  }
  if (xml.hasError())
    page.Error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
  return page;
}

// The anchors the help window can scroll to in a page it shows.
QSet<QString> Anchors(const QTextDocument *doc) {
  // Anchor names sit in the character formats, so every fragment of every block is visited; a name
  // repeated over several fragments is kept once.
  QSet<QString> names;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      for (const QString &name : it.fragment().charFormat().anchorNames())
        names.insert(name);
  return names;
}

// gtest prints a std::string as readable text when a comparison fails.
std::string S(const QString &text) {
  return text.toStdString();
}

// Bare file names in name order, from the source folder itself; subfolders are not entered.
QStringList SourceFiles() {
  return QDir(QStringLiteral(ZY_HELP_SOURCE_DIR)).entryList(QDir::Files, QDir::Name);
}

class HelpContextTest : public DlgDmTest {
protected:
  // Presses the help key of a form as F1 would.
  void PressHelp(QWidget *form) {
    auto *key = form->findChild<QShortcut *>(QStringLiteral("HelpKey"));
    // The assertion leaves this helper only. The calling test goes on and still counts the press,
    // so its comparison of contexts with presses fails too.
    ASSERT_NE(key, nullptr) << form->metaObject()->className();
    emit key->activated();
  }
};

TEST_F(HelpContextTest, EveryDialogsHelpKeyFindsItsPageBesideTheProgram) {
  QWidget *main = link_->MainWindow();
  int presses = 0;
  // Counts the presses, so that the size check after the dialogs shows that each press recorded
  // one context.
  auto press = [&](QWidget *form) {
    PressHelp(form);
    ++presses;
  };
  {
    // The page dialog is the picker's parent, so it is declared first and destroyed last.
    TFormPageProperty page(main);
    press(&page);
    TFormSelectArcFile picker(&page);
    press(&picker);
  }
  {
    TFormDropConfirm form(main);
    press(&form);
  }
  {
    TFormFind form(main);
    press(&form);
  }
  {
    TFormFindText form(main);
    press(&form);
  }
  {
    TFormBookMark form(main);
    press(&form);
  }
  {
    TFormToolSetting form(main);
    press(&form);
  }
  {
    TFormSort form(main);
    press(&form);
  }
  {
    TFormAddScrapFromClipboard form(main);
    press(&form);
  }
  {
    TFormDBSetting form(main);
    press(&form);
  }
  {
    TFormEditTag form(main);
    press(&form);
  }
  {
    // The options dialog answers with the context of the sheet in front.
    TFormOption form(main);
    ASSERT_NE(form.PageControlOpt, nullptr);
    for (int i = 0; i < form.PageControlOpt->count(); ++i) {
      form.PageControlOpt->setCurrentIndex(i);
      press(&form);
    }
  }
  ASSERT_EQ(link_->HelpContexts.size(), presses);
  QList<int> contexts = link_->HelpContexts;
  // The presses on the options dialog record the contexts of its sheets, so the dialog's own
  // context is added here to have its page checked too.
  contexts << TFormOption::kHelpContext;
  for (int context : contexts) {
    const QString page = zy::HelpPagePath(kHelpFile, zy::HH_HELP_CONTEXT, std::uintptr_t(context));
    const QString name = QStringLiteral("%1.html").arg(context);
    EXPECT_EQ(S(page), S(kHelpDir + "/" + name)) << context;
    EXPECT_TRUE(SourceFiles().contains(name)) << context; // not a copy left over
  }
  EXPECT_EQ(S(zy::HelpPagePath(kHelpFile, zy::HH_DISPLAY_TOC, 0)), S(kHelpDir + "/index.html"));
  EXPECT_EQ(S(zy::HelpPagePath(kHelpFile, zy::HH_DISPLAY_INDEX, 0)),
            S(kHelpDir + "/keywords.html"));
}

TEST(HelpPagesTest, InstalledPagesAreCurrentWellFormedAndLinkOnlyToEachOther) {
  const QStringList files = SourceFiles();
  // The last check reads the links of this page, and without it every other page would be reported
  // as missing from the contents.
  ASSERT_TRUE(files.contains(QStringLiteral("index.html")));

  // Each page as the help window shows it, and its links as written.
  QHash<QString, QSet<QString>> anchors;
  QHash<QString, QStringList> links;
  QTextBrowser browser;
  for (const QString &name : files) {
    const QByteArray source = ReadAll(QStringLiteral(ZY_HELP_SOURCE_DIR "/") + name);
    EXPECT_EQ(ReadAll(kHelpDir + "/" + name), source)
        << S(name) << " is not copied beside the program";
    // Other files are only compared with their copies; they get no entry in anchors or links.
    if (!name.endsWith(QLatin1String(".html")))
      continue;
    const TPageText xml = ReadPageXml(source);
    EXPECT_EQ(S(xml.Error), "") << S(name);
    EXPECT_FALSE(xml.HasScript) << S(name);
    EXPECT_FALSE(xml.Title.isEmpty()) << S(name);
    // The browser loads the installed copy, while the XML check read the source; comparing the
    // titles shows that both readers see the same page.
    browser.setSource(QUrl::fromLocalFile(kHelpDir + "/" + name));
    EXPECT_EQ(S(browser.documentTitle()), S(xml.Title)) << S(name);
    EXPECT_FALSE(browser.toPlainText().trimmed().isEmpty()) << S(name);
    anchors.insert(name, Anchors(browser.document()));
    links.insert(name, xml.Links);
  }

  // A second pass, because a link may point to an anchor of a page that the first pass loads
  // later.
  for (auto page = links.cbegin(); page != links.cend(); ++page) {
    for (const QString &link : page.value()) {
      const QUrl url(link);
      const std::string where = S(page.key() + ": " + link);
      EXPECT_TRUE(url.scheme().isEmpty() && url.host().isEmpty()) << where << " leaves the help";
      // A link such as "#top" has an empty path and means the page it stands on.
      const QString target = url.path().isEmpty() ? page.key() : url.path();
      EXPECT_TRUE(files.contains(target)) << where;
      if (url.hasFragment() && target.endsWith(QLatin1String(".html"))) {
        EXPECT_TRUE(anchors.value(target).contains(url.fragment())) << where << " names no anchor";
      }
    }
  }

  // The contents lead to every page.
  QSet<QString> fromIndex;
  // path() drops the fragment, so an entry "5.html#a" counts as leading to 5.html.
  for (const QString &link : links.value(QStringLiteral("index.html")))
    fromIndex.insert(QUrl(link).path());
  for (const QString &name : links.keys()) {
    if (name != QLatin1String("index.html")) {
      EXPECT_TRUE(fromIndex.contains(name)) << S(name) << " is not in the contents";
    }
  }
}

} // namespace

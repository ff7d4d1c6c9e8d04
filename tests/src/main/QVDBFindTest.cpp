// Searches of books, pages and scraps: words, names, types, dates and
// contained text, and stopping a running search.

#include "DmFixture.h"

#include "lib/platform/SjisCodec.h"
#include "src/db/QVScheme.h"

#include <FbDateTime.h>
#include <FbQuery.h>
#include <FbTransaction.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <QTreeWidget>

#include <algorithm>

namespace {

using FindTest = DmFixture;

QStringList Captions(const QTreeWidget &list) {
  QStringList out;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    out << list.topLevelItem(i)->text(0);
  out.sort();
  return out;
}

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return TQVBaseDao::FromFbDateTime(fbdb::FbDateTime{y, mo, d, h, mi, s, 0});
}

QByteArray Sjis(const char *utf8) {
  zy::TSjisUserTable codes;
  return QByteArray::fromStdString(zy::Utf8ToSjis(utf8, codes));
}

TEST_F(FindTest, BooksByWords) {
  for (const char *name : {"red apple", "green apple", "red car", "blue"})
    AddBook(name);
  QTreeWidget list;
  TQVFindOptions o;
  EXPECT_EQ(dm_->bkFindBook("red;apple", o, &list), 1);
  EXPECT_EQ(Captions(list), QStringList({"red apple"}));
  EXPECT_EQ(list.topLevelItem(0)->data(0, kNodeInfoRole).value<TNodeInfo>(),
            NewNodeInfo(cNODE_BOOK, 1, -1, -1));
  o.FindBookOperator = 1;
  EXPECT_EQ(dm_->bkFindBook(" red ; apple ", o, &list), 3);
  EXPECT_EQ(dm_->bkFindBook(";", o, &list), 4) << "an empty word matches every name";
  o.FindOption = 2;
  EXPECT_EQ(dm_->bkFindBook("blue;red", o, &list), 1);
  EXPECT_EQ(dm_->bkFindBook("re'd", o, &list), -1) << "a quote is only a character";
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_EQ(dm_->bkFindBook("  ", o, &list), -1);
}

TEST_F(FindTest, PagesByNameOrKeywords) {
  const int b = AddBook("Book");
  AddPage(b, "alpha beta");
  AddPage(b, "other", "text with alpha and beta");
  AddPage(b, "alpha only", "beta only");
  AddPage(b, "none", "nothing");
  QTreeWidget list;
  TQVFindOptions o;
  EXPECT_EQ(dm_->pgFindPage("alpha;beta", o, &list), 2);
  EXPECT_EQ(Captions(list), QStringList({"alpha beta", "other"}));
  const QTreeWidgetItem *other = list.findItems("other", Qt::MatchExactly).value(0);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->text(1), "text with alpha and beta");
  EXPECT_EQ(other->text(2), "Book");
  EXPECT_EQ(other->data(0, kNodeInfoRole).value<TNodeInfo>(), NewNodeInfo(cNODE_PAGE, b, 2, -1));

  o.FindPageOperator = 1;
  EXPECT_EQ(dm_->pgFindPage("alpha;beta", o, &list), 3);
  o.TargetKeyword = false;
  EXPECT_EQ(dm_->pgFindPage("beta", o, &list), 1);
  o.TargetTitle = false;
  EXPECT_EQ(dm_->pgFindPage("beta", o, &list), 0);
  o.TargetKeyword = true;
  o.FindPageOption = 2;
  EXPECT_EQ(dm_->pgFindPage("nothing", o, &list), 1);
  EXPECT_EQ(dm_->pgFindPage("", o, &list), -1);
}

TEST_F(FindTest, ScrapsByNameTypeAndDate) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  AddScrap(b, p, "/d/Price$List.txt", cFTYPE_ID_TXT, {}, At(2010, 5, 31, 23, 59, 30));
  AddScrap(b, p, "/d/pricelist.txt", cFTYPE_ID_TXT, {}, At(2010, 6, 1));
  AddScrap(b, p, "/d/first.jpg", cFTYPE_ID_JPG, {}, At(2010, 5, 1));
  AddScrap(b, p, "/d/before.jpg", cFTYPE_ID_JPG, {}, At(2010, 4, 30, 23, 59, 59));
  QTreeWidget list;
  list.show();
  const QDate none;
  EXPECT_EQ(dm_->spFindScrap("e$l", "", 0, -1, none, none, &list), 1);
  EXPECT_EQ(Captions(list), QStringList({"/d/Price$List.txt"}));
  const QTreeWidgetItem *row = list.topLevelItem(0);
  EXPECT_EQ(row->text(1), "ﾃｷｽﾄ");
  EXPECT_EQ(row->text(2), "2010/05/31 23:59:30");
  EXPECT_EQ(row->text(4), "B");
  EXPECT_EQ(row->text(5), "P");
  EXPECT_EQ(row->data(0, kNodeInfoRole).value<TNodeInfo>(), NewNodeInfo(cNODE_SCRAP, b, p, 1));

  EXPECT_EQ(dm_->spFindScrap(" PRICE ", "", 0, -1, none, none, &list), 2);
  EXPECT_EQ(dm_->spFindScrap("", "", 0, cFTYPE_ID_JPG, none, none, &list), 2);
  // The whole last day counts, its final minute too.
  const QDate may1(2010, 5, 1), may31(2010, 5, 31);
  EXPECT_EQ(dm_->spFindScrap("", "", 0, -1, may1, may31, &list), 2);
  EXPECT_EQ(Captions(list), QStringList({"/d/Price$List.txt", "/d/first.jpg"}));
  EXPECT_EQ(dm_->spFindScrap("list", "", 0, cFTYPE_ID_TXT, may1, may31, &list), 1);
  EXPECT_EQ(dm_->spFindScrap("", "", 0, cFTYPE_ID_JPG, may1, may31, &list), 1);
  EXPECT_EQ(dm_->spFindScrap("", "", 0, -1, may1, none, &list), 4) << "one date: no limit";

  // A list whose window has closed takes no rows.
  list.hide();
  EXPECT_EQ(dm_->spFindScrap("", "", 0, -1, none, none, &list), 0);
}

// Pasted text as search words: a word as long as a name column holds finds
// the name, in ASCII, "$" (escaped twice as long) and characters of four
// UTF-8 bytes; a longer word finds no name but still a keyword, and none
// raises the engine's truncation error.
TEST_F(FindTest, WordsAsLongAsANameOrLonger) {
  const auto longText = [](const QString &unit, int n) {
    QString s;
    for (int i = 0; i < n; ++i)
      s += unit;
    return s;
  };
  for (const QString &unit : {QString("r"), QString("$"), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
    SCOPED_TRACE(unit.toStdString());
    Exec("DELETE FROM qv_scrap");
    Exec("DELETE FROM qv_page");
    Exec("DELETE FROM qv_book");
    const QString full = longText(unit, kNameColumnChars);
    const QString over = full + unit, huge = longText(unit, 5000);
    const int b = AddBook(full);
    AddScrap(b, AddPage(b, full, "keywords " + huge), full);
    QTreeWidget list;
    list.show();
    TQVFindOptions o;
    for (int option : {1, 2}) {
      o.FindOption = o.FindPageOption = option;
      EXPECT_EQ(dm_->bkFindBook(full, o, &list), 1);
      EXPECT_EQ(dm_->pgFindPage(full, o, &list), 1);
      EXPECT_EQ(dm_->bkFindBook(over, o, &list), -1);
      EXPECT_EQ(dm_->bkFindBook(over + ";" + full, o, &list), -1) << "all words must match";
    }
    o.FindPageOption = 1;
    o.TargetTitle = false;
    EXPECT_EQ(dm_->pgFindPage(huge, o, &list), 1) << "keywords are not a name column";
    o.TargetTitle = true;
    o.TargetKeyword = false;
    EXPECT_EQ(dm_->pgFindPage(over, o, &list), 0);
    const QDate none;
    EXPECT_EQ(dm_->spFindScrap(full, "", 0, -1, none, none, &list), 1);
    EXPECT_EQ(dm_->spFindScrap(over, "", 0, -1, none, none, &list), 0);
    EXPECT_EQ(dm_->spFindScrap(huge, "", 0, -1, none, none, &list), 0);
  }
}

// The rows of a contained-text search with folders left out: exactly the
// names below them go, however their neighbours' names begin (a blank or a
// character that sorts before "/", "0" right after it, capitals, wide
// characters), and the ranges between the folders hold in any order given.
TEST_F(FindTest, SkippedFoldersLeaveOutOnlyTheNamesBelowThem) {
  const int b = AddBook("B"), p = AddPage(b, "P");
  const QStringList kept{"/d/gone", "/d/gone.txt", "/d/gone-x/a.txt", "/d/gone0/a.txt", "/d/GONE/a",
                         "/d/gone /a.txt", "/d/a!x", "/d/a0", "/d/資料2/x", "/e/x.txt", "rel/x.txt",
                         // Below the blank that pads the range's end "/d/gone0".
                         QStringLiteral("/d/gone0\u0001.txt"), QStringLiteral("/d/a0 \u0002")};
  const QStringList left{"/d/gone/a.txt", "/d/gone/",     "/d/a b/x.txt",
                         "/d/a/x.txt",    "/d/a/y/z.txt", "/d/資料/x"};
  for (int i = 0; i < std::max(kept.size(), left.size()); ++i) {
    if (i < left.size())
      AddScrap(b, p, left[i]);
    if (i < kept.size())
      AddScrap(b, p, kept[i]);
  }
  Exec("INSERT INTO qv_scrap (book_id, page_id, scrap_id, file_type) VALUES (1, 1, 99, 1)");
  TQVFindStatement st = ScrapFindStatement("", true, -1, {}, {});
  SkipNameFolders(st, {"/d/gone", "/d/a/y", "/d/a", "/d/a b", "/d/資料"});
  fbdb::FbTransaction t(dm_->IBDatabase, fbdb::FbTransaction::Kind::Read);
  t.start();
  fbdb::FbQuery q(t);
  q.setSql(st.Sql);
  st.Bind(q);
  q.execute();
  QStringList rows;
  while (q.next())
    rows << (q.isNull(3) ? "NULL" : QString::fromStdString(q.getString(3)));
  t.commit();
  EXPECT_EQ(rows, kept + QStringList{"NULL"});
}

class TextFind : public FindTest {
protected:
  void SetUp() override {
    FindTest::SetUp();
    dir_ = TempDir("texts");
    b_ = AddBook("B");
    p_ = AddPage(b_, "P");
    WriteFile(dir_ + "/sjis.txt", Sjis("前の行\r\n日本語テキスト\r\n後\r\n"));
    WriteFile(dir_ + "/utf8.txt", "first\n日本語テキストを含む行\n");
    QByteArray many;
    for (int i = 0; i < 10; ++i)
      many += Sjis("日本語テキスト\r\n");
    WriteFile(dir_ + "/many.txt", many);
    WriteFile(dir_ + "/plain.txt", "nothing here\n");
    WriteFile(dir_ + "/picture.jpg", Sjis("日本語テキスト\r\n"));
    WriteFile(dir_ + "/page.htm", "<p>日本語テキスト</p>\n");
    WriteFile(dir_ + "/help.hlp", "binary help");
    WriteFile(dir_ + "/help.cnt", Sjis(":Title 日本語テキスト\r\n"));
    WriteArchive(dir_ + "/arc.zip", {{"in/member.txt", "日本語テキスト\n"}});
    AddScrap(b_, p_, dir_ + "/sjis.txt");
    AddScrap(b_, p_, dir_ + "/utf8.txt");
    AddScrap(b_, p_, dir_ + "/many.txt");
    AddScrap(b_, p_, dir_ + "/plain.txt");
    AddScrap(b_, p_, dir_ + "/picture.jpg", cFTYPE_ID_JPG);
    AddScrap(b_, p_, dir_ + "/page.htm", cFTYPE_ID_HTM);
    AddScrap(b_, p_, dir_ + "/help.hlp", cFTYPE_ID_HLP);
    AddScrap(b_, p_, "in/member.txt", cFTYPE_ID_TXT, dir_ + "/arc.zip");
    AddScrap(b_, p_, dir_ + "/gone.txt");
    QFile::link(dir_ + "/utf8.txt", dir_ + "/linked.txt");
    AddScrap(b_, p_, dir_ + "/linked.txt");
    list_.show();
  }

  int Find(const QString &text, int mode, const QString &name = {}) {
    return dm_->spFindScrap(name, text, mode, -1, {}, {}, &list_);
  }

  QString dir_;
  int b_ = 0, p_ = 0;
  QTreeWidget list_;
};

TEST_F(TextFind, ContainedTextInShiftJisAndUtf8Files) {
  EXPECT_EQ(Find("日本語テキスト", 0), 7);
  QStringList names = Captions(list_);
  for (QString &n : names)
    n = n.mid(n.lastIndexOf('/') + 1);
  names.sort();
  EXPECT_EQ(names, QStringList({"help.hlp", "linked.txt", "many.txt", "member.txt", "page.htm",
                                "sjis.txt", "utf8.txt"}))
      << "each scrap once; pictures are not read; help files through their contents file; "
         "a symlink through its target";
  EXPECT_EQ(Find("日本語テキスト", 1), 3) << "whole lines: sjis, many and the member";
  EXPECT_EQ(Find("テキスト.含む", 2), 2) << "utf8 and the link to it";
  EXPECT_EQ(Find("日本語", 0, "utf8"), 1);
  EXPECT_EQ(Find("not anywhere", 0), 0);
}

// The rows found show their book, page and time whichever page they are
// on; a scrap whose page or book is gone is never listed, file or not.
TEST_F(TextFind, FoundScrapsShowTheirPlaceAndOrphansAreNotListed) {
  const int b2 = AddBook("Second book"), p2 = AddPage(b2, "Its page");
  AddScrap(b2, p2, dir_ + "/utf8.txt", cFTYPE_ID_TXT, {}, At(2011, 2, 3, 4, 5, 6));
  AddScrap(b2, AddPage(b2, "Gone page"), dir_ + "/sjis.txt");
  AddScrap(AddBook("Gone book"), 1, dir_ + "/many.txt");
  Exec("DELETE FROM qv_page WHERE page_name = 'Gone page'");
  Exec("DELETE FROM qv_book WHERE book_name = 'Gone book'");
  EXPECT_EQ(Find("テキストを含む", 0), 3) << "utf8, the link to it, and its copy in b2";
  QStringList places;
  for (int i = 0; i < list_.topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = list_.topLevelItem(i);
    places << row->text(4) + "/" + row->text(5) + " " + row->text(2).left(10);
  }
  places.sort();
  EXPECT_EQ(places,
            QStringList({"B/P 2009/07/06", "B/P 2009/07/06", "Second book/Its page 2011/02/03"}));
  EXPECT_EQ(Find("日本語テキスト", 1), 3) << "the orphans' files hold the line too";
}

// A folder that is not on this machine is passed over as a whole; files
// beside it whose names begin like it are all read, and the list is the one
// a search without the file name index makes, in the same order.
TEST_F(TextFind, FilesBesideAMissingFolderAreFound) {
  const QString base = TempDir("beside");
  const QStringList beside{"/lost-x/a.txt", "/lost0/a.txt", "/LOST/a.txt", "/lost /a.txt"};
  for (int i = 0; i < beside.size(); ++i) {
    QDir().mkpath(QFileInfo(base + beside[i]).path());
    WriteFile(base + beside[i], "日本語テキスト\n");
    AddScrap(b_, p_, base + "/lost/page-" + QString::number(i) + "/a.txt");
    AddScrap(b_, p_, base + beside[i]);
  }
  // Other folders missing: a missing page folder beside files of its book,
  // and a whole machine's.
  AddScrap(b_, p_, base + "/lost-x/missing/a.txt");
  for (int i = 0; i < 20; ++i)
    AddScrap(b_, p_, "/home/nobody-here/資料/book-" + QString::number(i) + "/a.txt");
  const auto listed = [this] {
    QStringList names;
    for (int i = 0; i < list_.topLevelItemCount(); ++i)
      names << list_.topLevelItem(i)->text(0);
    return names;
  };
  EXPECT_EQ(Find("日本語テキスト", 0), 11);
  const QStringList found = listed();
  for (const QString &name : beside)
    EXPECT_TRUE(found.contains(base + name)) << name.toStdString();

  // Without the index (dropped on an attachment of its own: the search's
  // statements use it on this one).
  dm_->IBDatabase.detach();
  {
    fbdb::FbDatabase db;
    OpenDatabase(db, folder_ + "/QV.FDB");
    fbdb::FbTransaction t(db, fbdb::FbTransaction::Kind::Write);
    t.start();
    fbdb::FbQuery q(t);
    q.setSql("DROP INDEX idx_scrap_name");
    q.execute();
    t.commit();
  }
  dm_->IBDatabase.connect();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_SCRAP_NAME'"), 0);
  EXPECT_EQ(Find("日本語テキスト", 0), 11);
  EXPECT_EQ(listed(), found);
}

TEST_F(TextFind, CharactersCp932LacksFindOnlyTheirOwnFiles) {
  WriteFile(dir_ + "/resume.txt", "French résumé naïve\n");
  WriteFile(dir_ + "/korean.txt", "한국어 텍스트\n");
  WriteFile(dir_ + "/coffee.txt", "coffee ☕\n");
  for (const char *name : {"resume.txt", "korean.txt", "coffee.txt"})
    AddScrap(b_, p_, dir_ + "/" + name);
  // Fuzzy, exact (a whole line), regular expression.
  const std::pair<QString, int> cases[] = {{"☕", 0}, {"coffee ☕", 1}, {"e ☕$", 2}};
  for (const auto &[text, mode] : cases) {
    EXPECT_EQ(Find(text, mode), 1) << mode;
    ASSERT_EQ(list_.topLevelItemCount(), 1);
    EXPECT_TRUE(Captions(list_)[0].endsWith("/coffee.txt")) << mode;
  }
  EXPECT_EQ(Find("résumé", 0), 1);
  EXPECT_EQ(Find("[한☕]", 2), 2);
}

TEST_F(TextFind, ABadPatternRaisesWithTheListEmptied) {
  Find("日本語", 0);
  ASSERT_GT(list_.topLevelItemCount(), 0);
  EXPECT_ANY_THROW(Find("(unclosed", 2));
  EXPECT_EQ(list_.topLevelItemCount(), 0);
}

TEST_F(TextFind, StoppedFromTheMatchHandler) {
  // A stop asked for while a match is reported ends the search after that
  // scrap, which stays listed.
  auto report = dm_->Grep.OnMatch;
  dm_->Grep.OnMatch = [&](zy::search::TGrep &grep, const zy::search::RE_LineInfo_t &line) {
    dm_->Grep.Cancel = true;
    report(grep, line);
  };
  EXPECT_EQ(Find("日本語テキスト", 0), 1);
  dm_->Grep.OnMatch = report;

  // A stop that arrives with the first window events lists nothing more.
  QTimer::singleShot(0, &list_, [this] { inf_->FindStatus = 1; });
  EXPECT_EQ(dm_->spFindScrap("", "", 0, -1, {}, {}, &list_), 0);
  inf_->FindStatus = 0;
  EXPECT_EQ(dm_->spFindScrap("", "", 0, -1, {}, {}, &list_), 10);
}

TEST_F(TextFind, AStopDuringAFileScanRaisesAndKeepsTheRows) {
  QByteArray big;
  while (big.size() < 4 * 1024 * 1024)
    big += "a line that does not hold the words searched for\n";
  WriteFile(dir_ + "/big.txt", big);
  Exec("UPDATE qv_scrap SET file_name = '" + (dir_ + "/big.txt").toStdString() +
       "' WHERE scrap_id = 4");
  dm_->Grep.BlockSize = 4096;
  dm_->Grep.PumpInterval = std::chrono::milliseconds(0);
  // The stop button's click is one of the events run while big.txt is read.
  int pumps = 0;
  dm_->Grep.EventPump = [&] {
    if (dm_->FindInf.FileName.endsWith("big.txt") && ++pumps == 10) {
      inf_->FindStatus = 1;
      dm_->Grep.Cancel = true;
    }
  };
  EXPECT_THROW(Find("日本語テキスト", 0), zy::search::EGrepCancel);
  EXPECT_EQ(list_.topLevelItemCount(), 3) << "sjis, utf8 and many were listed before big.txt";
  inf_->FindStatus = 0;
}

// Rich-text scraps as word processors write them: a Japanese one in code
// page 932 with its bytes as \'hh (ASCII trail bytes as they are), a Western
// one with \uN and fallbacks, \ucN, hidden text and the tables and groups
// that hold no text shown.
class RichTextFind : public TextFind {
protected:
  void SetUp() override {
    TextFind::SetUp();
    WriteFile(dir_ + "/minutes.rtf",
              "{\\rtf1\\ansi\\ansicpg932\\deff0\\nouicompat\\deflang1033\\deflangfe1041"
              "{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82l\\'82r \\'96\\'be\\'92\\'a9;}"
              "{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}}\r\n"
              "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
              "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}\r\n"
              "{\\info{\\title Quarterly planning}{\\author Hanako}}\r\n"
              "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
              "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang1041 \\'8bc\\'8e\\'96\\'98^\\par\r\n"
              "\\'8e\\'9f\\'89\\'f1\\'82\\'cc\\'89\\'ef\\'8bc\\f1 Agen\r\nda\\f0\\par\r\n}\r\n");
    WriteFile(dir_ + "/dessert.rtf",
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New "
              "Roman;}{\\f1\\fnil\\fcharset129 Malgun Gothic;}}\n"
              "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang1036\\f0\\fs24 "
              "Cr\\'e8me br\\u251?l\\u233?e\\par\n"
              "\\f1 \\u-10916?\\u-21139?\\u-14924?\\f0  recipes\\par\n"
              "{\\uc2 Day \\u26085\\'93\\'fa}\\par\n"
              "\\v hidden words\\v0 end\\par\n}\n");
    AddScrap(b_, p_, dir_ + "/minutes.rtf", cFTYPE_ID_RTF);
    AddScrap(b_, p_, dir_ + "/dessert.rtf", cFTYPE_ID_RTF);
  }

  // The rich-text scraps found, by file name.
  QStringList FoundRtf(const QString &text, int mode) {
    Find(text, mode, ".rtf");
    QStringList names = Captions(list_);
    for (QString &n : names)
      n = n.mid(n.lastIndexOf('/') + 1);
    return names;
  }
};

TEST_F(RichTextFind, FoundByTheTextShownInEveryMode) {
  const QStringList minutes{"minutes.rtf"}, dessert{"dessert.rtf"};
  const struct {
    const char *text;
    int mode; // 0 fuzzy, 1 whole line, 2 regular expression
    QStringList found;
  } cases[] = {
      {"議事録", 0, minutes},        {"議事録", 1, minutes}, {"^次回.*Agenda$", 2, minutes},
      {"会議agenda", 0, minutes},    {"brûlée", 0, dessert}, {"Crème brûlée", 1, dessert},
      {"br.l.e$", 2, dessert},       {"한국어", 0, dessert}, {"한국어 recipes", 1, dessert},
      {"^[가-힣]+ rec", 2, dessert}, {"Day 日", 1, dessert}, {"end", 1, dessert},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FoundRtf(QString::fromUtf8(c.text), c.mode), c.found) << c.text << " " << c.mode;
}

TEST_F(RichTextFind, MarkupAndTextNotShownAreNeverFound) {
  for (const char *text : {"fonttbl", "rtf1", "ansicpg932", "Arial", "Times New Roman", "Malgun",
                           "colortbl", "Normal", "Quarterly planning", "Hanako", "Riched20",
                           "generator", "viewkind4", "u251", "8bc", "hidden words", "pard"})
    for (int mode : {0, 2})
      EXPECT_EQ(FoundRtf(QString::fromUtf8(text), mode), QStringList()) << text << " " << mode;
}

// Rich text is found as its viewer shows it: in the code page of its
// document or font, control symbols where they are written, and a picture
// between the words around it.
TEST_F(RichTextFind, FoundInItsCodePageWithSymbolsAndPicturesInPlace) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  const std::pair<const char *, QByteArray> files[] = {
      {"symbols.rtf",
       "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset128 "
       "Gothic;}}\\pard\\f0 Mr.\\~Smith paid 10\\~kg for hyphen\\-ation and e\\_mail\\par\r\n"
       "\\f1 \\'8e\\'52\\'93\\'63\\~\\'91\\'be\\'98\\'59\\par\r\n}"},
      // As WordPad writes Russian: a Cyrillic font in a Western document.
      {"russian.rtf", "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil"
                      "\\fcharset204 Calibri;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs22\\lang1049 "
                      "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\'ec\\'e8\\'f0\\par\r\n}"},
      {"greek.rtf", "{\\rtf1\\ansi\\ansicpg1253 \\'ca\\'e1\\'eb\\'e7\\'ec\\'dd\\'f1\\'e1\\par}"},
      {"chinese.rtf", "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3\\'ca\\'c0\\'bd\\'e7\\par}"},
      {"picture.rtf", "{\\rtf1 pre{\\pict\\pngblip " + png.toHex() + "}post\\par}"},
  };
  for (const auto &[name, bytes] : files) {
    WriteFile(dir_ + "/" + name, bytes);
    AddScrap(b_, p_, dir_ + "/" + name, cFTYPE_ID_RTF);
  }
  const QStringList symbols{"symbols.rtf"}, picture{"picture.rtf"}, none;
  const struct {
    const char *text;
    int mode;
    QStringList found;
  } cases[] = {
      {"Mr. Smith", 0, symbols},
      {"^Mr\\. Smith paid 10 kg for hyphenation and e.mail$", 2, symbols},
      {"Mr.Smith", 0, none},
      {"10kg", 0, none},
      {"山田 太郎", 0, symbols},
      {"山田太郎", 0, none},
      {"Привет мир", 1, {"russian.rtf"}},
      {"Καλημέρα", 0, {"greek.rtf"}},
      {"你好世界", 1, {"chinese.rtf"}},
      {"Ïðèâåò", 0, none},
      {"pre", 0, picture},
      {"^pre.post$", 2, picture},
      {"prepost", 0, none},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FoundRtf(QString::fromUtf8(c.text), c.mode), c.found) << c.text << " " << c.mode;
}

TEST_F(RichTextFind, ReportedLinesAreTheLinesShown) {
  std::vector<std::pair<int64_t, std::string>> lines;
  auto report = dm_->Grep.OnMatch;
  dm_->Grep.OnMatch = [&](zy::search::TGrep &grep, const zy::search::RE_LineInfo_t &line) {
    lines.emplace_back(line.LineNo, std::string(line.Line));
    report(grep, line);
  };
  EXPECT_EQ(FoundRtf("Agenda|rec", 2), QStringList({"dessert.rtf", "minutes.rtf"}));
  dm_->Grep.OnMatch = report;
  const std::vector<std::pair<int64_t, std::string>> expected{{2, "次回の会議Agenda"},
                                                              {2, "한국어 recipes"}};
  EXPECT_EQ(lines, expected);
}

} // namespace

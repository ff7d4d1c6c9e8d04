#include "LightStr.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>

#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>

namespace {

using zy::TLightStrings;

QStringList Items(const TLightStrings &l) {
  QStringList out;
  l.AssignTo(out);
  return out;
}

TEST(LightStrings, TextSplitsAndJoins) {
  struct Case {
    QString text;
    QStringList items;
    QString back; // GetText of the items
  };
  const Case cases[] = {
      {"a\r\nb\r\nc\r\n", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
      {"a\r\n\r\nc", {"a", "", "c"}, "a\r\n\r\nc\r\n"},
      {"a\nb\rc\n\rd", {"a", "b", "c", "", "d"}, "a\r\nb\r\nc\r\n\r\nd\r\n"},
      {"\r\n", {""}, "\r\n"},
      {"", {}, ""},
      {"表\t値", {"表\t値"}, "表\t値\r\n"},
  };
  for (const Case &c : cases) {
    TLightStrings l;
    l.SetText(c.text);
    EXPECT_EQ(Items(l), c.items) << c.text.toStdString();
    EXPECT_EQ(l.Capacity(), l.Count()); // trimmed after the load
    EXPECT_EQ(l.GetText(), c.back);
  }
}

// The byte splitter (memchr) that the large-text line store runs over
// Shift-JIS must cut exactly where the list's own rule cuts.
TEST(LightStrings, ByteSplitterCutsLikeTheList) {
  const char *texts[] = {"a\r\nb\r\nc\r\n",
                         "a\rb\rc",
                         "a\n\rb",
                         "\r\r\n\n",
                         "x\r",
                         "\n",
                         "no break",
                         "\x83\x5C\r\n\x95\\\n\r\r\n",
                         "",
                         "a\r\n\r\n\r\nb"};
  for (const char *t : texts) {
    const std::string bytes(t);
    QStringList bytesSplit;
    zy::LightSplitLines(bytes.data(), bytes.size(), [&](const char *p, std::size_t n) {
      bytesSplit << QString::fromLatin1(p, static_cast<qsizetype>(n));
    });
    TLightStrings l;
    l.SetText(QString::fromLatin1(t));
    EXPECT_EQ(bytesSplit, Items(l)) << QByteArray(t).toHex().constData();
  }
}

TEST(LightStrings, CommaText) {
  TLightStrings l;
  l.Assign({"a", "b c", "d"});
  EXPECT_EQ(l.GetCommaText(), "a,\"b c\",d");
  l.SetCommaText(l.GetCommaText());
  EXPECT_EQ(Items(l), QStringList({"a", "b c", "d"}));

  struct Case {
    QString text;
    QStringList items;
  };
  const Case cases[] = {
      {"x\"y", {"x", "y"}},        // a quote inside an item does not survive
      {"\"a,b\",c", {"a,b", "c"}}, // the separator after the closing quote is skipped
      {",a", {"", "a"}},           // an empty first item
      {"a,", {"a"}},               // nothing after the last comma
      {" a ,b", {" a ", "b"}},     // blanks kept
      {"\"open", {"open"}},        // unterminated quote runs to the end
      {"a\r\nb", {"a", "\nb"}},    // CR ends an item and is skipped
      {"\"a\"\"b\"", {"a", "b"}},  // no doubled-quote escape
  };
  for (const Case &c : cases) {
    l.SetCommaText(c.text);
    EXPECT_EQ(Items(l), c.items) << c.text.toStdString();
  }
  l.Assign({"a,b", "x\"y"});
  EXPECT_EQ(l.GetCommaText(), "\"a,b\",x\"y");
}

TEST(LightStrings, RangeFaultsRaiseTheListError) {
  TLightStrings l;
  l.Add("one");
  auto expectError = [](auto &&fn) {
    try {
      fn();
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range &e) {
      EXPECT_STREQ(e.what(), "インデックスがリストの範囲を超えています");
    }
  };
  expectError([&] { l.Get(-1); });
  expectError([&] { l.Get(l.Count()); });
  expectError([&] { l.SetCount(-1); });
  expectError([&] { l.SetCount(zy::kLightMaxCapacity + 1); });
  expectError([&] { l.SetCapacity(0); }); // below the count
  expectError([&] { l.SetCapacity(zy::kLightMaxCapacity + 1); });
  EXPECT_EQ(l.Get(0), "one");
}

TEST(LightStrings, ListOperations) {
  TLightStrings l;
  l.Clear(); // never held an item: nothing happens
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 0);

  EXPECT_EQ(l.Add("Word"), 0);
  EXPECT_EQ(l.Capacity(), 32); // grows in steps of 32
  EXPECT_EQ(l.Add("word"), 1);
  EXPECT_EQ(l.Add("Word"), 2); // duplicates allowed
  EXPECT_EQ(l.IndexOf("word"), 1);
  EXPECT_EQ(l.IndexOf("WORD"), -1);
  EXPECT_EQ(l.IndexOf("Word"), 0);

  l.SetCount(1);
  l.SetCount(3); // regrown slots are empty
  EXPECT_EQ(Items(l), QStringList({"Word", "", ""}));

  l.Assign({"x"});
  l.AddStrings({"y", "z"});
  EXPECT_EQ(l.Capacity(), 3);
  EXPECT_EQ(Items(l), QStringList({"x", "y", "z"}));

  QComboBox combo;
  combo.addItem("old");
  l.AssignTo(&combo);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(2), "z");
}

TEST(LightStrings, FilesAndStreams) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("light"));
  TLightStrings l;
  l.Assign({"履歴", "", "c:x"});
  const QString name = dir + "/h.txt";
  l.SaveToFile(name);
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("履歴\r\n\r\nc:x\r\n"));
  f.close();

  TLightStrings back;
  back.Add("stale");
  back.LoadFromFile(name);
  EXPECT_EQ(Items(back), Items(l));

  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  buf.write("skip");
  l.SaveToStream(buf);
  buf.seek(4); // loads from the position on
  back.LoadFromStream(buf);
  EXPECT_EQ(Items(back), Items(l));
  buf.seek(buf.size());
  back.LoadFromStream(buf); // nothing left: an empty list
  EXPECT_EQ(back.Count(), 0);

  EXPECT_THROW(back.LoadFromFile(dir + "/missing.txt"), std::system_error);
  EXPECT_THROW(l.SaveToFile(dir + "/no/such/folder/x.txt"), std::system_error);
}

} // namespace

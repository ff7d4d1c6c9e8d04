#include "BvStrings.h"
#include "BvDripDeviceFixture.h"
#include "BvFailingAllocFixture.h"
#include "support/Bounded.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <source_location>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace {

using zy::TBvStrings;

std::vector<std::string> Items(const TBvStrings &l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count(); ++i)
    out.emplace_back(l.Get(i));
  return out;
}

TBvStrings Make(std::initializer_list<const char *> lines) {
  TBvStrings l;
  for (const char *s : lines)
    l.Add(s);
  return l;
}

TEST(BvStrings, EditingKeepsTheIndexConsistent) {
  TBvStrings l = Make({"one", "", "three"});
  l.Put(1, "two!");
  l.Insert(0, "zero");
  l.Insert(l.Count(), "four"); // count appends
  l.Exchange(1, 4);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"zero", "four", "two!", "three", "one"}));
  l.Delete(0);
  l.Put(0, l.Get(3)); // a view into the store itself
  EXPECT_EQ(Items(l), (std::vector<std::string>{"one", "two!", "three", "one"}));
  EXPECT_EQ(l.GetText(), "one\r\ntwo!\r\nthree\r\none\r\n");
  l.SetCount(1);
  l.SetCount(2);
  EXPECT_EQ(Items(l), (std::vector<std::string>{"one", ""}));

  const auto expectIndexError = [](auto &&fn) {
    try {
      fn();
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range &e) {
      EXPECT_STREQ(e.what(), "インデックスがリストの範囲を超えています");
    }
  };
  expectIndexError([&] { l.Insert(l.Count() + 1, "x"); });
  expectIndexError([&] { l.Put(2, "x"); });
  expectIndexError([&] { l.Delete(-1); });
  expectIndexError([&] { l.Exchange(0, 2); });
  expectIndexError([&] { l.Get(2); });
}

static_assert(std::is_nothrow_move_constructible_v<TBvStrings>);
static_assert(std::is_nothrow_move_assignable_v<TBvStrings>);

// Moves cannot fail, as they take no memory; what they leave is an empty
// list that works as a new one, with codes of its own.
TEST(BvStrings, AMovedFromListIsANewOne) {
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"),
                sushi = QString::fromUtf8("\xF0\x9F\x8D\xA3");
  TBvStrings a = Make({"alpha"});
  const std::string smileBytes = a.FromQString(smile); // a code of a's own
  a.Add(smileBytes);
  TBvStrings b, c;
  b.Add("old");
  bvtest::failHere = true;
  TBvStrings moved(std::move(a));
  b = std::move(moved);
  c = std::move(b);
  bvtest::failHere = false;
  EXPECT_EQ(Items(c), (std::vector<std::string>{"alpha", smileBytes}));
  EXPECT_EQ(c.ToQString(c.Get(1)), smile);
  for (TBvStrings *left : {&a, &moved, &b}) {
    EXPECT_EQ(left->Count(), 0);
    EXPECT_EQ(left->GetText(), "");
    EXPECT_EQ(left->Codes()->Given(), 0u);
    EXPECT_NE(left->Codes(), c.Codes());
    left->Add("gamma");
    left->Add(left->FromQString(sushi));
    int line = 0, column = 0;
    EXPECT_EQ(left->FindText("mm", line, 0, column), 1);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(left->ToQString(left->Get(1)), sushi);
    EXPECT_EQ(c.ToQString(c.Get(1)), smile);
    left->Clear();
    EXPECT_EQ(left->Count(), 0);
    left->SetText("x\r\ny");
    EXPECT_EQ(Items(*left), (std::vector<std::string>{"x", "y"}));
  }
  TBvStrings d(std::move(c));
  d = std::move(d); // onto itself: kept
  EXPECT_EQ(d.Count(), 2);
}

TEST(BvStrings, TextAndCommaTextFollowTheLightListRules) {
  TBvStrings l;
  l.SetText("a\r\n\r\nb\nc\r");
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(l.Capacity(), 4);
  l.SetText("a\rb\r\rc\n\nd"); // CR alone, as older files have it
  EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b", "", "c", "", "d"}));
  l.SetCommaText("a,\"b c\",d");
  EXPECT_EQ(l.GetCommaText(), "a,\"b c\",d");
  EXPECT_EQ(l.IndexOf("b c"), 1);
}

TEST(BvStrings, FilesFollowThePlatformTextRule) {
  const std::string dir = zytest::makeTempDir("bvs");
  const std::string hyo = "\xE8\xA1\xA8", sjisHyo = "\x95\x5C"; // 「表」
  const std::string probe(64 * 1024 - 1, 'a');
  const std::string block(4 * 1024 * 1024 - 4, 'b'); // the next 「表」 spans 4 MiB
  std::string utf8Lines;
  for (int i = 0; i < 20; ++i)
    utf8Lines += hyo + "\r\n";
  const auto sjisLines = [&](const std::string &first) {
    std::vector<std::string> lines{first};
    lines.resize(21, sjisHyo);
    return lines;
  };
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"UTF-8", hyo + "\xE7\xA4\xBA\r\nabc\r\n", {sjisHyo + "\x8E\xA6", "abc"}},
      {"Shift-JIS", "\x95\x5C\x8E\xA6\r\nabc", {"\x95\x5C\x8E\xA6", "abc"}},
      {"ASCII", "plain\n", {"plain"}},
      {"byte-order mark dropped", "\xEF\xBB\xBF" + hyo, {sjisHyo}},
      // 「縺」 (E3 81) ends a short Shift-JIS file: a cut UTF-8 sequence at
      // the file's own end is no UTF-8.
      {"cut at the file's end", "abc\xE3\x81", {"abc\xE3\x81"}},
      {"cut by the probe", probe + hyo + "\r\n" + hyo, {probe + sjisHyo, sjisHyo}},
      // ASCII reads the same either way: the text tells from its first other byte.
      {"UTF-8 behind 70 kB of ASCII", probe + "aaaaaa\r\n" + hyo, {probe + "aaaaaa", sjisHyo}},
      {"a stray Latin-1 byte in UTF-8", "Bel\xF3n " + hyo + hyo + hyo + "\r\n" + utf8Lines,
       sjisLines(std::string("Bel") + zy::kSjisGeta + "n " + sjisHyo + sjisHyo + sjisHyo)},
      {"Shift-JIS behind 70 kB of ASCII",
       probe + "aaaaaa\r\n" + sjisHyo,
       {probe + "aaaaaa", sjisHyo}},
      {"across a conversion block", hyo + block + hyo, {sjisHyo + block + sjisHyo}},
  };
  int k = 0;
  for (const Case &c : cases) {
    const QString name = QString::fromStdString(dir) + QString("/f%1.txt").arg(k++);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes.data(), qint64(c.bytes.size()));
    f.close();
    TBvStrings l;
    l.LoadFromFile(name);
    EXPECT_EQ(Items(l), c.lines) << c.what;
    QBuffer buf;
    buf.setData(c.bytes.data(), qsizetype(c.bytes.size()));
    buf.open(QIODevice::ReadOnly);
    TBvStrings s;
    s.LoadFromStream(buf);
    EXPECT_EQ(Items(s), c.lines) << c.what;
  }
}

using bvtest::DripDevice;

// Lines and the characters behind the user-defined codes, as one list.
std::vector<std::string> Loaded(const TBvStrings &l) {
  std::vector<std::string> out = Items(l);
  for (unsigned n = 0; n < zy::kSjisUserCodes; ++n)
    if (const char32_t c = l.Codes()->CharOf(zy::SjisUserCode(n)))
      out.push_back(std::to_string(n) + "=" + std::to_string(c));
  return out;
}

// From 8 MiB on, a load ends by waking and joining the thread that makes
// its pages ahead: it runs with a bound.
void Bounded(const std::function<void()> &load,
             std::source_location where = std::source_location::current()) {
  zytest::RunWithin(load, "the load did not end: the thread making its pages was not joined",
                    zytest::kThreadBound, where);
}

TBvStrings LoadBytes(const std::string &bytes) {
  QBuffer buf;
  buf.setData(bytes.data(), qsizetype(bytes.size()));
  buf.open(QIODevice::ReadOnly);
  TBvStrings l;
  Bounded([&] { l.LoadFromStream(buf); });
  return l;
}

std::vector<std::string> LoadedAtOnce(const std::string &bytes) {
  return Loaded(LoadBytes(bytes));
}

TEST(BvStrings, TextReadInSmallPiecesIsTheTextReadAtOnce) {
  const std::string hyo = "\xE8\xA1\xA8", yoshi = "\xF0\xA0\xAE\xB7"; // 「表」, 「𠮷」 (four bytes)
  const std::string hangul = "\xED\x95\x9C\xEA\xB5\xAD", cafe = "caf\xC3\xA9";
  const std::string ascii(70 * 1024, 'a');
  std::string korean;
  while (korean.size() < 70 * 1024) // past the 64 KiB the encoding is told on
    korean += hangul + yoshi + " " + cafe + "\r\n";
  struct Case {
    const char *what;
    std::string bytes;
  };
  const Case cases[] = {
      {"line ends of every kind", "a\r\nb\rc\n\r\nd\r\r\n\n\re\r"},
      {"UTF-8 with characters CP932 lacks", "\xEF\xBB\xBF" + korean + hyo + "\r"},
      {"malformed bytes and a sequence cut by the end",
       hyo + "\x80" + yoshi + "\xE3\x81" + "x\r\n" + korean + "\xF0\xA0"},
      {"Shift-JIS", "\x95\x5C\x8E\xA6\r\nabc\r\n\x83\x5C\n"},
      {"UTF-8 behind 70 kB of ASCII", ascii + "\r\n" + korean},
      {"Shift-JIS behind 70 kB of ASCII", ascii + "\r" + "\n\x95\x5C\x8E\xA6"},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> whole = LoadedAtOnce(c.bytes);
    ASSERT_FALSE(whole.empty()) << c.what;
    for (const std::size_t chunk : {1, 2, 3, 5, 4093}) {
      DripDevice dev(c.bytes, chunk, true);
      TBvStrings l;
      l.LoadFromStream(dev);
      EXPECT_GE(dev.Reads(), static_cast<int>(c.bytes.size() / chunk)) << c.what;
      EXPECT_EQ(Loaded(l), whole) << c.what << ", " << chunk << " bytes a read";
    }
  }
  // The 4-byte character whole, not four 〓.
  std::string split = std::string("x") + yoshi + "y";
  DripDevice dev(split, 2, true);
  TBvStrings l;
  l.LoadFromStream(dev);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.ToQString(l.Get(0)), QString::fromStdString(split));
}

// Past 8 MiB, so that pages of the text are made ahead of the reading, also
// while the text outgrows the room made for the size told.
TEST(BvStrings, AFileThatIsNotTheSizeItToldIsReadAsItIs) {
  std::string utf8, sjis;
  while (utf8.size() < (9u << 20)) {
    utf8 += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc\n"; // 「日本語 abc」
    sjis += "\x93\xFA\x96\x7B\x8C\xEA abc\n";
  }
  for (const std::string *bytes : {&utf8, &sjis}) {
    const std::vector<std::string> whole = LoadedAtOnce(*bytes);
    ASSERT_EQ(whole.size(), utf8.size() / 14);
    EXPECT_EQ(whole[0], "\x93\xFA\x96\x7B\x8C\xEA abc");
    for (const qint64 told :
         {qint64(0), qint64(10), qint64(bytes->size() - 1), qint64(bytes->size() * 3)}) {
      DripDevice dev(*bytes, std::size_t(1) << 30, false, told);
      TBvStrings l;
      Bounded([&] { l.LoadFromStream(dev); });
      EXPECT_EQ(Loaded(l), whole) << "told " << told;
    }
    // Stopped after its first block: nothing is kept.
    DripDevice dev(*bytes, std::size_t(1) << 20, false, qint64(bytes->size()));
    zy::TBvLoadControl control;
    control.Stop();
    TBvStrings l;
    Bounded([&] { EXPECT_THROW(l.LoadFromStream(dev, control), zy::TBvLoadStopped); });
    EXPECT_EQ(l.Count(), 0);
  }
}

// The thread making the pages of a large text ahead of the reading waits
// once it is far enough ahead; a load that ends then, read whole or
// stopped, wakes and joins it.
TEST(BvStrings, ALoadEndsWhileItsPagesAheadWait) {
  std::string bytes;
  while (bytes.size() < (12u << 20))
    bytes += std::string(99, 'a') + "\n";
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "read whole");
    DripDevice dev(bytes, std::size_t(1) << 20, false);
    zy::TBvLoadControl control;
    // Before the last read the pages are made to the end of the block: a
    // moment lets the thread come to its wait.
    dev.beforeRead = [&](int reads) {
      if (reads != static_cast<int>(bytes.size() >> 20))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (stop)
        control.Stop();
    };
    TBvStrings l;
    Bounded([&] {
      if (stop)
        EXPECT_THROW(l.LoadFromStream(dev, control), zy::TBvLoadStopped);
      else
        l.LoadFromStream(dev, control);
    });
    EXPECT_EQ(l.Count(), stop ? 0 : int(bytes.size() / 100));
  }
}

TEST(BvStrings, MalformedBytesBeyondTheRoomLeftAreAllKept) {
  // The encoding is told on the first 64 KiB: well-formed there, then more
  // stray bytes than converting in place has room for (〓 takes two bytes).
  std::string bytes;
  while (bytes.size() < 66 * 1024)
    bytes += "\xE8\xA1\xA8"; // 「表」
  const std::size_t kanji = bytes.size() / 3;
  bytes += std::string(300 * 1024, '\x80') + "\xE8\xA1\xA8";
  for (const std::size_t chunk : {std::size_t(1) << 30, std::size_t(100 * 1024)}) {
    DripDevice dev(bytes, chunk, true);
    TBvStrings l;
    l.LoadFromStream(dev);
    ASSERT_EQ(l.Count(), 1);
    std::string want;
    for (std::size_t i = 0; i < kanji; ++i)
      want += "\x95\x5C";
    for (int i = 0; i < 300 * 1024; ++i)
      want += zy::kSjisGeta;
    want += "\x95\x5C";
    EXPECT_TRUE(l.Get(0) == want) << "a line of " << l.Get(0).size() << " bytes, not "
                                  << want.size();
  }
}

TEST(BvStrings, CharactersMetOnceTheCodesRunOutKeepTheirs) {
  // More distinct Hangul syllables than there are user-defined codes: those
  // met first keep their codes, later ones read as 〓.
  const auto syllable = [](unsigned n) { return QString(QChar(char16_t(0xAC00 + n))); };
  QString first, again = syllable(0) + syllable(1) + syllable(zy::kSjisUserCodes + 50);
  for (unsigned n = 0; n < zy::kSjisUserCodes + 100; ++n)
    first += syllable(n);
  const TBvStrings l = LoadBytes((first + "\n" + again + "\n").toStdString());
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.ToQString(l.Get(1)), syllable(0) + syllable(1) + QString::fromUtf8("\u3013"));
}

// A four-byte character with one, two or three of its bytes before the
// 4 MiB mark (a read block's end) is converted whole, by file and by stream,
// with progress or without. Kana before it leave room, so the block is
// converted where it was read.
TEST(BvStrings, AFourByteCharacterAcrossAConversionStep) {
  const std::string smile = "\xF0\x9F\x98\x80", kana = "\xE3\x81\x82"; // 😀, あ
  const std::size_t step = std::size_t(4) << 20;
  std::string kanaRun;
  while (kanaRun.size() < step / 2)
    kanaRun += kana;
  const std::string dir = zytest::makeTempDir("bvstep");
  for (std::size_t before = 1; before <= 3; ++before) {
    SCOPED_TRACE(std::to_string(before) + " bytes before the step's end");
    const std::string first = kanaRun + std::string(step - before - kanaRun.size(), 'a') + smile;
    const std::string bytes = first + "\r\nend " + smile;
    const QString name = QString::fromStdString(dir) + QString("/f%1.txt").arg(before);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
    f.close();
    TBvStrings byFile, byStream, withProgress;
    byFile.LoadFromFile(name);
    QBuffer buf;
    buf.setData(bytes.data(), qsizetype(bytes.size()));
    buf.open(QIODevice::ReadOnly);
    byStream.LoadFromStream(buf);
    buf.seek(0);
    zy::TBvLoadControl control;
    withProgress.LoadFromStream(buf, control);
    for (const TBvStrings *l : {&byFile, &byStream, &withProgress}) {
      ASSERT_EQ(l->Count(), 2);
      EXPECT_TRUE(l->ToQString(l->Get(0)) == QString::fromStdString(first));
      EXPECT_EQ(l->ToQString(l->Get(1)), QString::fromStdString("end " + smile));
    }
  }
}

// Each filling of an emptied list has the whole user-defined area for its
// characters, however it is filled; a table handed out before keeps its
// meaning.
TEST(BvStrings, AnEmptiedListTakesNewCodes) {
  const auto hangul = [](int from) {
    QStringList list;
    for (int i = 0; i < int(zy::kSjisUserCodes); ++i)
      list << QString(QChar(char16_t(0xAC00 + from + i)));
    return list;
  };
  const QStringList first = hangul(0), second = hangul(int(zy::kSjisUserCodes));
  const QByteArray secondText = second.join('\n').toUtf8();
  const QString name = QString::fromStdString(zytest::makeTempDir("bvcodes")) + "/second.txt";
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(secondText);
  f.close();
  const std::pair<const char *, std::function<void(TBvStrings &)>> refills[] = {
      {"Clear and AddStrings",
       [&](TBvStrings &l) {
         l.Clear();
         l.AddStrings(second);
       }},
      {"Assign", [&](TBvStrings &l) { l.Assign(second); }},
      {"LoadFromFile", [&](TBvStrings &l) { l.LoadFromFile(name); }},
      {"LoadFromStream",
       [&](TBvStrings &l) {
         QBuffer buf;
         buf.setData(secondText);
         buf.open(QIODevice::ReadOnly);
         l.LoadFromStream(buf);
       }},
  };
  for (const auto &[how, refill] : refills) {
    SCOPED_TRACE(how);
    TBvStrings l;
    l.Assign(first);
    const auto before = l.Codes();
    const std::string firstCode(l.Get(0));
    refill(l);
    QStringList shown;
    l.AssignTo(shown);
    EXPECT_EQ(shown, second);
    EXPECT_EQ(zy::BvToQString(firstCode, *before), first[0]);
  }
}

TEST(BvStrings, ALineLongerThanTheLimitIsHeldAsLinesCutBetweenCharacters) {
  const std::size_t limit = TBvStrings::kMaxLoadedLine;
  std::string kanjiLine = "a";
  while (kanjiLine.size() <= limit)
    kanjiLine += "\x8A\xBF"; // 漢: one pair straddles the limit
  const std::string asciiLine(2 * limit + 3, 'x');
  const TBvStrings s = LoadBytes(kanjiLine + "\r\n" + asciiLine + "\nend");
  ASSERT_EQ(s.Count(), 6);
  EXPECT_EQ(s.Get(0).size(), limit - 1); // the straddling pair goes on
  EXPECT_EQ(std::string(s.Get(0)) + std::string(s.Get(1)), kanjiLine); // nothing lost
  EXPECT_EQ(s.Get(2).size(), limit);
  EXPECT_EQ(s.Get(3).size(), limit);
  EXPECT_EQ(s.Get(4).size(), 3u);
  EXPECT_EQ(s.Get(5), "end");
}

TEST(BvStrings, OffsetsPastFourGiB) {
  // Offsets are kept in 32 bits with the steps of the high half listed apart.
  const std::int64_t G4 = std::int64_t(1) << 32;
  zy::TBvOffsets o;
  for (std::int64_t v : {std::int64_t(0), G4 - 10, G4 + 5, 2 * G4 + 1, 2 * G4 + 1})
    o.push_back(v);
  EXPECT_EQ(o[2], G4 + 5);
  EXPECT_EQ(o.back(), 2 * G4 + 1);
  o.Shift(1, 20); // G4 - 10 crosses the boundary
  EXPECT_EQ(o[1], G4 + 10);
  EXPECT_EQ(o[4], 2 * G4 + 21);
  o.Insert(1, 7);
  o.Erase(3);
  EXPECT_EQ(o[1], 7);
  EXPECT_EQ(o[2], G4 + 10);
  EXPECT_EQ(o[3], 2 * G4 + 21);
  o.resize(2);
  EXPECT_EQ(o.back(), 7);
  o.push_back(G4);
  EXPECT_EQ(o[2], G4);
}

TEST(BvStrings, FindTextTable) {
  // 「ゃ」 is 82 E1: its second byte is itself a lead-byte value.
  TBvStrings l = Make({"xyz", "", "ABC Abc abc", "\x82\xE1\x95\x5C", "last abc"});
  struct Case {
    const char *text;
    int line, option, column; // start
    int found, hitLine, hitColumn;
  };
  const Case cases[] = {
      {"abc", 0, 0, 1, 1, 2, 1}, // letter case ignored: ABC
      {"abc", 2, 0, 2, 1, 2, 5}, // further hit from the next column: Abc
      {"abc", 0, 2, 1, 1, 2, 9}, // case respected
      {"abc", 0, 3, 1, 1, 2, 9}, // the low bit has no effect
      {"abc", 0, 1, 1, 1, 2, 1},
      {"abc", 0, 0, 9, 1, 2, 1},      // start column beyond its line: the next lines from column 1
      {"abc", 4, 0, 7, 0, 4, 7},      // last line, nothing from the start column on
      {"ABC", 1, 2, 5, 1, 2, 1},      // the start column is the start line's only
      {"", 0, 0, 1, 0, 0, 1},         // an empty text is never found
      {"\x95\x5C", 3, 2, 2, 1, 3, 3}, // a column on a second byte resumes at the next character
      {"\xE1\x95", 3, 2, 1, 0, 3, 1}, // never inside a double-byte character
  };
  for (const Case &c : cases) {
    int line = c.line, column = c.column;
    const int found = l.FindText(c.text, line, c.option, column);
    EXPECT_EQ(found, c.found) << c.text << " from " << c.line << ":" << c.column;
    if (found) {
      EXPECT_EQ(line, c.hitLine) << c.text;
      EXPECT_EQ(column, c.hitColumn) << c.text;
    } else {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(column, c.column);
    }
  }
  int line = 0, column = 1;
  ASSERT_EQ(l.FindText("XYZ", line, 0, column), 1);
  EXPECT_EQ(line, 0); // a hit on the very first column of the start line
}

TEST(BvStrings, FindIsBytewise) {
  TBvStrings l = Make({"\x82\xE1\x95\x5C", "Hello"});
  int line = 0, column = 1;
  ASSERT_EQ(l.Find("\xE1\x95", line, column), 1); // may start on a second byte
  EXPECT_EQ(column, 2);
  line = 0, column = 1;
  ASSERT_EQ(l.Find("hELLO", line, column), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
  line = 1, column = 2;
  EXPECT_EQ(l.Find("hello", line, column), 0);
  EXPECT_EQ(line, 2); // not found: line count, column 1
  EXPECT_EQ(column, 1);
}

} // namespace

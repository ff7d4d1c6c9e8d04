/*
 * Checks how tag lines become counted items with styled labels, and how those labels respond to
 * selection, clicks, hover and a change of width. SetTagList and AddTag group spellings into
 * items, the counts are mapped to levels 1 to 5, and a level picks the label's font size and
 * colour. The tests read the result back through an item's Label(), so they depend on item
 * positions: SetTagList sorts its tags, while AddTag in these tests appends in call order.
 * Selection is held as an item index, which has to be checked again when the items shrink.
 */
#include "ZyTagCloud.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zy;

namespace {

QStringList Names(const TZyTagCloud &cloud) {
  QStringList names;
  for (int i = 0; i < cloud.TagItems()->Count(); ++i)
    names << cloud.TagItems()->Items(i)->Name();
  return names;
}

QColor TextColor(const QLabel *label) {
  return label->palette().color(QPalette::WindowText);
}

} // namespace

// A level is the position of a count's square root between the smallest and largest root, on a
// scale from 1 to 5. For 1, 4 and 9 the roots 1, 2 and 3 give 1, 3 and 5. Fractions go up, not to
// the nearest level: among 1 to 100, count 2 lies at about 1.18 and gets 2, 25 at 2.78 gets 3, and
// 50 at 3.70 gets 4. Equal counts leave no range to divide by and stay at level 1.
TEST(ZyTagCloud, LevelsFromSquareRoots) {
  struct Case {
    std::vector<int> counts;
    std::vector<int> levels;
  };
  const Case cases[] = {
      {{1, 4, 9}, {1, 3, 5}},
      {{1, 2}, {1, 5}},
      {{3, 3, 3}, {1, 1, 1}},
      {{7}, {1}},
      {{1, 100, 2, 25, 50}, {1, 5, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    TZyTagCloud cloud;
    cloud.BeginUpdate();
    for (size_t i = 0; i < c.counts.size(); ++i) {
      TZyTagItem *item = cloud.TagItems()->AddTag(QString("t%1").arg(i));
      // Count is written directly, so the levels are read only after EndUpdate has closed the
      // batch.
      item->Count = c.counts[i];
    }
    cloud.EndUpdate();
    for (size_t i = 0; i < c.counts.size(); ++i) {
      const TZyTagItem *item = cloud.TagItems()->Items(int(i));
      EXPECT_EQ(item->Level(), c.levels[i]) << "count " << c.counts[i];
      EXPECT_EQ(item->Label()->font().pointSize(),
                TZyTagCloud::kLevelFontSizes[size_t(c.levels[i] - 1)]);
      EXPECT_TRUE(item->Label()->font().bold());
    }
  }
}

TEST(ZyTagCloud, SetTagListGroupsSortsAndCounts) {
  TZyTagCloud cloud;
  cloud.TagItems()->SetTagList({"b", "a", "b", "c"});
  EXPECT_EQ(Names(cloud), QStringList({"a", "b", "c"}));
  EXPECT_EQ(cloud.TagItems()->Items(1)->Count, 2);
  EXPECT_EQ(cloud.TagItems()->Items(0)->Count, 1);

  // Spellings differing in ASCII case are one tag, named by the first line.
  cloud.TagItems()->SetTagList({"xml", "Zip", "XML", "xml"});
  ASSERT_EQ(cloud.TagItems()->Count(), 2);
  // The sort ignores ASCII case too: by character code "Zip" would come before "xml", since Z is
  // 0x5A and x is 0x78.
  EXPECT_EQ(cloud.TagItems()->Items(0)->Name(), "xml");
  EXPECT_EQ(cloud.TagItems()->Items(0)->Count, 3);

  // Full-width letters are not folded.
  cloud.TagItems()->SetTagList({"ＡＢ", "ａｂ"});
  EXPECT_EQ(cloud.TagItems()->Count(), 2);

  // An empty list keeps what is there.
  cloud.TagItems()->SetTagList({});
  EXPECT_EQ(cloud.TagItems()->Count(), 2);
}

TEST(ZyTagCloud, FindTagItemTrimsAndFoldsAsciiOnly) {
  TZyTagCloud cloud;
  TZyTagItems *items = cloud.TagItems();
  items->AddTag("Qt");
  items->AddTag("  日本  ");
  EXPECT_EQ(items->FindTagItem(" qT\t"), items->Items(0));
  EXPECT_EQ(items->FindTagItem("日本"), items->Items(1));
  EXPECT_EQ(items->FindTagItem(""), nullptr);
  EXPECT_EQ(items->FindTagItem("   "), nullptr);
  // Only the ends are trimmed; a blank inside the name still makes it a different tag.
  EXPECT_EQ(items->FindTagItem("q t"), nullptr);
  // The untrimmed name is kept; adding again counts.
  EXPECT_EQ(items->Items(1)->Name(), "  日本  ");
  EXPECT_EQ(items->AddTag("日本"), items->Items(1));
  EXPECT_EQ(items->Items(1)->Count, 2);
  // A renamed item is found under its new name only.
  items->Items(0)->SetName("Rust");
  EXPECT_EQ(items->FindTagItem("qt"), nullptr);
  EXPECT_EQ(items->FindTagItem("RUST"), items->Items(0));
}

TEST(ZyTagCloud, CaptionsAndColours) {
  TZyTagCloud cloud;
  cloud.TagItems()->SetTagList({"xml", "xml", "xml", "a&b"});
  // "a&b" sorts first, so "xml" is item 1. Counts 1 and 3 put the two words at levels 1 and 5, the
  // two ends of a colour scheme.
  const TZyTagItem *xml = cloud.TagItems()->Items(1);
  EXPECT_EQ(xml->Label()->text(), "xml(3)");
  EXPECT_EQ(xml->Label()->toolTip(), "xml(3)");
  EXPECT_EQ(cloud.TagItems()->Items(0)->Label()->text(), "a&b(1)");
  EXPECT_EQ(TextColor(xml->Label()), ColorToQColor(0x424242)); // scheme 0, level 5

  cloud.SetVisibleCount(false);
  xml = cloud.TagItems()->Items(1);
  EXPECT_EQ(xml->Label()->text(), "xml");

  cloud.SetTagColorIndex(7);
  EXPECT_EQ(TextColor(cloud.TagItems()->Items(1)->Label()), ColorToQColor(0x7108F3));
  EXPECT_EQ(TextColor(cloud.TagItems()->Items(0)->Label()), ColorToQColor(0x0ABAB7));
  // An index outside the schemes is ignored, not clamped, so 7 survives both attempts.
  for (int bad : {9, -1}) {
    cloud.SetTagColorIndex(bad);
    EXPECT_EQ(cloud.TagColorIndex(), 7);
  }
}

TEST(ZyTagCloud, SelectionBounds) {
  TZyTagCloud cloud;
  // With no items even index 0 is out of range and leaves the selection at -1.
  cloud.SetItemIndex(0);
  EXPECT_EQ(cloud.ItemIndex(), -1);
  cloud.TagItems()->SetTagList({"a", "b"});
  cloud.SetItemIndex(2);
  EXPECT_EQ(cloud.ItemIndex(), -1);
  cloud.SetItemIndex(1);
  EXPECT_EQ(cloud.GetSelectedItem(), cloud.TagItems()->Items(1));
  const QLabel *label = cloud.TagItems()->Items(1)->Label();
  EXPECT_EQ(TextColor(label), QColor(Qt::white));
  EXPECT_TRUE(label->autoFillBackground());
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::black));
  // Only -1 reads as "nothing selected". Another negative index is rejected like one that is too
  // large, and the selection on item 1 stays.
  cloud.SetItemIndex(-2);
  EXPECT_EQ(cloud.ItemIndex(), 1);
  cloud.ClearSelection();
  EXPECT_EQ(cloud.GetSelectedItem(), nullptr);
  EXPECT_FALSE(cloud.TagItems()->Items(1)->Label()->autoFillBackground());
  // A stored index beyond the items reads as -1 once they shrink.
  cloud.SetItemIndex(1);
  cloud.TagItems()->Delete(1);
  EXPECT_EQ(cloud.ItemIndex(), -1);
}

TEST(ZyTagCloud, ClickSelectsAndHoverTintsUnselectedWords) {
  TZyTagCloud cloud;
  cloud.resize(300, 200);
  cloud.show();
  cloud.TagItems()->SetTagList({"alpha", "beta", "beta"});
  QSignalSpy clicks(&cloud, &TZyTagCloud::OnTagItemClick);
  QLabel *beta = cloud.TagItems()->Items(1)->Label();
  QTest::mouseClick(beta, Qt::LeftButton);
  ASSERT_EQ(clicks.count(), 1);
  // The signal's second argument is the clicked item.
  EXPECT_EQ(clicks[0][1].value<TZyTagItem *>(), cloud.TagItems()->Items(1));
  EXPECT_EQ(cloud.ItemIndex(), 1);
  QTest::mouseClick(beta, Qt::RightButton);
  EXPECT_EQ(clicks.count(), 1);

  QLabel *alpha = cloud.TagItems()->Items(0)->Label();
  // Enter and leave are sent by hand, so the hover result does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(alpha, &enter);
  EXPECT_EQ(TextColor(alpha), QColor(Qt::black));
  QApplication::sendEvent(alpha, &leave);
  // "alpha" has the smaller count, hence level 1, which is entry 0 of scheme 0.
  EXPECT_EQ(TextColor(alpha), ColorToQColor(TZyTagCloud::kTagColors[0][0]));
  // The selected word keeps its look through hover.
  QApplication::sendEvent(beta, &enter);
  EXPECT_EQ(TextColor(beta), QColor(Qt::white));
  QApplication::sendEvent(beta, &leave);
  EXPECT_EQ(TextColor(beta), QColor(Qt::white));
  EXPECT_TRUE(beta->autoFillBackground());
}

TEST(ZyTagCloud, ClickHandlerMayRebuildTheWords) {
  TZyTagCloud cloud;
  cloud.resize(300, 200);
  cloud.show();
  cloud.TagItems()->SetTagList({"a", "b"});
  QObject::connect(&cloud, &TZyTagCloud::OnTagItemClick, [&] {
    // This runs while the clicked label is still handling its mouse event. Destroying the label on
    // the spot would return into a dead object, so its deletion has to wait until the event is
    // done.
    cloud.ClearSelection();
    cloud.TagItems()->Clear();
    cloud.TagItems()->SetTagList({"c", "d", "e"});
  });
  QPointer<QLabel> clicked = cloud.TagItems()->Items(0)->Label();
  QTest::mouseClick(clicked, Qt::LeftButton);
  EXPECT_EQ(cloud.TagItems()->Count(), 3);
  // Deferred deletions normally wait for the event loop, which this test does not enter, so they
  // are delivered explicitly before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(clicked.isNull());
}

TEST(ZyTagCloud, FlowWrapsWithTheWidth) {
  TZyTagCloud cloud;
  QStringList tags;
  // Two padded digits keep the sorted order equal to the numeric one: "tag09" comes before
  // "tag10".
  for (int i = 0; i < 40; ++i)
    tags << QString("tag%1").arg(i, 2, 10, QChar('0'));
  cloud.TagItems()->SetTagList(tags);
  const int wide = cloud.heightForWidth(4000);
  const int narrow = cloud.heightForWidth(200);
  EXPECT_GT(narrow, 3 * wide);
  cloud.resize(200, narrow);
  cloud.show();
  QApplication::processEvents();
  // Words keep item order: left to right, then down; none leaves the width.
  QRect previous;
  for (int i = 0; i < cloud.TagItems()->Count(); ++i) {
    const QRect r = cloud.TagItems()->Items(i)->Label()->geometry();
    // A margin of 5 pixels is kept at both sides of the 200 pixel width.
    EXPECT_LE(r.right(), 200 - 5);
    EXPECT_GE(r.left(), 5);
    if (i > 0) {
      // Words in one row share the same top, so a word either starts a lower row or begins right
      // of the previous one without overlapping it.
      EXPECT_TRUE(r.top() > previous.top() ||
                  (r.top() == previous.top() && r.left() > previous.right()));
    }
    previous = r;
  }
  EXPECT_LE(previous.bottom(), narrow);
  // The words are moved with painting held back; it is back on afterwards.
  cloud.resize(600, cloud.heightForWidth(600));
  QApplication::processEvents();
  EXPECT_LT(cloud.TagItems()->Items(39)->Label()->geometry().bottom(), narrow / 2);
  EXPECT_TRUE(cloud.updatesEnabled());
  EXPECT_TRUE(cloud.TagItems()->Items(0)->Label()->updatesEnabled());
}

// The item list works without a cloud. Levels are clamped to 1 to 5, so 9 becomes 5 and -3 becomes
// 1. Assign does not enforce unique names: afterwards both items are called "a".
TEST(ZyTagCloud, AssignCopiesNameLevelAndDataNotCount) {
  TZyTagItems items;
  TZyTagItem *a = items.AddTag("a");
  TZyTagItem *b = items.AddTag("b");
  a->SetLevel(9);
  EXPECT_EQ(a->Level(), 5);
  a->Data = 42;
  b->Count = 7;
  b->Assign(*a);
  EXPECT_EQ(b->Name(), "a");
  EXPECT_EQ(b->Level(), 5);
  EXPECT_EQ(b->Data, 42u);
  EXPECT_EQ(b->Count, 7);
  b->SetLevel(-3);
  EXPECT_EQ(b->Level(), 1);
}

#include "BigView.h"
#include "BvFakeMeasurerFixture.h"
#include "ThumbFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using zy::TBigView;

// What another program pastes: read in a process of its own while this one
// answers the X server's requests.
QString PastedElsewhere(QClipboard::Mode mode) {
  QProcess reader;
  reader.start(ZY_TEST_CLIP_READER, {mode == QClipboard::Selection ? QStringLiteral("selection")
                                                                   : QStringLiteral("clipboard")});
  EXPECT_TRUE(thumbtest::ProcessUntil([&] { return reader.state() == QProcess::NotRunning; }));
  return QString::fromUtf8(reader.readAllStandardOutput());
}

// Lines of 10 px per byte character (20 px for two bytes), 16 px high; a
// frameless view whose text starts 4 px in.
struct View {
  View() {
    v.SetBvStyle(0);
    v.SetMeasurer(std::make_shared<bvtest::FakeMeasurer>());
    v.AddStrings({"abc", "한국 ☕", "end"});
    v.resize(300, 120);
    v.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&v));
  }
  TBigView v;
};

TEST(BigViewGui, CopiedTextHasLinuxLineEnds) {
  ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "needs an X server";
  View w;
  w.v.SelectAll();
  w.v.CopyToClipboard();
  EXPECT_EQ(PastedElsewhere(QClipboard::Clipboard), "abc\n한국 ☕\nend");
}

TEST(BigViewGui, EverySelectionIsThePrimarySelection) {
  QClipboard *clipboard = QGuiApplication::clipboard();
  ASSERT_TRUE(clipboard->supportsSelection()) << "needs an X server";
  View w;
  QWidget *port = w.v.viewport();

  // By mouse: from the start of the first line to after 한 on the second.
  clipboard->setText("before", QClipboard::Selection);
  QTest::mousePress(port, Qt::LeftButton, {}, QPoint(5, 8));
  QTest::mouseMove(port, QPoint(25, 24));
  QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(25, 24));
  EXPECT_EQ(PastedElsewhere(QClipboard::Selection), "abc\n한");

  // By keys: Shift+End from the start of the last line.
  clipboard->setText("before", QClipboard::Selection);
  w.v.SetCaret(true);
  w.v.setFocus();
  QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(5, 40));
  QTest::keyClick(&w.v, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(PastedElsewhere(QClipboard::Selection), "end");

  clipboard->setText("before", QClipboard::Selection);
  w.v.SelectAll();
  EXPECT_EQ(PastedElsewhere(QClipboard::Selection), "abc\n한국 ☕\nend");

  // A selection whose text is gone offers nothing of another text.
  w.v.Clear();
  w.v.AddStrings({"other"});
  EXPECT_EQ(PastedElsewhere(QClipboard::Selection), "");
}

} // namespace

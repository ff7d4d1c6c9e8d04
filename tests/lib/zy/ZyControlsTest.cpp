/*
 * Checks what the controls add to their Qt bases: colours that follow the enabled state, the size
 * and filling of a drop-down list, row heights, a horizontal range that does not shrink, scrolling
 * by keys, and menu images with a companion list for the disabled look. Each test builds its own
 * control, drives it through setters, key clicks or bar actions and reads the result back from Qt.
 * Where geometry or scroll ranges matter, the control is shown first, and pending events are run
 * where the layout may lag behind.
 */
#include "MenuImgList.h"
#include "ZyComboBox.h"
#include "ZyEdit.h"
#include "ZyListBox.h"
#include "ZyScrollBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zy;

TEST(ZyEdit, DisabledColourOnlyWhenSet) {
  TZyEdit edit;
  // Taken before any colour is set, to compare with the palette at the end.
  const QColor window = ColorToQColor(clWindow, edit.palette());
  edit.setEnabled(false);
  edit.setEnabled(true);
  EXPECT_EQ(edit.Color(), clWindow);

  edit.SetColor(RgbColor(10, 20, 30));
  edit.setEnabled(false);
  EXPECT_EQ(edit.Color(), RgbColor(10, 20, 30)); // no disabled colour: kept

  edit.SetDisabledColor(clBtnFace);
  edit.setEnabled(true);
  // Once a disabled colour is set, enabling gives clWindow and not the RgbColor(10, 20, 30) set
  // earlier: the control's own colour does not come back.
  EXPECT_EQ(edit.Color(), clWindow);
  edit.setEnabled(false);
  EXPECT_EQ(edit.Color(), clBtnFace);
  EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Base),
            ColorToQColor(clBtnFace, edit.palette()));
  edit.setEnabled(true);
  EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), window);
}

TEST(ZyComboBox, DropDownWidthAndRowHeight) {
  TZyComboBox combo;
  // The width at creation is the default for the list. Setting 0 later returns to this value and
  // not to the 60 the combo has by then.
  const int created = combo.width();
  EXPECT_EQ(combo.DropDownWidth(), created);
  combo.resize(60, 24);
  combo.SetDropDownWidth(0);
  EXPECT_EQ(combo.DropDownWidth(), created);
  combo.SetDropDownWidth(250);
  combo.addItems({"一", "二"});
  EXPECT_GE(combo.ListItemHeight(), 15);
  combo.SetListItemHeight(40);
  EXPECT_EQ(combo.ListItemHeight(), 40);
  // A negative height is ignored, so the 40 stays.
  combo.SetListItemHeight(-1);
  EXPECT_EQ(combo.ListItemHeight(), 40);
  combo.show();
  combo.showPopup();
  EXPECT_GE(combo.view()->width(), 250);
  EXPECT_EQ(combo.view()->sizeHintForRow(0), 40);
  combo.hidePopup();
}

TEST(ZyComboBox, DropDownHandlerFillsTheListBeforeItShows) {
  TZyComboBox combo;
  combo.show();
  // Tells three outcomes apart: -1 if the handler did not run, -2 if the list was already visible,
  // otherwise the row count the handler found, here 0.
  int shownRows = -1;
  QObject::connect(&combo, &TZyComboBox::OnDropDown, [&] {
    shownRows = combo.view()->isVisible() ? -2 : combo.count();
    combo.clear();
    combo.addItems({"候補1", "候補2", "候補3"});
  });
  combo.showPopup();
  EXPECT_EQ(shownRows, 0);
  EXPECT_TRUE(combo.view()->isVisible());
  EXPECT_EQ(combo.view()->model()->rowCount(), 3);
  combo.hidePopup();
}

TEST(ZyListBox, RowsFitTheirFont) {
  TZyListBox list;
  list.addItem("日本語");
  // A row is as high as its font, but at least 15.
  EXPECT_EQ(list.sizeHintForRow(0), std::max(15, list.fontMetrics().height()));
  QFont big = list.font();
  big.setPixelSize(30);
  list.setFont(big);
  EXPECT_GE(list.sizeHintForRow(0), QFontMetrics(big).height());
}

TEST(ZyListBox, HorizontalRangeOnlyGrows) {
  TZyListBox list;
  list.resize(120, 100);
  list.show();
  EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
  list.addItem(QString(80, QChar('W')));
  const quint16 wide = list.MaxExtent();
  EXPECT_GT(wide, 400);
  const int range = list.horizontalScrollBar()->maximum();
  EXPECT_GT(range, 0);
  // takeItem hands the item over to the caller, who has to delete it.
  delete list.takeItem(0);
  list.addItem("short");
  // Lets a delayed layout run, which is where a plain list would shrink its range to the short
  // row.
  QApplication::processEvents();
  EXPECT_EQ(list.MaxExtent(), wide);
  EXPECT_EQ(list.horizontalScrollBar()->maximum(), range);
  list.clear();
  QApplication::processEvents();
  EXPECT_EQ(list.horizontalScrollBar()->maximum(), range);
}

TEST(ZyScrollBox, KeyTable) {
  TZyScrollBox box;
  auto *content = new QWidget;
  content->resize(900, 600);
  box.setWidget(content);
  box.resize(300, 200);
  box.show();
  QApplication::processEvents();
  QScrollBar *h = box.horizontalScrollBar();
  QScrollBar *v = box.verticalScrollBar();
  // Maximum plus page step is the length of the content, so this is a third of it: with 900
  // across, 300. Ctrl+Left from 100 would then reach -200 and stops at 0, hence the clamps in the
  // table.
  const int hThird = (h->maximum() + h->pageStep()) / 3;
  const int vThird = (v->maximum() + v->pageStep()) / 3;
  ASSERT_GT(h->maximum(), 0);
  ASSERT_GT(v->maximum(), 0);

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers shift;
    int h, v; // expected, starting from (100, 100)
  };
  // Shift blocks Home and End, with or without Ctrl, but makes no difference to the page and arrow
  // keys listed with it. Ctrl turns Home and End to the vertical bar, and turns an arrow's single
  // step into a third of the content.
  const Case cases[] = {
      {Qt::Key_End, Qt::NoModifier, h->maximum(), 100},
      {Qt::Key_End, Qt::ControlModifier, 100, v->maximum()},
      {Qt::Key_End, Qt::ShiftModifier, 100, 100},
      {Qt::Key_Home, Qt::NoModifier, 0, 100},
      {Qt::Key_Home, Qt::ControlModifier, 100, 0},
      {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 100, 100},
      {Qt::Key_PageUp, Qt::NoModifier, 100, std::max(0, 100 - vThird)},
      {Qt::Key_PageDown, Qt::ShiftModifier, 100, std::min(v->maximum(), 100 + vThird)},
      {Qt::Key_Left, Qt::ShiftModifier, 100 - h->singleStep(), 100},
      {Qt::Key_Left, Qt::ControlModifier, std::max(0, 100 - hThird), 100},
      {Qt::Key_Right, Qt::NoModifier, 100 + h->singleStep(), 100},
      {Qt::Key_Right, Qt::ControlModifier, std::min(h->maximum(), 100 + hThird), 100},
      {Qt::Key_Up, Qt::NoModifier, 100, 100 - v->singleStep()},
      {Qt::Key_Down, Qt::ControlModifier, 100, std::min(v->maximum(), 100 + vThird)},
  };
  for (const Case &c : cases) {
    // Both bars start again at 100 for each key, so no case depends on the one before and a move
    // of the wrong bar shows.
    h->setValue(100);
    v->setValue(100);
    QTest::keyClick(&box, c.key, c.shift);
    EXPECT_EQ(h->value(), c.h) << c.key << " " << c.shift.toInt();
    EXPECT_EQ(v->value(), c.v) << c.key << " " << c.shift.toInt();
  }

  QSignalSpy vScrolls(&box, &TZyScrollBox::OnVScroll);
  // Setting the value directly is not reported; the single signal counted below comes from the
  // triggered action. Its last argument is the position being moved to, one step from 0.
  v->setValue(0);
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  ASSERT_EQ(vScrolls.count(), 1);
  EXPECT_EQ(vScrolls[0][1].toInt(), int(QAbstractSlider::SliderSingleStepAdd));
  EXPECT_EQ(vScrolls[0][2].toInt(), v->singleStep());
}

namespace {

QPixmap Solid(const QColor &c) {
  QPixmap p(16, 16);
  p.fill(c);
  return p;
}

// The image starts transparent, so an index without a picture leaves the pixel transparent, as the
// test checks with index 5 in a list of one.
QColor DrawnPixel(const TMenuImgList &list, int index, bool enabled) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  list.Draw(painter, 0, 0, index, enabled);
  painter.end();
  return image.pixelColor(8, 8);
}

} // namespace

TEST(MenuImgList, DisabledImagesComeFromTheCompanion) {
  TMenuImgList list(16, 16);
  list.Add(Solid(Qt::red));
  // On the heap, so that it can be deleted while the list still refers to it.
  auto *companion = new TMenuImgList(16, 16);
  companion->Add(Solid(Qt::blue));

  EXPECT_EQ(DrawnPixel(list, 0, true), QColor(Qt::red));
  const QColor greyed = DrawnPixel(list, 0, false);
  EXPECT_NE(greyed, QColor(Qt::red)); // greyed by the style without a companion
  EXPECT_EQ(DrawnPixel(list, 5, true), QColor(Qt::transparent));

  QSignalSpy changes(&list, &TMenuImgList::OnChange);
  list.SetDisabledImages(companion);
  EXPECT_EQ(DrawnPixel(list, 0, false), QColor(Qt::blue));
  EXPECT_EQ(list.Icon(0).pixmap(16, 16, QIcon::Disabled).toImage().pixelColor(8, 8),
            QColor(Qt::blue));
  EXPECT_EQ(list.Icon(0).pixmap(16, 16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
  // Counted only now, since setting the companion may itself signal a change.
  const int before = changes.count();
  companion->Add(Solid(Qt::green)); // a change of the companion is one of this list
  EXPECT_EQ(changes.count(), before + 1);

  // The list must notice the deletion: its pointer becomes null and disabled drawing returns to
  // the greyed picture instead of reaching into a dead object.
  delete companion;
  EXPECT_EQ(list.DisabledImages(), nullptr);
  EXPECT_EQ(DrawnPixel(list, 0, false), greyed);
}

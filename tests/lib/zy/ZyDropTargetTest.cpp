/*
 * Checks dropping of files and text on three levels: the functions that read mime data and
 * modifier keys, the steps of TDropTarget called directly, and Qt drag events sent to the window.
 * A drag runs from enter over any number of moves to a drop or a leave, and the target holds the
 * data object only in between. At each step the keys propose an effect, which a handler may
 * change. The last test covers child widgets that hand drops on to their parent instead of taking
 * them.
 */
#include "ZyDropTarget.h"

#include "support/DragEvents.h"

#include <QApplication>
#include <QDropEvent>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zy;

namespace {

// The names hold a blank and non-ASCII letters, so the paths read back match only if the URLs are
// decoded. With text, the data carries the same URLs a second time, one a line.
std::unique_ptr<QMimeData> FileDrag(int files, bool withText = true) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  QStringList lines;
  for (int i = 0; i < files; ++i) {
    urls << QUrl::fromLocalFile(QString("/home/u/資料 %1.txt").arg(i));
    lines << urls.last().toString();
  }
  data->setUrls(urls);
  if (withText)
    data->setText(lines.join('\n')); // as file managers add
  return data;
}

std::unique_ptr<QMimeData> TextDrag(const QString &text) {
  auto data = std::make_unique<QMimeData>();
  data->setText(text);
  return data;
}

const QStringList kFormats{kDropFormatText, kDropFormatFiles};

} // namespace

TEST(ZyDropTarget, EffectFromModifierKeys) {
  struct Case {
    Qt::KeyboardModifiers keys;
    Qt::DropAction effect;
  };
  // Ctrl decides: without it the effect is a move, with it a copy, and Shift added to Ctrl makes a
  // link. Alt changes nothing.
  const Case cases[] = {
      {Qt::NoModifier, Qt::MoveAction},
      {Qt::ShiftModifier, Qt::MoveAction},
      {Qt::AltModifier, Qt::MoveAction},
      {Qt::ControlModifier, Qt::CopyAction},
      {Qt::ControlModifier | Qt::AltModifier, Qt::CopyAction},
      {Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DropEffectOf(c.keys), c.effect) << int(c.keys);
}

TEST(ZyDropTarget, FilesBeforeText) {
  const auto files = FileDrag(2);
  EXPECT_TRUE(DataOffers(files.get(), kDropFormatFiles));
  // The data does carry text, but local files hide it, so a drag of files is not also taken as
  // text.
  EXPECT_FALSE(DataOffers(files.get(), kDropFormatText));
  QString text = "kept";
  EXPECT_FALSE(GetDroppedText(files.get(), text));
  // A failed read leaves the caller's string untouched.
  EXPECT_EQ(text, "kept");

  // A web link is text, not a file.
  auto link = TextDrag("https://example.org/");
  link->setUrls({QUrl("https://example.org/")});
  EXPECT_FALSE(DataOffers(link.get(), kDropFormatFiles));
  EXPECT_TRUE(GetDroppedText(link.get(), text));
  EXPECT_EQ(text, "https://example.org/");
  EXPECT_TRUE(GetDroppedFileNames(link.get()).isEmpty());
}

TEST(ZyDropTarget, FileNamesInDragOrder) {
  const auto files = FileDrag(10, false);
  const QStringList names = GetDroppedFileNames(files.get());
  ASSERT_EQ(names.size(), 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(names[i], QString("/home/u/資料 %1.txt").arg(i));
  // Null data is accepted and gives an empty list.
  EXPECT_TRUE(GetDroppedFileNames(nullptr).isEmpty());
}

TEST(ZyDropTarget, StepsKeepTheDataOnlyDuringADrag) {
  QWidget window;
  TDropTarget target(&window, kFormats);
  EXPECT_TRUE(window.acceptDrops());
  int drops = 0;
  // Leaves the effect as proposed and only counts, so the results below come from the keys.
  target.OnDrop = [&](const QMimeData *, Qt::KeyboardModifiers, Qt::DropAction &, const QPoint &) {
    ++drops;
  };

  // Data offering none of the formats: no effect, no handler.
  QMimeData image;
  image.setImageData(QImage(2, 2, QImage::Format_RGB32));
  EXPECT_EQ(target.DragEnter(&image, Qt::NoModifier, {}), Qt::IgnoreAction);
  // The refused enter left no data behind, so a move has no effect either, whatever the keys.
  EXPECT_EQ(target.DragOver(Qt::ControlModifier, {}), Qt::IgnoreAction);
  EXPECT_EQ(target.Drop(&image, Qt::NoModifier, {}), Qt::IgnoreAction);
  EXPECT_EQ(drops, 0);

  const auto files = FileDrag(1);
  EXPECT_EQ(target.DragEnter(files.get(), Qt::ControlModifier, {}), Qt::CopyAction);
  EXPECT_EQ(target.DataObject(), files.get());
  // The effect is worked out anew from the keys at each step: Ctrl gave a copy at the enter,
  // Ctrl+Shift now gives a link.
  EXPECT_EQ(target.DragOver(Qt::ControlModifier | Qt::ShiftModifier, {}), Qt::LinkAction);
  target.DragLeave();
  EXPECT_EQ(target.DataObject(), nullptr);
  // After the leave no drag is open. The drop is refused and the handler not called, although the
  // data itself would fit.
  EXPECT_EQ(target.Drop(files.get(), Qt::NoModifier, {}), Qt::IgnoreAction);
  EXPECT_EQ(drops, 0);

  target.DragEnter(files.get(), Qt::NoModifier, {});
  EXPECT_EQ(target.Drop(files.get(), Qt::NoModifier, {}), Qt::MoveAction);
  EXPECT_EQ(drops, 1);
  // A drop ends the drag as a leave does, so the target keeps no pointer to data that may soon be
  // gone.
  EXPECT_EQ(target.DataObject(), nullptr);
}

TEST(ZyDropTarget, HandlersMayLowerTheEffectOverQtEvents) {
  QWidget window;
  TDropTarget target(&window, {kDropFormatFiles});
  bool refuse = false;
  QPoint seen;
  // The effect comes in by reference, holding what the keys proposed, and whatever the handler
  // leaves in it is the answer. The flag is captured by reference too, so the test can switch the
  // handler between two moves.
  target.OnDragOver = [&](const QMimeData *, Qt::KeyboardModifiers, Qt::DropAction &effect,
                          const QPoint &point) {
    seen = point;
    if (refuse)
      effect = Qt::IgnoreAction;
    else
      effect = Qt::CopyAction;
  };
  QStringList dropped;
  target.OnDrop = [&](const QMimeData *data, Qt::KeyboardModifiers, Qt::DropAction &,
                      const QPoint &) { dropped = GetDroppedFileNames(data); };
  // The events hold only a bare pointer to this data, so it has to outlive them and the drag.
  const auto files = FileDrag(3);
  const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

  QDragEnterEvent enter(QPoint(5, 6), all, files.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The move handler has no say at the enter: without keys the answer is a move, where that
  // handler would have made it a copy.
  EXPECT_EQ(enter.dropAction(), Qt::MoveAction);

  QDragMoveEvent move(QPoint(7, 8), all, files.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  EXPECT_EQ(seen, QPoint(7, 8));
  EXPECT_TRUE(move.isAccepted());
  // The keys still propose a move; the handler's copy is what reaches the event.
  EXPECT_EQ(move.dropAction(), Qt::CopyAction);

  refuse = true;
  QDragMoveEvent refused(QPoint(9, 9), all, files.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &refused);
  EXPECT_FALSE(refused.isAccepted());

  // An effect the source does not allow counts as none.
  refuse = false;
  // The handler answers with a copy while the source allows only a move.
  QDragMoveEvent copyOnly(QPoint(9, 9), Qt::MoveAction, files.get(), Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(&window, &copyOnly);
  EXPECT_FALSE(copyOnly.isAccepted());

  // The refused moves did not end the drag, so the drop still goes through. Its effect comes from
  // Ctrl, and the handler that refused or changed moves is not asked.
  QDropEvent drop(QPointF(9, 9), all, files.get(), Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  EXPECT_EQ(dropped.size(), 3);

  // Text alone is not a file drop: the enter is refused.
  const auto text = TextDrag("hello");
  QDragEnterEvent textEnter(QPoint(1, 1), all, text.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &textEnter);
  EXPECT_FALSE(textEnter.isAccepted());
}

TEST(ZyDropTarget, ViewersPassDropsOnAlsoFromWidgetsMadeInsideLater) {
  QWidget window;
  window.resize(200, 100);
  TDropTarget target(&window, kFormats);
  QStringList dropped;
  target.OnDrop = [&](const QMimeData *data, Qt::KeyboardModifiers, Qt::DropAction &,
                      const QPoint &) { dropped << data->text(); };
  auto *viewer = new QWidget(&window);
  viewer->setGeometry(0, 0, 200, 100);
  // Set while the viewer has no children yet, so the widgets made below must be picked up as they
  // are added.
  SetPassDropsToParent(viewer);
  EXPECT_TRUE(PassesDropsToParent(viewer));
  // Made after, one inside the other; an editable text takes
  // dropped text itself.
  auto *inner = new QWidget(viewer);
  inner->setGeometry(0, 0, 200, 100);
  auto *edit = new QTextEdit(inner);
  edit->setGeometry(0, 0, 200, 100);
  window.show();
  const auto text = TextDrag("hello");

  zytest::DragOutcome drag = zytest::DragAndDrop(&window, QPoint(100, 50), *text);
  // Proves that the pointer was over the text edit, so the drop got to the window by being passed
  // on and not by missing the edit.
  EXPECT_TRUE(edit->isAncestorOf(drag.under));
  EXPECT_TRUE(drag.entered);
  EXPECT_EQ(dropped, QStringList{"hello"});
  EXPECT_EQ(edit->toPlainText(), "");

  // With passing off, the edit takes the text itself and the window's list stays at one entry.
  SetPassDropsToParent(viewer, false);
  drag = zytest::DragAndDrop(&window, QPoint(100, 50), *text);
  EXPECT_TRUE(drag.entered);
  EXPECT_EQ(dropped.size(), 1);
  EXPECT_EQ(edit->toPlainText(), "hello");

  // Moved out of the viewer, a widget keeps its own handling.
  SetPassDropsToParent(viewer, true);
  // Emptied so that the "hello" expected at the end can only come from the next drop.
  edit->clear();
  auto *beside = new QWidget(&window);
  beside->setGeometry(0, 0, 200, 100);
  // Setting a new parent hides a widget, so it has to be shown again below. The parent itself was
  // made after the window was shown and needs showing as well.
  inner->setParent(beside);
  beside->show();
  inner->show();
  drag = zytest::DragAndDrop(&window, QPoint(100, 50), *text);
  EXPECT_TRUE(edit->isAncestorOf(drag.under));
  EXPECT_EQ(dropped.size(), 1);
  EXPECT_EQ(edit->toPlainText(), "hello");
}

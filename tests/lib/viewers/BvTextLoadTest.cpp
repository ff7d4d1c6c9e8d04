/*
 * Loads text files through a worker and checks the result against a view that loads the same file
 * itself. TBvTextLoad::Start gets the path and the layout parameters of a view, Finish() waits for
 * the load and takes its text, and TakeText() moves that text into a view. The other tests check
 * when a finished layout still fits changed parameters, and that stopped or unreadable loads yield
 * no text. Parameters must be read from a view after its wrapping is set, as the worker lays out
 * by them.
 */
#include "BvTextLoad.h"
#include "BigView.h"
#include "support/Bounded.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

using zy::TBigView;
using zy::TBvLayoutParams;
using zy::TBvTextLoad;

// Each call makes a directory of its own, so equal names do not collide. The file is closed when f
// goes out of scope, so the bytes are on hand for a reader once the path is returned.
QString WriteFile(const QString &name, const QByteArray &bytes) {
  const QString path = QString::fromStdString(zytest::makeTempDir("bvload")) + "/" + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// UTF-8 with Japanese (converted on reading), tabs, every kind of line end,
// empty lines and lines long enough to wrap.
QByteArray MixedText() {
  QByteArray out;
  for (int i = 0; i < 400; ++i) {
    out += QString::fromUtf8("%1 行目\tの日本語テキスト").arg(i).toUtf8();
    // The run of x grows with i, from 20 at i = 0 to 119 at i = 399, so wrapping meets lines of
    // many widths.
    if (i % 7 == 0)
      out += QByteArray(i % 150 + 20, 'x') + QString::fromUtf8("漢字").toUtf8();
    out += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    // After CRLF or LF this makes an empty line, as at i = 0 or 22. After a lone CR, as at i = 11,
    // it completes a CRLF instead and adds no line.
    if (i % 11 == 0)
      out += "\n";
  }
  return out;
}

// Handles pending events between looks at Done(), so anything posted to this thread meanwhile is
// delivered. The result is null when the load was stopped or failed.
std::unique_ptr<zy::TBvText> Finish(const std::shared_ptr<TBvTextLoad> &load) {
  zytest::WaitWithin(
      [&] {
        QCoreApplication::processEvents();
        return load->Done();
      },
      "the load did not end");
  return load->Take();
}

// Both views get the same size and scroll bars, since pixel wrapping and the scroll ranges depend
// on them; any later setting has to go through Both() to keep them comparable.
struct Views {
  Views() {
    for (TBigView *v : {&loaded, &direct}) {
      v->SetScrollBar(zy::ssBoth);
      v->resize(320, 200);
      v->show();
    }
  }
  void Both(const std::function<void(TBigView &)> &f) {
    f(loaded);
    f(direct);
  }
  TBigView loaded, direct;
};

TEST(BvTextLoad, ATextLaidOutByAWorkerEqualsOneLoadedByTheView) {
  const QString file = WriteFile("mixed.txt", MixedText());
  const struct {
    const char *what;
    bool wordWrap;
    int wrapByte;
    bool fontChangedMeanwhile;
  } cases[] = {
      {"unwrapped", false, 0, false},
      {"wrapped by bytes", true, 10, false},
      {"wrapped by pixels", true, 0, false},
      {"font changed while loading", true, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Views w;
    w.Both([&](TBigView &v) {
      v.SetWordWrap(c.wordWrap);
      v.SetWrapByte(c.wrapByte);
    });
    std::shared_ptr<TBvTextLoad> load = TBvTextLoad::Start(file, w.loaded.LayoutParams());
    // The font changes after Start() was given the parameters, so the layout arrives made for the
    // old font. SameLayout() then has to be false, and the view must still end up equal to the one
    // loading directly.
    if (c.fontChangedMeanwhile)
      w.Both([](TBigView &v) {
        QFont f = v.font();
        f.setPointSize(f.pointSize() + 5);
        v.setFont(f);
      });
    std::unique_ptr<zy::TBvText> text = Finish(load);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->LaidOut());
    EXPECT_EQ(text->Params().SameLayout(w.loaded.LayoutParams()), !c.fontChangedMeanwhile);
    w.loaded.TakeText(*text);
    w.direct.LoadFromFile(file);
    EXPECT_EQ(text->Lines().Count(), 0) << "the text's lines moved into the view";

    ASSERT_GT(w.direct.LineCount(), 400);
    EXPECT_EQ(w.loaded.Lines().GetText(), w.direct.Lines().GetText());
    ASSERT_EQ(w.loaded.ViewLineCount(), w.direct.ViewLineCount());
    // Without this, equal counts could also come from two views that both failed to wrap.
    if (c.wordWrap) {
      EXPECT_GT(w.direct.ViewLineCount(), w.direct.LineCount());
    }
    for (int v = 0; v < w.direct.ViewLineCount(); ++v) {
      const zy::TBvViewLine a = w.loaded.ViewLine(v), b = w.direct.ViewLine(v);
      ASSERT_TRUE(a.source == b.source && a.start == b.start && a.length == b.length &&
                  a.piece == b.piece && a.last == b.last)
          << "view line " << v;
    }
    EXPECT_EQ(w.loaded.MaxChar(), w.direct.MaxChar());
    EXPECT_EQ(w.loaded.HorizontalColumns(), w.direct.HorizontalColumns());
    EXPECT_EQ(w.loaded.verticalScrollBar()->maximum(), w.direct.verticalScrollBar()->maximum());
    EXPECT_EQ(w.loaded.horizontalScrollBar()->maximum(), w.direct.horizontalScrollBar()->maximum());
    EXPECT_EQ(w.loaded.Bitmap(), w.direct.Bitmap());
  }
}

TEST(BvTextLoad, ALayoutServesOnlyAViewThatLaysOutTheSameWay) {
  TBvLayoutParams made;
  made.byFont = true;
  made.wrap.tabWidth = 64;
  made.wrap.clientWidth = 300;
  made.wrap.charWidth = 8;
  QFont larger = made.font;
  larger.setPointSize(made.font.pointSize() + 3);
  const struct {
    const char *what;
    std::function<void(TBvLayoutParams &)> change;
    bool unwrapped, byBytes, byPixels; // whether it still serves
  } cases[] = {
      {"nothing changed", [](TBvLayoutParams &) {}, true, true, true},
      {"window wider", [](TBvLayoutParams &s) { s.wrap.clientWidth += 40; }, true, true, false},
      {"other font", [&](TBvLayoutParams &s) { s.font = larger; }, false, false, false},
      {"other tab stop", [](TBvLayoutParams &s) { s.wrap.tabWidth = 32; }, false, false, false},
      {"measured by a test", [](TBvLayoutParams &s) { s.byFont = false; }, false, false, false},
      {"wrapping switched", [](TBvLayoutParams &s) { s.wrap.wordWrap = !s.wrap.wordWrap; }, false,
       false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Mode 0 does not wrap, mode 1 wraps at 20 bytes and mode 2, with wrapByte 0, at the client
    // width. Widening the window from 300 to 340 therefore matters in mode 2 alone.
    for (int mode = 0; mode < 3; ++mode) {
      TBvLayoutParams params = made;
      params.wrap.wordWrap = mode > 0;
      params.wrap.wrapByte = mode == 1 ? 20 : 0;
      TBvLayoutParams now = params;
      c.change(now);
      const bool serves[] = {c.unwrapped, c.byBytes, c.byPixels};
      EXPECT_EQ(params.SameLayout(now), serves[mode]) << "mode " << mode;
    }
  }
}

TEST(BvTextLoad, AStoppedOrUnreadableLoadGivesNoText) {
  // One byte is replaced, so the size stays 9 MiB: a line of 100 bytes, the line end and a line of
  // 9,437,083. The size also leaves the worker busy long enough for Stop() to reach it.
  const QString file = WriteFile("big.txt", QByteArray(9 << 20, 'a').replace(100, 1, "\n"));

  // The first look at a stopped control ends the load and leaves nothing.
  zy::TBvLoadControl control;
  control.Stop();
  zy::TBvText text;
  EXPECT_THROW(text.Load(file, control), zy::TBvLoadStopped);
  EXPECT_EQ(text.Lines().Count(), 0);
  EXPECT_FALSE(text.LaidOut());

  std::shared_ptr<TBvTextLoad> load = TBvTextLoad::Start(file, {});
  load->Stop();
  EXPECT_EQ(Finish(load), nullptr);
  EXPECT_FALSE(load->Succeeded());

  // A pipe no program writes to would keep a worker waiting where no stop
  // reaches it.
  const QString dir = QString::fromStdString(zytest::makeTempDir("bvdir"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
  for (const QString &bad : {dir + "/missing.txt", dir, dir + "/pipe"}) {
    SCOPED_TRACE(bad.toStdString());
    load = TBvTextLoad::Start(bad, {});
    EXPECT_EQ(Finish(load), nullptr);
  }

  // Unstopped, the same file is read whole.
  load = TBvTextLoad::Start(file, {});
  std::unique_ptr<zy::TBvText> whole = Finish(load);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Lines().Count(), 2);
  // The line end is not counted: 100 + 9,437,083 is one less than the file's size.
  EXPECT_EQ(whole->Lines().TextBytes(), std::size_t(9 << 20) - 1);
  EXPECT_FALSE(whole->LaidOut()) << "no font to lay it out with";
}

} // namespace

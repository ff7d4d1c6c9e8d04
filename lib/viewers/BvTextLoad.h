#pragma once

// Texts for the large-text viewer read apart from it: a file is read,
// converted, cut into lines and laid out on a worker thread, and the viewer
// takes the finished text over in one step (TBigView::TakeText). Nothing of
// the viewer is touched off the window's thread.

#include "BvLayout.h"
#include "BvStrings.h"

#include <QFont>
#include <QString>

#include <memory>

namespace zy {

// What the layout of a text depends on, taken from a viewer.
struct TBvLayoutParams {
  QFont font;
  // False when the viewer measures otherwise than by its font (a measurer
  // set by a test): then only the viewer lays the text out.
  bool byFont = false;
  TBvWrapParams wrap;

  // Whether view lines and widths made for these parameters serve a viewer whose
  // parameters are now `now`.
  bool SameLayout(const TBvLayoutParams &now) const;
};

// A text with its view lines and widths, made for one set of layout parameters. Owned by
// one thread at a time.
class TBvText {
public:
  explicit TBvText(TBvLayoutParams params = {}) : params_(std::move(params)) {}
  TBvText(const TBvText &) = delete;
  TBvText &operator=(const TBvText &) = delete;

  // Reads the file and lays it out for its layout parameters (when it measures by font).
  // TBvLoadStopped once control says stop; std::system_error when the file
  // cannot be read.
  void Load(const QString &fileName, TBvLoadControl &control);

  TBvStrings &Lines() { return lines_; }
  TBvViewLines &View() { return view_; }
  const TBvLayoutParams &Params() const { return params_; }
  bool LaidOut() const { return laidOut_; }
  const TBvExtent &Extent() const { return extent_; }

private:
  TBvLayoutParams params_;
  TBvStrings lines_;
  TBvViewLines view_{lines_};
  bool laidOut_ = false;
  TBvExtent extent_;
};

// One text being read on a worker thread. The window looks at Done and
// Progress; Stop makes the worker give up at its next look at the flag,
// dropping what it read. The load stops too when its handle goes.
class TBvTextLoad {
public:
  static std::shared_ptr<TBvTextLoad> Start(const QString &fileName, TBvLayoutParams params);
  // Stops every load and waits for the workers (at exit, and for tests).
  static void StopAll();

  ~TBvTextLoad();
  TBvTextLoad(const TBvTextLoad &) = delete;
  TBvTextLoad &operator=(const TBvTextLoad &) = delete;

  bool Done() const;
  // Per mille, -1 while unknown.
  int Progress() const;
  void Stop();
  // After Done: whether the text was read (and not yet taken).
  bool Succeeded() const;
  // After Done: the text, once; null when it could not be read or was stopped.
  std::unique_ptr<TBvText> Take();

  struct TState;

private:
  explicit TBvTextLoad(std::shared_ptr<TState> state) : state_(std::move(state)) {}
  std::shared_ptr<TState> state_;
};

// Empties lines; a large store is given back on a worker thread, since
// returning a few hundred megabytes to the system takes tens of
// milliseconds.
void BvReleaseLines(TBvStrings &lines);

} // namespace zy

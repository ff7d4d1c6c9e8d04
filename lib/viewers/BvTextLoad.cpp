#include "BvTextLoad.h"

#include "lib/platform/UniqueFd.h"

#include <QFile>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

bool TBvLayoutParams::SameLayout(const TBvLayoutParams &now) const {
  if (!byFont || !now.byFont || font != now.font)
    return false;
  const TBvWrapParams &a = wrap, &b = now.wrap;
  if (a.wordWrap != b.wordWrap || a.tabWidth != b.tabWidth || a.wrapByte != b.wrapByte)
    return false;
  // Only pixel wrapping depends on the window's width.
  return !a.wordWrap || a.wrapByte > 0 ||
         (a.clientWidth == b.clientWidth && a.charWidth == b.charWidth);
}

void TBvText::Load(const QString &fileName, TBvLoadControl &control) {
  laidOut_ = false;
  // Only a regular file, opened without waiting: opening or reading a pipe
  // or a device may wait where no stop reaches, and the program's exit
  // waits for its workers.
  const UniqueFd fd(
      ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0)
    throw std::system_error(errno, std::generic_category(), fileName.toStdString());
  struct stat st {};
  QFile file;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            "not a regular file: " + fileName.toStdString());
  lines_.LoadFromStream(file, control);
  if (!params_.byFont)
    return;
  // A measurer of this thread's own: the font's metrics are the viewer's.
  TBvFontMeasurer measurer(params_.font);
  measurer.SetCodes(lines_.Codes());
  view_.Rebuild(0, params_.wrap, measurer, &control);
  extent_ = BvMeasureViewLines(view_, 0, BvMeasuresWidths(params_.wrap) ? &measurer : nullptr,
                               params_.wrap.tabWidth, &control);
  laidOut_ = true;
}

struct TBvTextLoad::TState {
  QString fileName;
  TBvLayoutParams params;
  TBvLoadControl control;
  std::unique_ptr<TBvText> text;
  std::atomic<bool> done{false};
};

namespace {

QThreadPool &Pool() {
  static QThreadPool pool;
  return pool;
}

// Stores from this size on are freed by a worker.
constexpr std::size_t kReleaseAsideBytes = std::size_t(1) << 20;

std::mutex registryMutex;
std::vector<std::weak_ptr<TBvTextLoad::TState>> registry; // loads that may be running

} // namespace

std::shared_ptr<TBvTextLoad> TBvTextLoad::Start(const QString &fileName, TBvLayoutParams params) {
  auto state = std::make_shared<TState>();
  state->fileName = fileName;
  state->params = std::move(params);
  {
    std::lock_guard lock(registryMutex);
    std::erase_if(registry, [](const std::weak_ptr<TState> &w) { return w.expired(); });
    registry.push_back(state);
  }
  Pool().start([state] {
    auto text = std::make_unique<TBvText>(state->params);
    try {
      text->Load(state->fileName, state->control);
      state->text = std::move(text);
    } catch (...) {
      // Stopped, or the file could not be read: what was read goes here,
      // off the window's thread.
      text.reset();
    }
    state->done.store(true, std::memory_order_release);
  });
  return std::shared_ptr<TBvTextLoad>(new TBvTextLoad(std::move(state)));
}

void TBvTextLoad::StopAll() {
  {
    std::lock_guard lock(registryMutex);
    for (const std::weak_ptr<TState> &w : registry)
      if (std::shared_ptr<TState> state = w.lock())
        state->control.Stop();
  }
  Pool().waitForDone();
}

TBvTextLoad::~TBvTextLoad() {
  state_->control.Stop();
  // A text read but never taken is freed by a worker, not by the window.
  if (Done() && state_->text)
    Pool().start(
        [text = std::shared_ptr<TBvText>(std::move(state_->text))]() mutable { text.reset(); });
}

void BvReleaseLines(TBvStrings &lines) {
  TBvStrings old;
  std::swap(old, lines);
  if (old.TextBytes() >= kReleaseAsideBytes)
    Pool().start([gone = std::make_shared<TBvStrings>(std::move(old))]() mutable { gone.reset(); });
}

bool TBvTextLoad::Done() const {
  return state_->done.load(std::memory_order_acquire);
}

int TBvTextLoad::Progress() const {
  return state_->control.Progress();
}

void TBvTextLoad::Stop() {
  state_->control.Stop();
}

bool TBvTextLoad::Succeeded() const {
  return Done() && state_->text != nullptr;
}

std::unique_ptr<TBvText> TBvTextLoad::Take() {
  return Done() ? std::move(state_->text) : nullptr;
}

} // namespace zy

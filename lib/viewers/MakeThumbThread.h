#pragma once

// A worker that makes one item's thumbnail for a TImageListView. Every step
// that touches the view, its items, the cache file or the owner's picture
// handler is handed to the view's thread and runs there while the worker
// waits; only decoding a picture file into a private image runs here.

#include <QMutex>
#include <QThread>

#include <functional>
#include <memory>

namespace zy {

class TImageListView;

// Shared by a view and its workers: a worker hands a step over only while
// the view is alive, under the mutex, so a dying view can drop every step.
struct TThumbHandOver {
  QMutex mutex;
  bool alive = true;
  TImageListView *view = nullptr;
};

class TMakeThumbThread : public QThread {
  Q_OBJECT
public:
  TMakeThumbThread(std::shared_ptr<TThumbHandOver> handOver, quint64 itemSerial, int slot);

  int Slot() const { return m_slot; }
  quint64 ItemSerial() const { return m_serial; }
  // The terminate flag: the thread runs no further making step.
  void Stop() { requestInterruption(); }
  bool Stopped() const { return isInterruptionRequested(); }

protected:
  void run() override;

private:
  // Runs fn on the view's thread and waits. False when the step did not run
  // (stopped, or the view is gone).
  bool step(const std::function<void(TImageListView *)> &fn, bool evenWhenStopped = false);

  std::shared_ptr<TThumbHandOver> m_handOver;
  quint64 m_serial;
  int m_slot;
};

} // namespace zy

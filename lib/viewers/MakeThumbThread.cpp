#include "MakeThumbThread.h"

#include "ImageListView.h"
#include "ThumbMaker.h"

#include <QFileInfo>
#include <QMetaObject>

#include <future>

namespace zy {

TMakeThumbThread::TMakeThumbThread(std::shared_ptr<TThumbHandOver> handOver, quint64 itemSerial,
                                   int slot)
    : m_handOver(std::move(handOver)), m_serial(itemSerial), m_slot(slot) {}

bool TMakeThumbThread::step(const std::function<void(TImageListView *)> &fn, bool evenWhenStopped) {
  if (!evenWhenStopped && Stopped())
    return false;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  {
    QMutexLocker lock(&m_handOver->mutex);
    if (!m_handOver->alive)
      return false;
    TImageListView *view = m_handOver->view;
    // The call owns the only promise: a call the view never runs (it was
    // destroyed first) drops it, which wakes this thread with a broken promise.
    QMetaObject::invokeMethod(
        view,
        [view, fn, done = std::move(done)] {
          fn(view);
          done->set_value();
        },
        Qt::QueuedConnection);
  }
  try {
    ran.get();
    return true;
  } catch (const std::future_error &) {
    return false;
  }
}

void TMakeThumbThread::run() {
  const quint64 serial = m_serial;
  bool exists = false;
  QString made;
  std::function<bool(const QString &, const std::function<bool()> &)> make;
  step([&](TImageListView *v) {
    if (TImageListItem *it = v->ItemBySerial(serial)) {
      it->m_stamp = FileStamp(it->FileName());
      exists = QFileInfo(it->FileName()).isFile();
      if (!exists && v->canMakeFile(it->FileName())) {
        made = it->FileName();
        make = v->m_fileMaker.Make;
      }
    }
  });
  // Making the file (extracting a member) is the long part: it runs here,
  // never in a step.
  bool makeFailed = false;
  if (make && !Stopped()) {
    bool ok = false;
    try {
      ok = make(made, [this] { return Stopped(); });
    } catch (...) {
    }
    makeFailed = !ok && !Stopped();
    if (ok)
      step([&](TImageListView *v) {
        if (TImageListItem *it = v->ItemBySerial(serial)) {
          it->m_stamp = FileStamp(it->FileName());
          exists = QFileInfo(it->FileName()).isFile();
        }
      });
  }
  bool attempted = false;
  if (exists) {
    int64_t exif = 0;
    bool readError = true;
    step([&](TImageListView *v) {
      if (TImageListItem *it = v->ItemBySerial(serial))
        exif = FindExifThumbnail(it->FileName(), v->SearchBytes(), &readError);
    });
    if (!readError && !Stopped()) {
      attempted = true;
      bool done = false;
      if (exif > 0)
        step([&](TImageListView *v) {
          if (TImageListItem *it = v->ItemBySerial(serial))
            done = v->makeThumbFromExif(it, exif, true);
        });
      if (!done && !Stopped()) {
        TImageListView::TPicture pic;
        TGraphicClass cls;
        QString file;
        int size = 0;
        bool fine = true;
        step([&](TImageListView *v) {
          if (TImageListItem *it = v->ItemBySerial(serial)) {
            // Read before the owner's handler runs: it may delete the item.
            file = it->FileName();
            size = v->ThumbSize();
            fine = v->ThumbnailMode() == tmFine;
            cls = v->offerPicture(it, true, pic);
          }
        });
        if (!pic.found && !cls.format.isEmpty() && !Stopped()) {
          pic.image = DecodeForThumbnail(file, cls.format, size, &pic.size);
          if (!pic.image.isNull() && !Stopped()) {
            ScaleThumbnail(pic.image, size, fine);
            pic.scaled = pic.found = true;
          }
        }
        if (pic.found)
          step([&](TImageListView *v) {
            if (TImageListItem *it = v->ItemBySerial(serial))
              v->finishThumbFromFile(it, pic, true);
          });
      }
    }
  }
  // The end step always runs (when the view lives): it frees the slot and
  // starts the next waiting item. A stopped thread enters nothing in the index.
  step(
      [&](TImageListView *v) {
        if (attempted && !Stopped())
          if (TImageListItem *it = v->ItemBySerial(serial))
            v->enterInIndex(it);
        const bool failed = makeFailed && v->ItemBySerial(serial);
        v->thumbThreadTerminate(this);
        // After the slot is free: a handler may delete the item.
        if (failed)
          if (TImageListItem *it = v->ItemBySerial(serial))
            emit v->FileMakeFailed(it);
      },
      true);
}

} // namespace zy

#pragma once

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace bvtest {

// A device that hands out at most `chunk` bytes per read and may tell a size
// other than what it holds, as a file does that changes while it is read.
class DripDevice : public QIODevice {
public:
  DripDevice(std::string bytes, std::size_t chunk, bool sequential, qint64 toldSize = -1)
      : bytes_(std::move(bytes)), chunk_(chunk), sequential_(sequential), told_(toldSize) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return sequential_; }
  qint64 size() const override { return told_ >= 0 ? told_ : static_cast<qint64>(bytes_.size()); }
  int Reads() const { return reads_; }
  // Called before each read with the number of reads that handed out bytes.
  std::function<void(int)> beforeRead;

protected:
  qint64 readData(char *data, qint64 max) override {
    if (beforeRead)
      beforeRead(reads_);
    const std::size_t n = std::min({chunk_, static_cast<std::size_t>(max), bytes_.size() - pos_});
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    reads_ += n > 0;
    return static_cast<qint64>(n);
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  std::string bytes_;
  std::size_t chunk_, pos_ = 0;
  bool sequential_;
  qint64 told_;
  int reads_ = 0;
};

} // namespace bvtest

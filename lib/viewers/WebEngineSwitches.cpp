#include "WebEngineSwitches.h"

#include <QByteArrayList>
#include <QtGlobal>

namespace zy {

namespace {

constexpr char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char kNoCanvasReading[] = "--disable-reading-from-canvas";
constexpr char kNoGpu[] = "--disable-gpu";
constexpr char kFeaturesOff[] = "--disable-blink-features=";
constexpr char kVideoFrames[] = "WebCodecs";

} // namespace

QByteArray WithPixelReadingOff(const QByteArray &userFlags) {
  // The user's text stays as it is (the engine parses its quotes); the
  // engine takes the last feature list given, so the user's last one is
  // given again with the feature added.
  QByteArrayList features;
  for (const QByteArray &word : userFlags.simplified().split(' ')) {
    if (!word.startsWith(kFeaturesOff))
      continue;
    QByteArray list = word.mid(qsizetype(sizeof kFeaturesOff) - 1);
    list.replace('"', QByteArray()).replace('\'', QByteArray());
    features = list.split(',');
    features.removeAll(QByteArray());
  }
  if (!features.contains(kVideoFrames))
    features << kVideoFrames;
  QByteArray flags = userFlags.trimmed();
  if (!flags.isEmpty())
    flags += ' ';
  return flags + kNoCanvasReading + ' ' + kNoGpu + ' ' + kFeaturesOff + features.join(',');
}

void TurnPixelReadingOff() {
  static const bool done = qputenv(kChromiumFlags, WithPixelReadingOff(qgetenv(kChromiumFlags)));
  Q_UNUSED(done);
}

} // namespace zy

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

QString &refusal() {
  static QString why;
  return why;
}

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

bool FlagsHaveEngineSwitch(const QByteArray &flags, std::string_view name) {
  // Quotes group words for the engine; without them a word is read as the
  // engine reads it, and a quoted word with spaces is read as several, of
  // which one more may count as the switch, never one less.
  for (QByteArray word : flags.simplified().split(' ')) {
    word.replace('"', QByteArray()).replace('\'', QByteArray());
    if (IsEngineSwitch(std::string_view(word.constData(), std::size_t(word.size())), name))
      return true;
  }
  return false;
}

QString WebPagesRefusalFor(bool disableSwitchSet, const QByteArray &flags, bool ownHelper,
                           const std::function<Confinement()> &probe) {
  if (!disableSwitchSet && !FlagsHaveEngineSwitch(flags, "no-sandbox"))
    return {};
  QString why;
  if (!ownHelper)
    why = QString::fromUtf8("レンダラーを隔離する補助プログラム (zypandrel_webprocess) が"
                            "使われていません");
  else if (FlagsHaveEngineSwitch(flags, "single-process"))
    why = QString::fromUtf8("レンダラーが別のプロセスで動きません (--single-process)");
  else
    switch (probe()) {
    case Confinement::Applied:
      return {};
    case Confinement::Unsupported:
      why = QString::fromUtf8("カーネルが Landlock に対応していません");
      break;
    case Confinement::Failed:
      why = QString::fromUtf8("カーネルが Landlock による制限を拒否しました");
      break;
    case Confinement::FilterRefused:
      why = QString::fromUtf8("カーネルがシステム コールの制限 (seccomp) を拒否しました");
      break;
    }
  return QString::fromUtf8("Web 表示エンジンがサンドボックスなしで動いており、レンダラーを"
                           "隔離できないため、Web ページを表示しません: %1。")
      .arg(why);
}

void RefuseWebPages(const QString &why) {
  refusal() = why;
}

QString WebPagesRefusal() {
  return refusal();
}

} // namespace zy

#pragma once

// The test image plug-ins (built from TestSpiPlugin.cpp into ZY_TEST_SPI_DIR)
// placed into folders of a test, and the trace of their calls.

#include "support/TestEnv.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace spitest {

// A new folder holding copies of the named variants ("ina" -> "ina.spi").
inline QString PluginFolder(const QStringList &variants) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("spi"));
  for (const QString &v : variants)
    QFile::copy(QStringLiteral(ZY_TEST_SPI_DIR "/") + v + QStringLiteral(".spi"),
                dir + u'/' + v + QStringLiteral(".spi"));
  return dir;
}

// Collects the plug-ins' call lines while it lives.
class Trace {
public:
  Trace() : m_path(QString::fromStdString(zytest::makeTempDir("trace")) + "/calls.txt") {
    setenv("ZY_SPI_TRACE", QFile::encodeName(m_path).constData(), 1);
  }
  ~Trace() { unsetenv("ZY_SPI_TRACE"); }
  Trace(const Trace &) = delete;
  Trace &operator=(const Trace &) = delete;

  QStringList Lines() const {
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  void Clear() { QFile::remove(m_path); }

private:
  QString m_path;
};

} // namespace spitest

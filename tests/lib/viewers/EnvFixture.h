#pragma once

// An environment variable set for the life of one object, then put back.

#include <QByteArray>
#include <QtGlobal>

namespace envtest {

class ScopedEnv {
public:
  ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (m_old.isNull())
      qunsetenv(m_name);
    else
      qputenv(m_name, m_old);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  const char *m_name;
  QByteArray m_old;
};

} // namespace envtest

#pragma once

// Application-wide event filters that must act once however often they are
// installed.

class QObject;

namespace zy {

// Installs the filter that make(application) returns as an event filter of
// the application, under the object name given, unless one of that name is
// installed already. Does nothing without an application object.
void InstallAppFilterOnce(const char *name, QObject *(*make)(QObject *application));

} // namespace zy

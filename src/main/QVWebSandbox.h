#pragma once

// The web engine (HTML, URL and SVG scraps, HTML thumbnails) refuses to run
// as root with its sandbox on: its first page would end the whole process,
// and the settings, the tree cache and the temporary folder with it. As root
// (containers, build machines) the program starts the engine without its
// sandbox, unless the user has decided about the sandbox already.

#include <QString>

#include <functional>

// Whether the sandbox is to be switched off: the effective user is root,
// QTWEBENGINE_DISABLE_SANDBOX is not set and QTWEBENGINE_CHROMIUM_FLAGS holds
// no "--no-sandbox". env answers an environment variable (empty when unset)
// and whether it is set.
bool WebSandboxToBeDisabled(unsigned effectiveUid,
                            const std::function<bool(const char *, QByteArray &)> &env);

// Sets the engine's documented switch when WebSandboxToBeDisabled answers
// true for this process. Must run before the application object is made;
// answers whether it set it.
bool DisableWebSandboxForRoot();
// Whether DisableWebSandboxForRoot set the switch in this process.
bool WebSandboxDisabledForRoot();

// The engine's helper process of the program's own, beside the program:
// without the sandbox it confines the renderers' file access to the system's
// folders. Points the engine at it (QTWEBENGINEPROCESS_PATH) unless the user
// has set that variable or the helper is missing. Must run before the
// application object is made; answers the path set, or "".
QByteArray UseOwnWebProcess();

// The line QV.LOG gets once the program runs without the sandbox.
QString WebSandboxLogLine();

// Decides once, after UseOwnWebProcess and before the application object
// is made (while this process has no other thread): with the engine's
// sandbox off, web pages show only where the engine runs the program's own
// helper and a child of this process can be confined as the helper confines
// the renderers. Otherwise refuses the viewers' pages (zy::RefuseWebPages)
// and answers why; "" when pages may show.
QString CheckWebRendererConfinement();

// The line QV.LOG gets once no page may show.
QString WebRefusalLogLine(const QString &why);

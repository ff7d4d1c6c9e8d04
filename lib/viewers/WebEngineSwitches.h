#pragma once

// With local pages given the engine's access to files (so that they show
// their own pictures), every file on the disk is of one origin to them: a
// page's script could draw any picture of the user's and read its pixels
// back. So the engine starts with canvas readback off (every canvas counts
// as tainted), without the video frame interface (which reads a picture
// without a canvas) and without the GPU: WebGL reads back past the first,
// in workers and offscreen canvases too, and has no switch of its own that
// reaches those; without the GPU it has no context at all.

#include "lib/platform/RendererConfinement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

namespace zy {

// The engine's switches as the user gave them (QTWEBENGINE_CHROMIUM_FLAGS,
// kept as written) with those added; a feature list the user gave to switch
// off is kept and extended.
QByteArray WithPixelReadingOff(const QByteArray &userFlags);

// Sets QTWEBENGINE_CHROMIUM_FLAGS to WithPixelReadingOff of its value, once a
// process. The engine reads it when its first profile is made: this must
// run before that (the browser's constructor and main() call it).
void TurnPixelReadingOff();

// Without the engine's sandbox (QTWEBENGINE_DISABLE_SANDBOX set, or
// "--no-sandbox" among the flags) the program's own helper confines the
// renderers; where it cannot, a page's renderer would run unconfined, so no
// page is shown and the viewers say why instead.

// Whether the switch name (without dashes) is among flags, the user's text
// in any form the engine takes a switch, quoted or not.
bool FlagsHaveEngineSwitch(const QByteArray &flags, std::string_view name);

// Why no web page may show, in the user's words, or "" when pages may: with
// the sandbox on, always; without it only through the program's own helper,
// with the renderers in processes of their own (not "--single-process"),
// and where probe (asked only then) answers that the kernel confines them.
QString WebPagesRefusalFor(bool disableSwitchSet, const QByteArray &flags, bool ownHelper,
                           const std::function<Confinement()> &probe);

// Refuses web pages for the rest of the process, saying why; the browser
// then loads nothing and shows why. WebPagesRefusal answers it, "" while
// pages may show (as after RefuseWebPages("")).
void RefuseWebPages(const QString &why);
QString WebPagesRefusal();

} // namespace zy

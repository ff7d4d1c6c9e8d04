#pragma once

// With local pages given the engine's access to files (so that they show
// their own pictures), every file on the disk is of one origin to them: a
// page's script could draw any picture of the user's and read its pixels
// back. So the engine starts with canvas readback off (every canvas counts
// as tainted), without the video frame interface (which reads a picture
// without a canvas) and without the GPU: WebGL reads back past the first,
// in workers and offscreen canvases too, and has no switch of its own that
// reaches those; without the GPU it has no context at all.

#include <QByteArray>

namespace zy {

// The engine's switches as the user gave them (QTWEBENGINE_CHROMIUM_FLAGS,
// kept as written) with those added; a feature list the user gave to switch
// off is kept and extended.
QByteArray WithPixelReadingOff(const QByteArray &userFlags);

// Sets QTWEBENGINE_CHROMIUM_FLAGS to WithPixelReadingOff of its value, once a
// process. The engine reads it when its first profile is made: this must
// run before that (the browser's constructor and main() call it).
void TurnPixelReadingOff();

} // namespace zy

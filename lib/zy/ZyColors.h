#pragma once

// Colour values as the settings store keeps them: 0x00BBGGRR for a colour
// given by red, green and blue, 0xFF000000 plus an index for a system colour,
// 0x1FFFFFFF for no colour.

#include <QColor>
#include <QPalette>
#include <QtGlobal>

namespace zy {

using TColor = quint32;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;

inline constexpr TColor RgbColor(int r, int g, int b) {
  return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}

inline constexpr bool IsSystemColor(TColor c) {
  return (c & 0xFF000000) == clSystemColor;
}

// A colour a setting may hold: red, green and blue, or a system colour the
// table of system colours has (no colour is none of them).
bool IsStoredColor(TColor c);

// The on-screen colour: system colours come from the palette's matching role,
// no colour is transparent.
QColor ColorToQColor(TColor c, const QPalette &palette = QPalette());

// An opaque QColor as 0x00BBGGRR.
TColor QColorToColor(const QColor &c);

} // namespace zy

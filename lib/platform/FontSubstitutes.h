#pragma once

// Stored font names of the design ("ＭＳ Ｐゴシック", "ＭＳ ゴシック") are
// kept in settings as they are; Qt is told to draw them with an installed
// Japanese font instead.

#include <QString>

namespace zy {

// The stored name of the proportional and the fixed-pitch Japanese UI font.
inline constexpr char kPGothicName[] = "ＭＳ Ｐゴシック";
inline constexpr char kGothicName[] = "ＭＳ ゴシック";

// An installed family that can show Japanese text, preferring the
// fixed-pitch one when asked; empty when none is installed.
QString InstalledJapaneseFamily(bool fixedPitch = false);

// Adds font substitutions for the two stored names (when they are not
// installed themselves). Needs a QGuiApplication. Answers whether a Japanese
// family was found.
bool InstallFontSubstitutes();

// The installed family that draws name in its place (after
// InstallFontSubstitutes); empty for a name that is installed itself or
// drawn through no installed family. Font pickers show this family.
QString DrawingFamily(const QString &name);

} // namespace zy

#pragma once

// Which viewers the program can use on this machine. The web, PDF and SVG
// viewers are built in; office documents are converted by LibreOffice, so
// they count as installed when "soffice" is on PATH; there is no DWF viewer.

#include <QString>

namespace zy {

struct InstalledViewers {
  bool WebBrowser = true;
  bool Pdf = true;
  bool Svg = true;
  bool Office = false;
  bool Dwf = false;
};

// The full path of "soffice" found on PATH, or empty.
QString OfficeConverterPath();

InstalledViewers QueryInstalledViewers();

} // namespace zy

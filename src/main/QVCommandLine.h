#pragma once

// The program's command line: "/DB" or "-DB" followed by a database folder for
// this run only, "/I" or "-I" to rebuild the book tree from the database
// instead of the tree cache. Switches are matched without regard to case.

#include <QString>
#include <QStringList>

struct TQVCommandLine {
  bool RebuildTree = false;
  QString DBFolder; // empty: the stored or default folder
};

// Parses the arguments after the program's name. The parameter after "/DB"
// is taken as the folder (unchanged) and is also examined as a switch in its
// own right; "/DB" given twice takes the last folder; "/DB" as the last
// parameter is ignored; anything else is ignored.
TQVCommandLine ParseCommandLine(const QStringList &arguments);

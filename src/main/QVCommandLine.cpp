/*
 * Compares an upper-cased copy of each word, but keeps the folder as typed.
 */
#include "QVCommandLine.h"

TQVCommandLine ParseCommandLine(const QStringList &arguments) {
  TQVCommandLine result;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString word = arguments[i].toUpper();
    if (word == QLatin1String("/I") || word == QLatin1String("-I")) {
      result.RebuildTree = true;
    } else if (word == QLatin1String("/DB") || word == QLatin1String("-DB")) {
      // The index stays put, so "/DB /I" stores "/I" and also rebuilds.
      if (i + 1 < arguments.size())
        result.DBFolder = arguments[i + 1];
    }
  }
  return result;
}

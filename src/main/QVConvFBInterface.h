#pragma once

// Hand-over of data kept by an older major version to the outside converter
// "ConvFB.exe" in the program's folder, which writes QV.FDB of this version
// into the database folder.

#include <QString>
#include <QStringList>

class TQVAppInf;

// The converter's file name as the program looks for it.
inline constexpr char kConverterName[] = "ConvFB.exe";

// Whether the stored data version calls for the converter: a changed version
// that begins with "2" and is not "2.0.0".
bool NeedsConversion(const TQVAppInf &inf);

// The folder to convert into: the data folder's "DB" when nothing is stored
// or the stored folder lies below the program-files folder (none is known
// on this platform unless given), else the stored folder.
QString GetConvertDBPath(const QString &storedFolder, const QString &dataFolder,
                         const QString &programFilesFolder = {});

// Starts the program with the arguments (no shell) and waits, letting window
// events run every 100 ms. The exit code, or -1 when it did not start.
int ExecAndWait(const QString &program, const QStringList &arguments);

// The message of a converter exit code; empty for success (1 and 3).
QString ConverterExitMessage(int exitCode);

// When NeedsConversion: the target folder is created and stored as the
// database folder of application state (DBPathChange 1), then the converter
// of programFolder runs with "/CONV" and the folder. A failure raises
// EQVError with the exit code's message. The first form uses AppInf and the
// executable's folder.
void ConvertOldDatabase();
void ConvertOldDatabase(TQVAppInf &inf, const QString &programFolder);

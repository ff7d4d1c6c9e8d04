#pragma once

// The database file QV.FDB: its creation, its tables and the connection to it.

#include <QString>
#include <QStringList>

#include <string>

namespace fbdb {
class FbDatabase;
class FbQuery;
} // namespace fbdb

// Characters (code points, as the engine counts them in UTF8 columns) that
// the text columns hold: book and page names, scrap file and archive names,
// bookmark titles; tag titles. Longer text is refused before it is written.
inline constexpr int kNameColumnChars = 255;
inline constexpr int kTagColumnChars = 512;

bool FitsColumn(const QString &text, int limit);
// Says that the texts are longer than limit characters, one a line; a long
// text is shown with its middle left out, so the message names the file and
// stays readable.
QString TooLongMessage(const QStringList &texts, int limit);
// EQVError with TooLongMessage when the text is longer than limit
// characters.
void CheckFitsColumn(const QString &text, int limit);
// The UTF-8 text for a column of limit characters; EQVError with
// TooLongMessage when it is longer, before any of it reaches the engine.
std::string ColumnUtf8(const QString &text, int limit);

// Creates the database file (and its folder with missing parents) and leaves
// db connected to it. An existing file of that name is deleted first, but
// never a file in use, by this process or another: on Linux an open file can
// be unlinked, which would destroy the data in use. Errors: EQVError with the
// designed messages; engine errors as fbdb::FbError.
void CreateDBFile(fbdb::FbDatabase &db, const QString &fileName);

// Creates the tables, indexes and the bookmark sequence on the query's
// database and transaction, under the transaction rule.
void CreateSchema(fbdb::FbQuery &query);

// (Re)connects db to the file; the engine's errors pass to the caller. A
// database made by an earlier build gains the file name index.
void OpenDatabase(fbdb::FbDatabase &db, const QString &fileName);

// Whether the index of the scraps' file names is there to be used, and
// orders them byte by byte.
bool HasScrapNameIndex(fbdb::FbQuery &query);
// Makes the index of the scraps' file names when the database lacks it; a
// database that cannot take it is left as it is.
void AddScrapNameIndex(fbdb::FbDatabase &db);

#pragma once

// The database file QV.FDB: its creation, its tables and the connection to it.

#include <QString>

namespace fbdb {
class FbDatabase;
class FbQuery;
} // namespace fbdb

// Creates the database file (and its folder with missing parents) and leaves
// db connected to it. An existing file of that name is deleted first, but
// never a file in use, by this process or another: on Linux an open file can
// be unlinked, which would destroy the data in use. Errors: EQVError with the
// designed messages; engine errors as fbdb::FbError.
void CreateDBFile(fbdb::FbDatabase &db, const QString &fileName);

// Creates the tables, indexes and the bookmark sequence on the query's
// database and transaction, under the transaction rule.
void CreateSchema(fbdb::FbQuery &query);

// (Re)connects db to the file; the engine's errors pass to the caller.
void OpenDatabase(fbdb::FbDatabase &db, const QString &fileName);

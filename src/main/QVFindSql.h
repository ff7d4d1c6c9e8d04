#pragma once

// The statements of the book, page and scrap searches, built from the
// search criteria. Every value the user typed is a bound parameter.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fbdb {
class FbQuery;
}
class TQVAppInf;

// The six search settings of application state, as one block.
struct TQVFindOptions {
  bool TargetTitle = true;           // pages: search their names
  bool TargetKeyword = true;         // pages: search their keyword text
  int FindOption = 1;                // books: 1 partial match, otherwise exact
  int FindPageOption = 1;            // pages: the same
  std::uint8_t FindBookOperator = 0; // 0 AND, otherwise OR
  std::uint8_t FindPageOperator = 0;

  static TQVFindOptions From(const TQVAppInf &inf);
};

// SQL text with its parameter values.
struct TQVFindStatement {
  std::string Sql;
  std::vector<std::pair<std::string, QString>> Texts;
  std::vector<std::pair<std::string, std::int64_t>> Ints;
  std::vector<std::pair<std::string, QDate>> Dates; // bound as that day at 0:00

  bool IsEmpty() const { return Sql.empty(); }
  void Bind(fbdb::FbQuery &query) const;
};

// The words of a book or page search: the text trimmed, split at ";" (a ";"
// at the very end opens no further word), each word trimmed. Empty words are
// words: ";" alone gives one, which a partial match finds everywhere.
QStringList SplitFindWords(const QString &text);

// Book id and name of the books matching the words.
TQVFindStatement BookFindStatement(const QStringList &words, const TQVFindOptions &options);

// Every page column and the book name of the pages whose name or whose
// keyword text matches the words; empty when neither target is chosen.
TQVFindStatement PageFindStatement(const QStringList &words, const TQVFindOptions &options);

// The scrap columns (book, page and scrap id, file name, type, time, archive)
// of the scraps matching: a part of the file name (letter case ignored; "%"
// and "_" are wildcards), the type ordinal (-1 any; with contained text and
// no type, the types that are searched for text), and the registration dates
// from and to, both days included (a null date on either side: no date
// limit). Without contained text the book and page names follow, and only
// scraps of an existing page of an existing book are answered; with it the
// names are left to the scraps listed: most scraps read are not, and joining
// each to its page and book costs more than the files' own scans.
TQVFindStatement ScrapFindStatement(const QString &namePart, bool textGiven, int type,
                                    const QDate &from, const QDate &to);

// Leaves out of a scrap statement the scraps whose file names lie below the
// folders (absolute, without "/" at the end), so that the engine does not
// read their rows at all.
void SkipNameFolders(TQVFindStatement &st, std::vector<std::string> folders);

// The types whose files the contained-text search reads.
bool IsTextSearchType(int type);

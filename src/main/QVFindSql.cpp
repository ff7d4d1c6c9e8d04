#include "QVFindSql.h"

#include "lib/zy/ZyStrUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVScheme.h"

#include <FbQuery.h>

#include <algorithm>

namespace {

std::string Param(const char *prefix, qsizetype i) {
  return prefix + std::to_string(i);
}

// Stands for a comparison no row can meet: a word longer than a name column
// holds matches no name, and bound as a parameter of that column's size it
// would fail with the engine's truncation error instead.
constexpr const char *kNoRow = "( 1 = 0 ) ";

// One condition per word joined with the operator; the parameters named
// prefix0, prefix1, ... carry the words. maxChars: the column's length, 0 for
// a text blob.
std::string Conditions(const QStringList &words, const char *column, int maxChars, bool partial,
                       bool orJoin, const char *prefix, TQVFindStatement &st) {
  std::string sql;
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (i > 0)
      sql += orJoin ? " OR " : " AND ";
    if (maxChars > 0 && !FitsColumn(words[i], maxChars)) {
      sql += kNoRow;
      continue;
    }
    const std::string name = Param(prefix, i);
    sql += std::string("( ") + column + (partial ? " CONTAINING :" : " = :") + name + " ) ";
    st.Texts.emplace_back(name, words[i]);
  }
  return sql;
}

} // namespace

TQVFindOptions TQVFindOptions::From(const TQVAppInf &inf) {
  TQVFindOptions o;
  o.TargetTitle = inf.TargetTitle;
  o.TargetKeyword = inf.TargetKeyword;
  o.FindOption = inf.FindOption;
  o.FindPageOption = inf.FindPageOption;
  o.FindBookOperator = inf.FindBookOperator;
  o.FindPageOperator = inf.FindPageOperator;
  return o;
}

void TQVFindStatement::Bind(fbdb::FbQuery &query) const {
  for (const auto &[name, text] : Texts)
    query.setString(name, text.toStdString());
  for (const auto &[name, value] : Ints)
    query.setInt(name, value);
  for (const auto &[name, date] : Dates)
    query.setDateTime(name, fbdb::FbDateTime{date.year(), date.month(), date.day(), 0, 0, 0, 0});
}

QStringList SplitFindWords(const QString &text) {
  const QString trimmed = zy::TrimBlanks(text);
  if (trimmed.isEmpty())
    return {};
  QStringList words = trimmed.split(QLatin1Char(';'));
  if (words.size() > 1 && words.last().isEmpty())
    words.removeLast();
  for (QString &w : words)
    w = zy::TrimBlanks(w);
  return words;
}

TQVFindStatement BookFindStatement(const QStringList &words, const TQVFindOptions &options) {
  TQVFindStatement st;
  if (words.isEmpty())
    return st;
  st.Sql = "SELECT book_id, book_name FROM qv_book WHERE " +
           Conditions(words, "book_name", kNameColumnChars, options.FindOption == 1,
                      options.FindBookOperator != 0, "w", st);
  return st;
}

TQVFindStatement PageFindStatement(const QStringList &words, const TQVFindOptions &options) {
  TQVFindStatement st;
  if (words.isEmpty())
    return st;
  const bool partial = options.FindPageOption == 1;
  const bool orJoin = options.FindPageOperator != 0;
  std::string names, keywords;
  if (options.TargetTitle)
    names = Conditions(words, "qv_page.page_name", kNameColumnChars, partial, orJoin, "n", st);
  if (options.TargetKeyword)
    keywords = Conditions(words, "qv_page.keywords", 0, partial, orJoin, "k", st);
  if (names.empty() && keywords.empty())
    return st;
  // AND binds tighter than OR: a page matches by its name or by its keywords.
  st.Sql = "SELECT qv_page.*, qv_book.book_name FROM qv_page, qv_book WHERE qv_page.book_id = "
           "qv_book.book_id AND (" +
           names + (names.empty() || keywords.empty() ? "" : " OR ") + keywords + ")";
  return st;
}

bool IsTextSearchType(int type) {
  return type == cFTYPE_ID_TXT || type == cFTYPE_ID_RTF || type == cFTYPE_ID_HTM ||
         type == cFTYPE_ID_HLP;
}

TQVFindStatement ScrapFindStatement(const QString &namePart, bool textGiven, int type,
                                    const QDate &from, const QDate &to) {
  TQVFindStatement st;
  st.Sql = "SELECT S.book_id, S.page_id, S.scrap_id, S.file_name, S.file_type, S.date_time, "
           "S.arc_file_name";
  st.Sql += textGiven ? " FROM qv_scrap S WHERE (1 = 1) "
                      : ", B.book_name, P.page_name FROM qv_book B, qv_page P, qv_scrap S "
                        "WHERE (B.book_id = P.book_id) AND (P.book_id = S.book_id) AND "
                        "(P.page_id = S.page_id) ";
  const QString name = zy::TrimBlanks(namePart).toUpper();
  if (!FitsColumn(name, kNameColumnChars)) {
    st.Sql += std::string(" AND ") + kNoRow;
  } else if (!name.isEmpty()) {
    // Sized for the longest pattern a fitting name makes (every character a
    // "$" escaped, and the two "%"); left to the engine, the parameter takes
    // the column's size and a pattern of wide characters is cut mid-character.
    st.Sql += " AND (UPPER(S.file_name) LIKE CAST(:name AS VARCHAR(" +
              std::to_string(2 * kNameColumnChars + 2) + ") CHARACTER SET UTF8) ESCAPE '$')";
    st.Texts.emplace_back(
        "name", QLatin1Char('%') + QString(name).replace(QLatin1Char('$'), QStringLiteral("$$")) +
                    QLatin1Char('%'));
  }
  if (type >= 0) {
    st.Sql += " AND (S.file_type = :file_type)";
    st.Ints.emplace_back("file_type", type);
  } else if (textGiven) {
    st.Sql += " AND ( S.file_type in (1, 2, 7, 17) )";
  }
  if (from.isValid() && to.isValid()) {
    // The whole last day, up to its final instant.
    st.Sql += " AND (:date_from <= S.date_time) AND (S.date_time < :date_to)";
    st.Dates.emplace_back("date_from", from);
    st.Dates.emplace_back("date_to", to.addDays(1));
  }
  return st;
}

void SkipNameFolders(TQVFindStatement &st, std::vector<std::string> folders) {
  // In the order of the ranges' starts ("/a b/" before "/a/"); a folder
  // below another then follows it, and adds nothing.
  for (std::string &f : folders)
    f += '/';
  std::sort(folders.begin(), folders.end());
  for (std::string &f : folders)
    f.pop_back();
  folders.erase(std::unique(folders.begin(), folders.end(),
                            [](const std::string &above, const std::string &f) {
                              return f.size() > above.size() && f[above.size()] == '/' &&
                                     f.starts_with(above);
                            }),
                folders.end());
  if (folders.empty())
    return;
  // The names below folder F sort from "F/" up to "F0": what lies between
  // the folders is a set of ranges the engine reads through the name index.
  // A name of "F0" and a character below the blank sorts before "F0", whose
  // end the engine pads with blanks: names beginning with "F0" are taken
  // back in.
  std::string sql = " AND ( (S.file_name IS NULL) OR (S.file_name < :skip_below_0)";
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string past = ":skip_past_" + std::to_string(i);
    sql += " OR (S.file_name STARTING WITH " + past + ")";
    sql += i + 1 < folders.size()
               ? " OR (S.file_name >= " + past + " AND S.file_name < :skip_below_" +
                     std::to_string(i + 1) + ")"
               : " OR (S.file_name >= " + past + ")";
    st.Texts.emplace_back("skip_below_" + std::to_string(i),
                          QString::fromStdString(folders[i] + '/'));
    st.Texts.emplace_back("skip_past_" + std::to_string(i),
                          QString::fromStdString(folders[i] + '0'));
  }
  st.Sql += sql + " )";
}

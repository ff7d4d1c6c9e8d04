#pragma once

// Text routines shared by the data store, the viewers and the clipboard:
// escaping for SQL literals and for the search patterns, doubling or replacing
// one character, removing line breaks, the tag-text split and a small UTF-8
// codec.
//
// Program text is QString. The help-contents viewer keeps Shift-JIS bytes, so
// the character-level routines also come in a byte form (suffix Sjis) that
// walks whole characters: an ASCII byte such as "\" that is the second byte
// of a double-byte character is never matched there.

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace zy {

// Every "'" doubled.
QString EscapeSQLString(const QString &text);

// Every character the search patterns treat as syntax ("\" "|" "(" ")" "*"
// "+" "-" "?" "[" "]" "^" "." "$") preceded by "\". Braces are not syntax.
QString EscapeRegExpChars(const QString &text);
std::string EscapeRegExpCharsSjis(std::string_view sjis);

// Every occurrence of the character written twice ("&" in captions).
QString DoubleChar(QChar c, const QString &text);
std::string DoubleCharSjis(char c, std::string_view sjis);

// Every occurrence of oldChar replaced by newChar.
QString ReplaceChar(QChar oldChar, QChar newChar, const QString &text);
std::string ReplaceCharSjis(char oldChar, char newChar, std::string_view sjis);

// The text without CR and LF.
QString RemoveCRLF(const QString &text);

// Characters up to U+0020 (blanks and controls) removed from both ends; an
// ideographic space U+3000 is text and stays.
QString TrimBlanks(const QString &text);

// Sorts the items and drops later duplicates, comparing letters without case
// but keeping kana and width variants distinct (the order of tag lists).
void SortUniqueText(QStringList &items);
// Splits a comma list into target and answers its count. foldCommas first
// turns "、", "，" and "､" into ","; items are trimmed (TrimBlanks) and empty
// ones dropped; sortUnique sorts them and drops later duplicates, comparing
// letters without case but keeping kana and width variants distinct.
int SplitCommaText(const QString &text, QStringList &target, bool keepEmpty, bool sortUnique,
                   bool foldCommas);

// A typed tag line as its sorted list without duplicates:
// "b、a， a ,c" gives a, b, c.
QStringList SplitTagText(const QString &text);

// A tag list as it is shown: items joined with ", ".
QString JoinTagText(const QStringList &tags);

// UTF-8 codec over raw buffers.
//
// EncodeUTF8Char encodes the code unit at index (a surrogate pair as one
// four-byte sequence, a lone surrogate as U+FFFD) at buf[pos] and moves index
// and pos on. A zero unit writes nothing and moves index past the text so
// that the caller's loop ends.
void EncodeUTF8Char(const QString &text, qsizetype &index, char *buf, qsizetype &pos);

// DecodeUTF8Char decodes the sequence at index of bytes into buf[pos] (two
// units for a four-byte sequence) and moves both on. A stray, truncated,
// overlong or otherwise malformed sequence gives U+FFFD and consumes one byte.
void DecodeUTF8Char(std::string_view bytes, qsizetype &index, char16_t *buf, qsizetype &pos);

// Zero-terminated UTF-8 as text.
QString UTF8ToAnsiString(const char *utf8);

// Encodes the units of text before count into buffer (a surrogate pair that
// starts there is kept whole), followed by three zero bytes, and answers
// buffer. The buffer holds 3 * count + 3 bytes.
char *StringToUTF8Buf(const QString &text, char *buffer, qsizetype count);

} // namespace zy

#pragma once

// A pattern typed in UTF-8 as the engine's Shift-JIS pattern. Characters
// convert one by one into the codes of the pattern's alphabet. A bracket range
// whose ends CP932 both has keeps CP932's code order; one with an end CP932
// lacks (a private-use one among them) takes the characters Unicode puts
// between its ends, written out as the codes they have, and none that CP932
// writes with the code of one of them.

#include "SjisAlphabet.h"

#include <string>
#include <string_view>

namespace zy::search {

// One of \\ | ( ) * + - ? [ ] ^ . $, which the pattern language reads as
// syntax somewhere.
bool IsPatternSyntax(char c);

// UTF-8 text to Shift-JIS for a pattern. A character CP932 lacks becomes its
// code in the alphabet (an ordinary double-byte character); one that the
// converter folds onto an ASCII operator (¥ onto the backslash) is escaped,
// so that no typed character turns into pattern syntax.
std::string PatternTextToSjis(std::string_view utf8, const TSjisAlphabet &alphabet);

// Names the pattern's characters and range ends in alphabet and writes the
// pattern in its codes. Raises ERegExpParser for a range reversed in Unicode's
// order and for more characters than an alphabet tells apart; any other
// fault is left in the text for the parser to tell.
std::string RegExpToSjis(std::string_view utf8, TSjisAlphabet &alphabet);

} // namespace zy::search

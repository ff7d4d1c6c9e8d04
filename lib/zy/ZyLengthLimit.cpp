/*
 * Counts and cuts UTF-16 text by code points, with PairAt telling where two units form one
 * character. The validator never rejects: it shortens the input in place, moves the cursor to
 * match and answers Acceptable. LimitLength installs it on an edit.
 */
#include "ZyLengthLimit.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace zy {

namespace {

// True when i points at the low half of a pair, which means a cut at i would split it.
bool PairAt(QStringView text, qsizetype i) {
  return i > 0 && i < text.size() && text[i - 1].isHighSurrogate() && text[i].isLowSurrogate();
}

} // namespace

int CharCount(QStringView text) {
  qsizetype n = text.size();
  for (qsizetype i = 1; i < text.size(); ++i)
    if (PairAt(text, i))
      --n;
  return int(n);
}

qsizetype CharsFromStart(QStringView text, int n) {
  qsizetype i = 0;
  for (; n > 0 && i < text.size(); --n)
    i += PairAt(text, i + 1) ? 2 : 1;
  return i;
}

TZyLengthValidator::TZyLengthValidator(int maxChars, QObject *parent)
    : QValidator(parent), maxChars_(std::max(0, maxChars)) {}

// With a limit of 3, "abXYc" and the cursor at 4 are 2 over: "XY" before the cursor goes, leaving
// "abc" and the cursor at 2.
QValidator::State TZyLengthValidator::validate(QString &input, int &pos) const {
  int over = CharCount(input) - maxChars_;
  if (over <= 0)
    return Acceptable;
  // What was typed or pasted last stands just before the cursor: that goes.
  qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
  if (PairAt(input, end))
    ++end;
  qsizetype start = end;
  while (over > 0 && start > 0) {
    --start;
    if (PairAt(input, start))
      --start;
    --over;
  }
  input.remove(start, end - start);
  pos = int(start);
  // With a limit of 2, "abcd" and the cursor at 1, "a" goes first and then "d", leaving "bc".
  while (over > 0 && !input.isEmpty()) { // a cursor near the start: the end goes
    input.chop(PairAt(input, input.size() - 1) ? 2 : 1);
    --over;
  }
  pos = std::min(pos, int(input.size()));
  return Acceptable;
}

void LimitLength(QLineEdit *edit, int maxChars) {
  if (!edit)
    return;
  const QValidator *old = edit->validator();
  edit->setValidator(new TZyLengthValidator(maxChars, edit));
  // setValidator takes no ownership, so a replaced validator would stay as a child of the edit;
  // one owned elsewhere is left alone.
  if (old && old->parent() == edit)
    delete old;
}

void LimitLength(QComboBox *combo, int maxChars) {
  if (combo)
    LimitLength(combo->lineEdit(), maxChars);
}

} // namespace zy

#pragma once

// Text lengths counted in characters (code points), as a database counts
// them, and a limit for one-line edits in those characters.

#include <QStringView>
#include <QValidator>

class QComboBox;
class QLineEdit;

namespace zy {

// Code points of text: a surrogate pair counts once, a lone surrogate once.
int CharCount(QStringView text);
// UTF-16 units of text's first n characters (all of it when it has fewer).
qsizetype CharsFromStart(QStringView text, int n);

// Keeps an edit to at most maxChars characters, as QLineEdit::setMaxLength
// does with UTF-16 units: typing at the limit inserts nothing, a paste is cut
// to what fits, and a surrogate pair is never split. setText is cut the same
// way, at its end; callers check names before they set them.
class TZyLengthValidator : public QValidator {
public:
  TZyLengthValidator(int maxChars, QObject *parent);
  int MaxChars() const { return maxChars_; }
  State validate(QString &input, int &pos) const override;

private:
  int maxChars_;
};

// Sets (or replaces) the edit's length validator.
void LimitLength(QLineEdit *edit, int maxChars);
void LimitLength(QComboBox *combo, int maxChars);

} // namespace zy

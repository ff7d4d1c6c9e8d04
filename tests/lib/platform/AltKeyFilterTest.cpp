/*
 * Checks that a letter pressed with Alt leaves no text in an input field when no mnemonic takes
 * it, while mnemonics and ordinary typing work as before. Two tests send keys to a real dialog
 * with the application-wide filter installed; the last asks IsAltTyping directly which key events
 * count.
 */
#include "lib/platform/AltKeyFilter.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog with a mnemonic button and the three kinds of text field.
struct AltDialog {
  QDialog dialog;
  QLineEdit *edit = new QLineEdit(&dialog);
  QComboBox *combo = new QComboBox(&dialog);
  QPlainTextEdit *memo = new QPlainTextEdit(&dialog);
  QPushButton *button = new QPushButton(QStringLiteral("追加(&A)"), &dialog);

  AltDialog() {
    combo->setEditable(true);
    auto *layout = new QVBoxLayout(&dialog);
    for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(combo),
                       static_cast<QWidget *>(memo), static_cast<QWidget *>(button)})
      layout->addWidget(w);
    // Key focus and mnemonics work only in the active window, so the tests must not send keys
    // before the window system has made it so.
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
};

// The last cast is unchecked: whatever is neither a line edit nor a combo box must be the plain
// text edit.
QString TextOf(QWidget *w) {
  if (auto *e = qobject_cast<QLineEdit *>(w))
    return e->text();
  if (auto *c = qobject_cast<QComboBox *>(w))
    return c->currentText();
  return static_cast<QPlainTextEdit *>(w)->toPlainText();
}

TEST(AltKeyFilter, AnAltLetterNobodyTakesTypesNothingPlainAndShiftedLettersStillType) {
  zy::InstallAltKeyFilter();
  zy::InstallAltKeyFilter(); // once is enough; a second call adds nothing
  AltDialog d;
  for (QWidget *field : {static_cast<QWidget *>(d.edit), static_cast<QWidget *>(d.combo),
                         static_cast<QWidget *>(d.memo)}) {
    SCOPED_TRACE(field->metaObject()->className());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(field, Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(TextOf(field), QString());
    // Typing goes on in the same field, so "tU" also shows that the Alt keys before left nothing
    // behind.
    QTest::keyClick(field, 't');
    QTest::keyClick(field, 'U', Qt::ShiftModifier);
    EXPECT_EQ(TextOf(field), QStringLiteral("tU"));
  }
}

TEST(AltKeyFilter, AMnemonicStillPressesItsButton) {
  zy::InstallAltKeyFilter();
  AltDialog d;
  QSignalSpy clicked(d.button, &QPushButton::clicked);
  d.edit->setFocus();
  // The caption's "&A" makes Alt+A the button's mnemonic, though the focus is in the text field.
  QTest::keyClick(d.edit, Qt::Key_A, Qt::AltModifier);
  // A mnemonic presses the button for a moment before it clicks.
  EXPECT_TRUE(clicked.count() == 1 || clicked.wait(10000));
  EXPECT_EQ(d.edit->text(), QString());
}

// Control together with Alt is how some layouts compose characters, so that must still type. The
// tab has text, but not printable text.
TEST(AltKeyFilter, OnlyPrintableTextWithAltAloneCounts) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool typing;
  };
  const Case cases[] = {
      {Qt::Key_T, Qt::AltModifier, "t", true},
      {Qt::Key_1, Qt::AltModifier | Qt::ShiftModifier, "!", true},
      {Qt::Key_T, Qt::NoModifier, "t", false},
      {Qt::Key_T, Qt::AltModifier | Qt::ControlModifier, "t", false}, // composing layouts
      {Qt::Key_Left, Qt::AltModifier, "", false},
      {Qt::Key_Tab, Qt::AltModifier, "\t", false},
  };
  for (const Case &c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
    EXPECT_EQ(zy::IsAltTyping(event), c.typing) << c.key << " " << int(c.mods);
  }
}

} // namespace

#pragma once

// Edits the tags of one book, page or scrap. Every add, rename and delete is
// stored at once through the data module; Modified tells the caller whether
// anything changed. Made once at start-up and shown modally per use.

#include "src/common/QVCommon.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace zy {
class TZyListBox;
}

class TFormEditTag : public QDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 60;
  static constexpr int kMinWidth = 436;

  explicit TFormEditTag(QWidget *owner = nullptr);

  // The item whose tags are edited; set by the caller before showing.
  TNodeInfo TargetItem;
  // 0 at each show, 1 after any add, rename or delete.
  int Modified = 0;
  // 1 from creation until the first show.
  int FirstShow = 1;
  // The names that make up the item's line: book, page, file, archive.
  QStringList ItemNames;

  QLabel *LabelSelectedItem = nullptr;
  QComboBox *ComboBoxEditTag = nullptr;
  zy::TZyListBox *ListBoxTags = nullptr;
  QPushButton *ButtonAdd = nullptr;
  QPushButton *ButtonModify = nullptr;
  QPushButton *ButtonDelete = nullptr;
  QPushButton *ButtonClose = nullptr;

  void FormShow();
  void SetItemLine();
  void LoadTags();
  void UpdateButtons();
  void ButtonAddClick();
  void ButtonModifyClick();
  void ButtonDeleteClick();
  // Enter in the combo: rename with a selected tag, else add; a text the
  // list already holds only beeps.
  void ComboBoxEditTagKeyPress();
  void ListBoxTagsClick();

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The row holding the text, letters compared without case; -1 none.
  int FindRow(const QString &text) const;
  void ShowItemLine();
  // Runs a handler that stores through the data module; its errors go to
  // the general error report.
  void Guarded(void (TFormEditTag::*handler)());

  QString itemLine_;
};

// Made by the program's main block.
extern TFormEditTag *FormEditTag;

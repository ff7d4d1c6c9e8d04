// Stand-ins for the commands that open the dialogs until the dialogs are part
// of this tree: each does nothing.

#include "QVAction.h"
#include "QVMain.h"

#include <QFileDialog>

void TQVAction::ActionAddPageExecute(TActionItem *) {}
void TQVAction::ActionAddScrapExecute(TActionItem *) {}
void TQVAction::ActionAddScrapFromClipboardExecute(TActionItem *) {}
void TQVAction::ActionPropertyPageExecute(TActionItem *) {}
void TQVAction::RenameSelectedTag() {}
void TQVAction::ActionEditTagExecute(TActionItem *) {}
void TQVAction::ActionSortExecute(TActionItem *) {}
void TQVAction::ActionFindExecute(TActionItem *) {}
void TQVAction::ActionFindTextExecute(TActionItem *) {}
void TQVAction::ActionBookmarkExecute(TActionItem *) {}
void TQVAction::ActionOptionExecute(TActionItem *) {}
void TQVAction::ActionConfigDBExecute(TActionItem *) {}
void TQVAction::ActionConfigToolExecute(TActionItem *) {}

QFileDialog *TFormMain::OpenDialog() {
  return nullptr;
}

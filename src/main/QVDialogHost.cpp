/*
 * Gives the dialogs one route to the main window and a few helpers for their look. MainWindow()
 * picks the target anew on each call: a window passed to SetMainWindow wins, otherwise a
 * forwarding adapter stands in once FormMain exists. The help and error helpers go through that
 * choice, so a newly installed window counts from the next call. The font, palette and read-only
 * helpers touch just the widget they are given.
 */
#include "QVDialogHost.h"

#include "QVMain.h"
#include "lib/zy/MenuImgList.h"

#include "lib/platform/FontSubstitutes.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVCommon.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QWidget>

namespace {

// Borrowed, not owned: whoever installs a window must call SetMainWindow(nullptr) before
// destroying it.
IQVMainWindow *installed = nullptr;

// The program's main window as the dialogs see it.
class TFormMainLink : public IQVMainWindow {
public:
  QWidget *Form() override { return FormMain; }
  void ShowHelpTopic(int command, int data) override { FormMain->ShowHelpTopic(command, data); }
  void SetStatusText(const QString &text, bool beep) override {
    FormMain->SetStatusText(text, beep);
  }
  void UpdateStatusInfo(int kind, const QString &name1, const QString &name2) override {
    FormMain->UpdateStatusInfo(kind, name1, name2);
  }
  QString TreeTopCaption() override {
    return FormMain->LabelTreeTop ? FormMain->LabelTreeTop->text() : QString();
  }
  QString KeywordText() override {
    return FormMain->MemoKeywordWin ? FormMain->MemoKeywordWin->toPlainText() : QString();
  }
  bool IsKeywordModified() override { return FormMain->IsKeywordModified(); }
  void LoadKeyword(bool clear) override { FormMain->LoadKeyword(clear); }
  void ShowKeywordWin(bool show) override { FormMain->ShowKeywordWin(show); }
  QTreeWidget *TreeView() override { return FormMain->TreeView; }
  void RefreshSelection() override { FormMain->RefreshSelection(nullptr); }
  QIcon Image16(int index) override {
    return FormMain->ImageList16x16 ? FormMain->ImageList16x16->Icon(index) : QIcon();
  }
};

} // namespace

IQVMainWindow *MainWindow() {
  // The adapter holds no state and reads FormMain inside each call, so it may be built before
  // FormMain is set.
  static TFormMainLink formMain;
  if (installed)
    return installed;
  return FormMain ? &formMain : nullptr;
}

void SetMainWindow(IQVMainWindow *window) {
  installed = window;
}

QWidget *MainForm() {
  IQVMainWindow *main = MainWindow();
  return main ? main->Form() : nullptr;
}

void ShowDialogHelp(int helpContext) {
  if (IQVMainWindow *main = MainWindow())
    main->ShowHelpTopic(0, helpContext);
}

void InstallHelpKey(QDialog *dialog, int helpContext) {
  // The shortcut is the dialog's child and goes with it; helpContext is copied now and stays
  // fixed.
  auto *key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  key->setObjectName(QStringLiteral("HelpKey"));
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, dialog,
                   [helpContext] { ShowDialogHelp(helpContext); });
}

void SetDesignFont(QWidget *widget, const QString &family, int pixelHeight) {
  QFont font(family);
  font.setPixelSize(pixelHeight);
  widget->setFont(font);
}

void SetDialogFont(QWidget *widget) {
  SetDesignFont(widget, QString::fromUtf8(zy::kPGothicName), 12);
}

void SetReadOnlyLook(QLineEdit *edit) {
  edit->setReadOnly(true);
  edit->setFrame(false);
  // A click still focuses the field, so its text can be selected and copied.
  edit->setFocusPolicy(Qt::ClickFocus);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  edit->setPalette(pal);
}

void KeepSelectionVisible(QWidget *view) {
  QPalette pal = view->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  view->setPalette(pal);
}

void ShowErrorReport(QWidget *owner, const QString &message) {
  // Without an owner and without a main form there is nothing to centre on, so a box with no
  // parent is shown instead.
  if (QWidget *form = owner ? owner : MainForm())
    zy::FormMessageDlg(form, message, zy::mtError, 0, zy::mbOK);
  else
    zy::TaskDialogMessage(nullptr, QGuiApplication::applicationDisplayName(), message, 0, zy::mbOK,
                          zy::mtError);
}

#pragma once

// Shared set-up of the dialog tests: application state, a main-window link
// that records what the dialogs ask of the main window, and an answerer for
// the message dialogs they raise.

#include "DmFixture.h"
#include "QVFormLink.h"
#include "lib/zy/ZyTaskDialog.h"
#include "src/common/QVAppInf.h"
#include "support/TestEnv.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Records every call; the controls are the test's own.
class TTestLink : public TQVFormLink {
public:
  TTestLink();
  ~TTestLink() override;

  QWidget *MainWindow() const override { return main_.get(); }
  void SetStatusText(const QString &text, bool beep) override { Statuses.append({text, beep}); }
  void UpdateStatusInfo(int kind, const QString &, const QString &) override {
    StatusInfoKinds.append(kind);
  }
  void ShowHelpTopic(int helpContext) override { HelpContexts.append(helpContext); }
  void SetUpdateHandlers(bool enable) override { Switches << (enable ? "U+" : "U-"); }
  void SetEditShortCuts(bool enable) override { Switches << (enable ? "S+" : "S-"); }
  void MakeToolMenu() override { ++ToolMenuBuilds; }
  TQVMainControls MainControls() const override { return Controls; }
  TQVControlSettings *ControlSettings() override { return Settings; }
  QTreeWidget *TreeView() const override { return Tree; }
  zy::TBigView *BigViewText() const override { return BigView; }
  QTextEdit *RichEditViewRtf() const override { return Rich; }
  QWidget *HelpCntView() const override { return HelpCnt; }
  void AddItemIcons() override { ++ItemIconAdds; }
  void ShowPage(int bookId, int pageId, int scrapIndex, bool extractAgain) override {
    ShownPages.append({bookId, pageId, scrapIndex, extractAgain ? 1 : 0});
  }
  void ListViewDblClick(QWidget *list) override { Opened.append(list); }
  void GotoBookmark(int bookmarkId) override { Bookmarks.append(bookmarkId); }
  QMenu *BookmarkMenu() const override { return Menu; }
  void DeleteNode(QTreeWidgetItem *node) override;
  void RefreshSelection(QTreeWidgetItem *node) override { Refreshed.append(node); }

  // The last status text, or "<none>".
  QString LastStatus() const { return Statuses.isEmpty() ? "<none>" : Statuses.last().first; }
  bool LastBeep() const { return !Statuses.isEmpty() && Statuses.last().second; }

  QList<QPair<QString, bool>> Statuses;
  QList<int> StatusInfoKinds;
  QList<int> HelpContexts;
  QStringList Switches;
  int ToolMenuBuilds = 0;
  int ItemIconAdds = 0;
  QList<QList<int>> ShownPages;
  QList<QWidget *> Opened;
  QList<int> Bookmarks;
  QList<QTreeWidgetItem *> Refreshed;

  TQVMainControls Controls;
  TQVControlSettings *Settings = nullptr;
  QTreeWidget *Tree = nullptr;
  zy::TBigView *BigView = nullptr;
  QTextEdit *Rich = nullptr;
  QWidget *HelpCnt = nullptr;
  QMenu *Menu = nullptr;

private:
  std::unique_ptr<QWidget> main_;
};

// One message dialog as it was seen.
struct TSeenMessage {
  QString Text;  // the main instruction, line breaks as "\n"
  int Type = -1; // TMsgDlgType
  QStringList Buttons;
  QWidget *Owner = nullptr; // the window it is shown over
  bool StaysOnTop = false;
};

// Answers the message dialogs that open while it lives, in order, with the
// queued button ids; a dialog with nothing queued is answered with its first
// button and counted as unexpected, an answer no dialog took fails the test.
class TMessageAnswerer {
public:
  TMessageAnswerer();
  ~TMessageAnswerer();
  void Queue(int buttonId) { answers_.append(buttonId); }
  QList<TSeenMessage> Seen;
  int Unexpected = 0;

private:
  void Poll();
  QList<int> answers_;
  QTimer timer_;
};

// Application state and the recording link, for each test.
class DlgTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<TQVAppInf> inf_;
  std::unique_ptr<TTestLink> link_;
};

// A data module on a fresh database, with the recording link.
class DlgDmTest : public DmFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<TTestLink> link_;
};

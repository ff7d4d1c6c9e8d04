#pragma once

// The dialogs on a real data module, with a stand-in main window that keeps
// what the dialogs ask of it, and helpers for the modal windows they open.

#include "DmFixture.h"
#include "QVFormLink.h"
#include "support/ModalRun.h"

#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>

// The dialogs' link to a stand-in main window that records every call.
class TFakeMainWindow : public TQVFormLink {
public:
  QWidget *MainWindow() const override { return const_cast<QWidget *>(&form); }
  void ShowHelpTopic(int helpContext) override;
  void SetStatusText(const QString &text, bool beep) override;
  void UpdateStatusInfo(int kind, const QString &name1, const QString &name2) override;
  QString TreeTopCaption() const override { return topCaption; }
  QString KeywordText() const override { return keywordText; }
  bool IsKeywordModified() const override { return keywordModified; }
  void LoadKeyword(bool clear) override;
  void ShowKeywordWin(bool show) override;
  QTreeWidget *TreeView() const override { return const_cast<QTreeWidget *>(&tree); }
  void RefreshSelection(QTreeWidgetItem *) override { calls << "RefreshSelection"; }

  QWidget form;
  QTreeWidget tree;
  QString topCaption;
  QString keywordText;
  bool keywordModified = false;
  // One line per call, e.g. "SetStatusText <text> beep".
  QStringList calls;
};

class DialogFixture : public DmFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // A book with a page made current, and its tree nodes (root > book > page,
  // the page selected).
  void MakeCurrentPage(const QString &book = "Book", const QString &page = "Page");

  int book_ = -1;
  int page_ = -1;
  std::unique_ptr<TFakeMainWindow> main_;
};

// Runs `run`; every message dialog that opens meanwhile is answered with the
// button `answer` (a modal result id) and its text is collected.
QStringList CatchMessages(const std::function<void()> &run, int answer = 1);

using zytest::WithModal;
using zytest::WithWatchdog;

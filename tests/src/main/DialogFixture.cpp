/*
 * Gives dialog tests a fake main window and a way past modal message boxes. SetUp builds the data
 * module before registering the fake through SetFormLink, and TearDown goes the other way round.
 * The fake turns requests into text lines that a test can compare. CatchMessages works from a
 * timer, because an open modal dialog blocks the code that called it.
 */
#include "DialogFixture.h"

#include "ZyTaskDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

void TFakeMainWindow::ShowHelpTopic(int helpContext) {
  calls << QStringLiteral("ShowHelpTopic 0 %1").arg(helpContext);
}

void TFakeMainWindow::SetStatusText(const QString &text, bool beep) {
  calls << QStringLiteral("SetStatusText ") + text + (beep ? " beep" : "");
}

void TFakeMainWindow::UpdateStatusInfo(int kind, const QString &name1, const QString &name2) {
  // The two names go in through a single arg call, so a "%3" inside name1 is not mistaken for a
  // placeholder.
  calls << QStringLiteral("UpdateStatusInfo %1 %2 %3").arg(kind).arg(name1, name2);
}

void TFakeMainWindow::LoadKeyword(bool clear) {
  calls << QStringLiteral("LoadKeyword %1").arg(clear);
}

void TFakeMainWindow::ShowKeywordWin(bool show) {
  calls << QStringLiteral("ShowKeywordWin %1").arg(show);
}

void DialogFixture::SetUp() {
  DmFixture::SetUp();
  main_ = std::make_unique<TFakeMainWindow>();
  main_->form.setGeometry(100, 100, 800, 600);
  SetFormLink(main_.get());
}

void DialogFixture::TearDown() {
  // Withdrawn before main_ is destroyed, so that no dialog code can reach a dead window through
  // the link.
  SetFormLink(nullptr);
  main_.reset();
  DmFixture::TearDown();
}

void DialogFixture::MakeCurrentPage(const QString &book, const QString &page) {
  book_ = AddBook(book);
  page_ = AddPage(book_, page);
  inf_->SetCurrentPage(book_, page_);
  main_->topCaption = book;
  auto node = [](QTreeWidgetItem *parent, const QString &text, const TNodeInfo &info) {
    auto *n = new QTreeWidgetItem(parent, {text});
    n->setData(0, kNodeInfoRole, QVariant::fromValue(info));
    return n;
  };
  auto *root = new QTreeWidgetItem(&main_->tree, {"Root"});
  root->setData(0, kNodeInfoRole, QVariant::fromValue(NewNodeInfo(-1, -1, -1, -1)));
  QTreeWidgetItem *b = node(root, book, NewNodeInfo(cNODE_BOOK, book_, -1, -1));
  main_->tree.setCurrentItem(node(b, page, NewNodeInfo(cNODE_PAGE, book_, page_, -1)));
}

QStringList CatchMessages(const std::function<void()> &run, int answer) {
  QStringList texts;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&texts, answer] {
    auto *dlg = qobject_cast<zy::TTaskDialog *>(QApplication::activeModalWidget());
    // A tick may find no modal window, one of another kind, or one not yet on screen; the next
    // tick tries again.
    if (!dlg || !dlg->isVisible())
      return;
    auto *label = dlg->findChild<QLabel *>(QStringLiteral("MainInstruction"));
    texts << (label ? label->text() : QString());
    // Clicking goes through the dialog's own button handling; done() is the way out when no button
    // carries this id.
    if (auto *b = dlg->findChild<QPushButton *>(QStringLiteral("TaskButton%1").arg(answer)))
      b->click();
    else
      dlg->done(answer);
  });
  // The timer fires inside the event loop that the modal dialog runs, while run() is still
  // waiting.
  poll.start(5);
  run();
  return texts;
}

/*
 * Sets up dialog tests with a recording main-window link, on bare application state (DlgTest) or
 * on a data module (DlgDmTest). Both register the link last and withdraw it before destroying it,
 * ahead of the state beneath it. TMessageAnswerer polls for message dialogs, notes what each
 * showed and closes it with the next queued answer.
 */
#include "DlgFixture.h"

#include "lib/zy/ZyTaskDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

TTestLink::TTestLink() : main_(std::make_unique<QWidget>()) {
  main_->setObjectName("FormMain");
  main_->setGeometry(200, 150, 600, 400);
  main_->show();
}

TTestLink::~TTestLink() = default;

void TTestLink::DeleteNode(QTreeWidgetItem *node) {
  delete node;
}

TMessageAnswerer::TMessageAnswerer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(5);
}

TMessageAnswerer::~TMessageAnswerer() {
  timer_.stop();
  // A leftover answer means that an expected message never appeared, which would otherwise go
  // unnoticed.
  EXPECT_TRUE(answers_.isEmpty()) << answers_.size() << " queued answer(s) found no message";
}

void TMessageAnswerer::Poll() {
  auto *dlg = qobject_cast<zy::TTaskDialog *>(QApplication::activeModalWidget());
  if (!dlg || !dlg->isVisible())
    return;
  TSeenMessage seen;
  if (auto *label = dlg->findChild<QLabel *>("MainInstruction"))
    seen.Text = label->text();
  seen.Type = dlg->DialogType();
  seen.Owner = dlg->parentWidget();
  seen.StaysOnTop = dlg->windowFlags() & Qt::WindowStaysOnTopHint;
  QList<QPushButton *> buttons;
  for (auto *b : dlg->findChildren<QPushButton *>())
    if (b->objectName().startsWith("TaskButton")) {
      buttons.append(b);
      seen.Buttons << b->text();
    }
  // Recorded before done(), so the entry exists when the code that opened the dialog resumes.
  Seen.append(seen);
  int answer = -1;
  if (!answers_.isEmpty()) {
    answer = answers_.takeFirst();
  } else {
    ++Unexpected;
    // "TaskButton" is ten characters long, so mid(10) of "TaskButton6" yields the id 6. Without
    // any such button the answer stays -1.
    if (!buttons.isEmpty())
      answer = buttons.first()->objectName().mid(10).toInt();
  }
  dlg->done(answer);
}

void DlgTest::SetUp() {
  inf_ = std::make_unique<TQVAppInf>();
  AppInf = inf_.get();
  link_ = std::make_unique<TTestLink>();
  SetFormLink(link_.get());
}

void DlgTest::TearDown() {
  SetFormLink(nullptr);
  link_.reset();
  AppInf = nullptr;
  inf_.reset();
}

void DlgDmTest::SetUp() {
  DmFixture::SetUp();
  link_ = std::make_unique<TTestLink>();
  SetFormLink(link_.get());
}

void DlgDmTest::TearDown() {
  SetFormLink(nullptr);
  link_.reset();
  DmFixture::TearDown();
}

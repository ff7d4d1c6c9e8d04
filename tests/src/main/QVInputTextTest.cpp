/*
 * Checks the text input dialog, first as a plain object and then shown modally. Modal runs go
 * through WithModal, whose first function opens the dialog and whose second acts on it and must
 * close it. The position and width left by one showing are what the next one starts from, so the
 * three showings of the second test depend on their order.
 */
#include "QVInputText.h"
#include "DialogFixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

class InputTextTest : public DialogFixture {};

TEST_F(InputTextTest, TextPromptAndModifiedByExactComparison) {
  TFormInput dlg(&main_->form);
  dlg.setWindowTitle(QString::fromUtf8("タグの変更"));
  dlg.SetComment(QString::fromUtf8("変更後のタグ名称を入力してください。"));
  dlg.SetInputText("Tag");
  EXPECT_EQ(dlg.LabelComment->text(), QString::fromUtf8("変更後のタグ名称を入力してください。"));
  EXPECT_EQ(dlg.GetInputText(), "Tag");
  // The text given to SetInputText is the reference: "tag" differs from "Tag" by case alone and
  // counts as modified, and typing "Tag" again clears it.
  EXPECT_FALSE(dlg.IsModified());
  dlg.EditInput->setText("tag");
  EXPECT_TRUE(dlg.IsModified());
  dlg.EditInput->setText("Tag");
  EXPECT_FALSE(dlg.IsModified());
  EXPECT_EQ(dlg.minimumWidth(), TFormInput::kMinWidth);
  EXPECT_EQ(dlg.ButtonOK->text(), "&OK");
  EXPECT_EQ(dlg.ButtonCancel->text(), QString::fromUtf8("キャンセル"));
}

TEST_F(InputTextTest, OpensBesideTheMainWindowThenWhereItWasClosedInsideTheWorkArea) {
  InputFirstShow = true;
  // A value that is neither Accepted nor Rejected, so the check below passes only if exec() has
  // returned its own.
  int result = -5;
  QString text;
  EXPECT_TRUE(WithModal(
      [&] {
        TFormInput dlg(&main_->form);
        dlg.SetInputText("old");
        result = dlg.exec();
        text = dlg.GetInputText();
      },
      [&](QWidget *w) {
        auto *dlg = qobject_cast<TFormInput *>(w);
        EXPECT_EQ(dlg->pos(), main_->form.pos() + QPoint(80, 20));
        dlg->resize(480, dlg->height());
        dlg->move(30, 40);
        QTest::keyClicks(dlg->EditInput, "new");
        QTest::keyClick(dlg->EditInput, Qt::Key_Return); // the default button
      }));
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(InputFirstShow);

  EXPECT_TRUE(WithModal(
      [&] {
        TFormInput dlg(&main_->form);
        result = dlg.exec();
      },
      [&](QWidget *w) {
        EXPECT_EQ(w->pos(), QPoint(30, 40));
        EXPECT_EQ(w->width(), 480);
        // Closing here leaves a position that no screen shows, which the third showing has to
        // bring back inside the work area.
        w->move(100000, 100000); // off every screen
        QTest::keyClick(w, Qt::Key_Escape);
      }));
  EXPECT_EQ(result, QDialog::Rejected);

  EXPECT_TRUE(WithModal([&] { TFormInput(&main_->form).exec(); },
                        [&](QWidget *w) {
                          const QRect area = w->screen()->availableGeometry();
                          EXPECT_TRUE(area.contains(w->frameGeometry())) << w->x() << "," << w->y();
                          qobject_cast<TFormInput *>(w)->ButtonCancel->click();
                        }));
}

} // namespace

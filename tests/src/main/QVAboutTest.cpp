/*
 * Creates the form as the splash, with the global FormAbout set to it, and as the about box,
 * without that, and checks caption, size and addresses of the two.
 */
#include "QVAbout.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(About, SplashCaptionAndCutOffBottomRow) {
  TFormAbout splash;
  FormAbout = &splash;
  splash.show();
  EXPECT_TRUE(splash.isSplash());
  // The window ends 15 pixels below the button's top edge.
  EXPECT_EQ(splash.height(), splash.ButtonOk->y() + 15);
  SetSplashMessage(QString::fromUtf8("ツリー生成中..."));
  EXPECT_EQ(splash.windowTitle(), QString::fromUtf8("Zy's PANDREL ( ツリー生成中... )"));
  SetSplashMessage({});
  EXPECT_EQ(splash.windowTitle(), "Zy's PANDREL");

  // Clicking an address in the splash does nothing.
  QSignalSpy opened(&splash, &TFormAbout::addressOpened);
  QTest::mouseClick(splash.EditURL, Qt::LeftButton);
  EXPECT_EQ(opened.count(), 0);
  // The splash lives on this stack, so the global must not keep pointing at it.
  FormAbout = nullptr;
}

TEST(About, AboutBoxShowsButtonAndAddresses) {
  TFormAbout about;
  about.ButtonOk->show();
  EXPECT_FALSE(about.isSplash());
  EXPECT_EQ(about.LabelVersion->text(), "version 3.0.0");
  EXPECT_EQ(about.addressOf(about.EditURL), kHomePageUrl);
  EXPECT_EQ(about.addressOf(about.EditMailAdr), QString("mailto:") + kMailAddress);
  EXPECT_EQ(about.ButtonOk->text(), "&OK");
}

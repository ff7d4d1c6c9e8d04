/*
 * Checks, with PATH pointed at a temporary folder, that the Office viewer appears once an
 * executable soffice is put there.
 */
#include "lib/platform/InstalledViewers.h"

#include <QFile>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

TEST(InstalledViewers, OfficeFollowsSofficeOnPath) {
  const QByteArray oldPath = qgetenv("PATH");
  const QString bin = QString::fromStdString(zytest::makeTempDir("bin"));

  qputenv("PATH", QFile::encodeName(bin));
  zy::InstalledViewers none = zy::QueryInstalledViewers();
  EXPECT_FALSE(none.Office);
  EXPECT_TRUE(none.WebBrowser && none.Pdf && none.Svg);
  EXPECT_FALSE(none.Dwf);

  QFile tool(bin + QStringLiteral("/soffice"));
  ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
  tool.write("#!/bin/sh\n");
  tool.close();
  // A file made by QFile::open lacks the execute bit.
  tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  zy::InstalledViewers with = zy::QueryInstalledViewers();
  EXPECT_TRUE(with.Office);
  EXPECT_EQ(zy::OfficeConverterPath(), bin + QStringLiteral("/soffice"));
  EXPECT_FALSE(with.Dwf);
  // The environment is shared by the whole process, so later tests would see the temporary PATH.
  qputenv("PATH", oldPath);
}

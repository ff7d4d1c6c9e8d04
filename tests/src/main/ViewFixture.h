#pragma once

// The main window shown on a fresh database with one book and one page,
// and a folder for the scrap files a test writes.

#include "MainFixture.h"

#include <QColor>
#include <QImage>
#include <QString>

class ViewFixture : public MainFixture {
protected:
  void SetUp() override;

  // Writes the bytes into the test's folder; answers the path.
  QString File(const QString &name, const QByteArray &bytes);
  // A picture file in one colour, saved in the format of the name.
  QString Picture(const QString &name, int width, int height, QColor color = Qt::red);
  // A scrap of the page; answers its number.
  int AddScrap(const QString &fileName, int type, const QString &archive = {});
  // Makes the scrap current and shows it, as the tree and the commands do.
  bool Show(int scrap);
  // The names of the viewers of the view area that are not hidden.
  QString Shown() const;

  int book_ = -1;
  int page_ = -1;
  QString dir_;
};

// A cursor file: one 32-bit image of the size in one colour, its hot spot at
// (1, 2).
QByteArray CursorBytes(int width, int height, QColor color);

#pragma once

// The program's own images, looked up by resource name ("PAGES", "BOOK_OPEN",
// "TREE", "BOOK_32", ...). They are drawn in code on a 16-unit grid, so each
// comes out sharp at 16 and at 32 pixels. A name with "_D" appended gives the
// disabled look of the image (greyed and lightened).

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The image of that name at size x size pixels (a "_32" name defaults to 32);
// a null pixmap for a name the program does not have.
QPixmap ResourceImage(const QString &name, int size = 0);

// Both sizes of the image, for actions and buttons; null for an unknown name.
QIcon ResourceIcon(const QString &name);

// Every name ResourceImage knows, without the "_D" variants.
QStringList ResourceImageNames();

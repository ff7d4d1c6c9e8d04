#pragma once

// An image list for menus and tool bars that draws its disabled images from a
// companion list instead of greying its own.

#include "ZyColors.h"

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QPainter;

namespace zy {

class TMenuImgList : public QObject {
  Q_OBJECT
public:
  TMenuImgList(int width, int height, QObject *parent = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }
  // Scaled to the list's size; answers the new index.
  int Add(const QPixmap &image);
  void Clear();
  QPixmap Image(int index) const;

  // Filled behind the images this list draws from its companion; clNone
  // leaves the background as it is.
  TColor BkColor() const { return bkColor_; }
  void SetBkColor(TColor value) { bkColor_ = value; }

  // The companion with the disabled images; reset when it is destroyed.
  TMenuImgList *DisabledImages() const { return disabled_; }
  void SetDisabledImages(TMenuImgList *list);

  // Draws image index at (x, y); a disabled image comes from the companion
  // when there is one, otherwise it is this image greyed. An index outside
  // the list draws nothing.
  void Draw(QPainter &painter, int x, int y, int index, bool enabled = true) const;
  // The image as an icon for actions: its disabled state drawn as Draw does.
  QIcon Icon(int index) const;

signals:
  // This list or its companion changed: users repaint.
  void OnChange();

private:
  QPixmap DisabledPixmap(int index) const;

  int width_, height_;
  QList<QPixmap> images_;
  TColor bkColor_ = clNone;
  QPointer<TMenuImgList> disabled_;
  QMetaObject::Connection changeLink_;
};

} // namespace zy

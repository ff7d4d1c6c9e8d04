/*
 * Stores pixmaps at one fixed size and paints them enabled or disabled, taking disabled images
 * from a linked companion list when there is one and from the application style otherwise. Changes
 * of the companion are relayed as this list's own OnChange, so a user needs to connect to this
 * list only.
 */
#include "MenuImgList.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace zy {

TMenuImgList::TMenuImgList(int width, int height, QObject *parent)
    : QObject(parent), width_(width), height_(height) {}

int TMenuImgList::Add(const QPixmap &image) {
  images_.append(
      image.size() == QSize(width_, height_)
          ? image
          : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  emit OnChange();
  return Count() - 1;
}

void TMenuImgList::Clear() {
  images_.clear();
  emit OnChange();
}

QPixmap TMenuImgList::Image(int index) const {
  // An index outside the list gives a null pixmap, so a companion with fewer images draws nothing
  // for the missing ones.
  return images_.value(index);
}

void TMenuImgList::SetDisabledImages(TMenuImgList *list) {
  if (list == disabled_)
    return;
  if (disabled_) {
    // Both links to the old companion must go first. Its destroyed handler clears disabled_, so a
    // link left behind would later drop the new companion.
    disconnect(changeLink_);
    disconnect(disabled_, &QObject::destroyed, this, nullptr);
  }
  disabled_ = list;
  if (list) {
    changeLink_ = connect(list, &TMenuImgList::OnChange, this, &TMenuImgList::OnChange);
    connect(list, &QObject::destroyed, this, [this] {
      disabled_ = nullptr;
      emit OnChange();
    });
  }
  emit OnChange();
}

QPixmap TMenuImgList::DisabledPixmap(int index) const {
  if (disabled_)
    return disabled_->Image(index);
  QStyleOption option;
  option.palette = QApplication::palette();
  return QApplication::style()->generatedIconPixmap(QIcon::Disabled, images_.value(index), &option);
}

void TMenuImgList::Draw(QPainter &painter, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= Count())
    return;
  if (enabled || !disabled_) {
    painter.drawPixmap(x, y, enabled ? images_[index] : DisabledPixmap(index));
    return;
  }
  const QPixmap image = disabled_->Image(index);
  if (bkColor_ != clNone)
    painter.fillRect(QRect(QPoint(x, y), image.size()), ColorToQColor(bkColor_));
  painter.drawPixmap(x, y, image);
}

QIcon TMenuImgList::Icon(int index) const {
  QIcon icon;
  if (index < 0 || index >= Count())
    return icon;
  icon.addPixmap(images_[index], QIcon::Normal);
  const QPixmap disabled = DisabledPixmap(index);
  if (!disabled.isNull())
    icon.addPixmap(disabled, QIcon::Disabled);
  return icon;
}

} // namespace zy

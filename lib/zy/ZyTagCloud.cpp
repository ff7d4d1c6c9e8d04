/*
 * Shows tags as words whose size and colour follow their counts. TZyTagItems keeps the items and a
 * lookup from folded name to position; a change there goes through Changed to the cloud, which
 * redraws one label or rebuilds them all in UpdateTagItems. A rebuild computes levels from the
 * counts, makes one label per item and hands them to the flow layout. Labels report mouse events
 * by item index, which is fixed when they are made, so additions and deletions need a rebuild.
 * BeginUpdate and EndUpdate hold redraws back and nest; bulk changes belong between them.
 */
#include "ZyTagCloud.h"

#include "ZyStrUtils.h"

#include <QCollator>
#include <QLayout>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zy {

// Lays its widgets out left to right and starts a new row when the next one
// does not fit. Every widget keeps a margin of 5 pixels on each side and is
// as high as its row, so the words of a row share one centre line.
class TZyFlowLayout : public QLayout {
public:
  static constexpr int kMargin = 5;

  explicit TZyFlowLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~TZyFlowLayout() override { TakeAll(); }

  void addItem(QLayoutItem *item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem *itemAt(int index) const override { return items_.value(index); }
  QLayoutItem *takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  // Adds many widgets with one invalidation instead of one per widget.
  void AddWidgets(const QList<QWidget *> &widgets) {
    items_.reserve(items_.size() + widgets.size());
    for (QWidget *w : widgets) {
      addChildWidget(w);
      items_.append(new QWidgetItemV2(w));
    }
    invalidate();
  }
  // Deletes the layout items only; the widgets they point to live on with their owner.
  void TakeAll() {
    qDeleteAll(items_);
    items_.clear();
  }

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run: the same walk as in setGeometry without moving anything, so both agree on the row
  // breaks.
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override {
    QSize size(0, 0);
    for (QLayoutItem *item : items_)
      size = size.expandedTo(item->sizeHint() + QSize(2 * kMargin, 2 * kMargin));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
  }
  void setGeometry(const QRect &rect) override {
    QLayout::setGeometry(rect);
    QWidget *owner = parentWidget();
    // The earlier state is put back rather than plain true, because the caller may have updates
    // switched off already.
    const bool updates = owner->updatesEnabled();
    owner->setUpdatesEnabled(false);
    Arrange(rect, true);
    owner->setUpdatesEnabled(updates);
  }

private:
  // Answers the height the items need within the rectangle's width.
  int Arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    qsizetype rowStart = 0;
    // A row is placed only once it is complete, because each label gets the height of the row's
    // highest one.
    auto placeRow = [&](qsizetype end) {
      if (!apply)
        return;
      int left = area.x();
      for (qsizetype i = rowStart; i < end; ++i) {
        const QSize hint = items_[i]->sizeHint();
        items_[i]->setGeometry(
            QRect(left + kMargin, y + kMargin, hint.width(), rowHeight - 2 * kMargin));
        left += hint.width() + 2 * kMargin;
      }
    };
    for (qsizetype i = 0; i < items_.size(); ++i) {
      const QSize cell = items_[i]->sizeHint() + QSize(2 * kMargin, 2 * kMargin);
      // right() is the last column inside, so + 1 gives the true edge and a cell that fits exactly
      // stays. The second test gives every row at least one word, even one wider than the area. In
      // a width of 100, cells of 40, 50 and 30 break before the third, as 90 + 30 passes 100.
      if (x + cell.width() > area.right() + 1 && i > rowStart) {
        placeRow(i);
        y += rowHeight;
        x = area.x();
        rowHeight = 0;
        rowStart = i;
      }
      x += cell.width();
      rowHeight = std::max(rowHeight, cell.height());
    }
    placeRow(items_.size());
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
  }

  QList<QLayoutItem *> items_;
};

// A word of the cloud; its tag is the index of its item.
class TZyTagLabel : public QLabel {
public:
  TZyTagLabel(TZyTagCloud *cloud, int tag) : QLabel(cloud), cloud_(cloud), tag_(tag) {}

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // A release outside the word cancels the click. The base handler is not called, so the event
    // stays accepted and does not go on to the cloud, which would emit OnClick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      cloud_->LabelClick(tag_);
  }
  void enterEvent(QEnterEvent *event) override {
    QLabel::enterEvent(event);
    cloud_->LabelEnter(tag_);
  }
  void leaveEvent(QEvent *event) override {
    QLabel::leaveEvent(event);
    cloud_->LabelLeave(tag_);
  }

private:
  TZyTagCloud *cloud_;
  int tag_;
};

namespace {

constexpr TColor kSelectedText = 0xFFFFFF;
constexpr TColor kSelectedBack = 0x000000;
constexpr TColor kHoverText = 0x000000;

} // namespace

// ---- TZyTagItem ----

TZyTagItem::TZyTagItem(TZyTagItems *collection) : collection_(collection) {}

TZyTagItem::~TZyTagItem() {
  // A label whose click is still being handled must not be deleted outright; FreeLabel sees to
  // that.
  if (collection_ && collection_->Cloud())
    collection_->Cloud()->FreeLabel(label_);
  else
    delete label_;
}

int TZyTagItem::Index() const {
  return collection_ ? collection_->IndexOf(this) : -1;
}

void TZyTagItem::SetLevel(int value) {
  // Level() - 1 indexes the font sizes and a colour row, so it must stay in 0 to 4. The next
  // rebuild overwrites the value with one computed from Count.
  level_ = std::clamp(value, 1, 5);
  if (collection_)
    collection_->Changed(this);
}

void TZyTagItem::SetName(const QString &value) {
  if (value == name_)
    return;
  name_ = value;
  if (collection_) {
    collection_->indexValid_ = false;
    collection_->Changed(this);
  }
}

void TZyTagItem::Assign(const TZyTagItem &source) {
  name_ = source.name_;
  if (collection_)
    collection_->indexValid_ = false;
  if (label_)
    label_->setText(name_);
  SetLevel(source.level_);
  Data = source.Data;
}

// ---- TZyTagItems ----

TZyTagItems::TZyTagItems(TZyTagCloud *cloud) : cloud_(cloud) {}

TZyTagItems::~TZyTagItems() = default;

int TZyTagItems::IndexOf(const TZyTagItem *item) const {
  // position_ gives the answer without a search, so whatever moves items has to renumber them, as
  // Append and Delete do.
  return item && item->collection_ == this ? item->position_ : -1;
}

QString TZyTagItems::Key(const QString &name) {
  // Folds A to Z only, so "Qt" and " qt " are one tag while "É" and "é" are two.
  QString key = TrimBlanks(name);
  for (QChar &c : key)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + ('a' - 'A'));
  return key;
}

void TZyTagItems::Append(std::unique_ptr<TZyTagItem> item) {
  item->position_ = int(items_.size());
  items_.push_back(std::move(item));
  // A valid lookup is extended rather than thrown away. The first item with a key keeps it, as in
  // the rebuild in FindTagItem.
  if (indexValid_) {
    const QString key = Key(items_.back()->Name());
    if (!key.isEmpty() && !index_.contains(key))
      index_.insert(key, int(items_.size()) - 1);
  }
  Changed(nullptr);
}

TZyTagItem *TZyTagItems::Add() {
  if (cloud_)
    return cloud_->CreateTagItem();
  Append(std::make_unique<TZyTagItem>(this));
  return items_.back().get();
}

void TZyTagItems::Delete(int index) {
  if (index < 0 || index >= Count())
    return;
  items_.erase(items_.begin() + index);
  for (size_t i = size_t(index); i < items_.size(); ++i)
    items_[i]->position_ = int(i);
  // Positions after index have shifted, and the lookup stores positions.
  indexValid_ = false;
  Changed(nullptr);
}

void TZyTagItems::Clear() {
  if (items_.empty())
    return;
  items_.clear();
  index_.clear();
  indexValid_ = true;
  Changed(nullptr);
}

void TZyTagItems::Changed(TZyTagItem *item) {
  Update(item);
}

void TZyTagItems::Update(TZyTagItem *item) {
  if (!cloud_)
    return;
  // With an item only its label is redrawn; without one the set of items has changed and all
  // labels are rebuilt.
  if (item)
    cloud_->DrawLabel(item);
  else
    cloud_->UpdateTagItems();
}

TZyTagItem *TZyTagItems::FindTagItem(const QString &name) const {
  const QString key = Key(name);
  if (key.isEmpty())
    return nullptr;
  if (!indexValid_) {
    index_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
      const QString k = Key(items_[i]->Name());
      if (!k.isEmpty() && !index_.contains(k))
        index_.insert(k, int(i));
    }
    indexValid_ = true;
  }
  const auto it = index_.constFind(key);
  return it == index_.constEnd() ? nullptr : items_[size_t(*it)].get();
}

TZyTagItem *TZyTagItems::AddTag(const QString &name) {
  TZyTagItem *item = FindTagItem(name);
  if (item) {
    ++item->Count;
  } else {
    // Add appends the item while its name is still empty, so Append has no key to enter; the
    // lookup is filled here once the name is set. A blank name is never found and adds a new item
    // on every call.
    item = Add();
    item->name_ = name;
    item->Count = 1;
    const QString key = Key(name);
    if (indexValid_ && !key.isEmpty() && !index_.contains(key))
      index_.insert(key, item->Index());
  }
  // A new count can move the lowest or highest one and with it the level of every word, so all are
  // redone.
  if (cloud_)
    cloud_->UpdateTagItems();
  return item;
}

void TZyTagItems::SetTagList(const QStringList &lines) {
  if (lines.isEmpty())
    return;
  // Collation with letter case folded away, and stable, so that of two
  // spellings of one tag the earlier line names the item.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<QCollatorSortKey> keys;
  keys.reserve(size_t(lines.size()));
  for (const QString &line : lines)
    keys.push_back(collator.sortKey(line.toCaseFolded()));
  std::vector<int> order(size_t(lines.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });

  if (cloud_)
    cloud_->BeginUpdate();
  Clear();
  for (int i : order) {
    const QString &line = lines[i];
    // Spellings merge by Key, not by collation. The lines "b", "a", "B" sort to a, b, B and give a
    // with Count 1 and b with Count 2.
    if (TZyTagItem *item = FindTagItem(line))
      ++item->Count;
    else
      AddTag(line);
  }
  if (cloud_)
    cloud_->EndUpdate();
}

// ---- TZyTagCloud ----

const std::array<std::array<TColor, 5>, 9> TZyTagCloud::kTagColors{{
    {0xCFCFCF, 0xB3B3B3, 0x979797, 0x7A7A7A, 0x424242},
    {0xC0C4D1, 0x98B2D2, 0x5069BC, 0x464BC2, 0x1A2688},
    {0xC0DFC3, 0x99D298, 0x76BE84, 0x46C276, 0x1A883D},
    {0xE0D5C7, 0xCFBEA7, 0xBEA687, 0xAC8E66, 0x715B3E},
    {0xCAAAF5, 0xAB77EF, 0x6D1ADB, 0x5414A8, 0x3B0E76},
    {0x9D7D56, 0x9D7C89, 0xB579BF, 0xB471E7, 0xAA00DB},
    {0x4F0032, 0x7D004D, 0xA70023, 0x0DDD51, 0x98F001},
    {0x0ABAB7, 0x1B8FC5, 0x155CD1, 0x110DE5, 0x7108F3},
    {0x2CB575, 0x28BFA6, 0x24BDC7, 0x22A7D0, 0x1F5FDC},
}};

TZyTagCloud::TZyTagCloud(QWidget *parent)
    : QWidget(parent), tagItems_(std::make_unique<TZyTagItems>(this)),
      layout_(new TZyFlowLayout(this)) {}

TZyTagCloud::~TZyTagCloud() {
  // Items own their labels; free them while the layout still exists.
  updateCount_ = 1;
  tagItems_.reset();
}

TZyTagItem *TZyTagCloud::CreateTagItem() {
  tagItems_->Append(std::make_unique<TZyTagItem>(tagItems_.get()));
  return tagItems_->items_.back().get();
}

int TZyTagCloud::LevelOf(int count, long double rmin, long double factor) {
  // factor spreads the square roots over 0 to 24, and dividing by 6 makes four steps of it. Counts
  // from 1 to 25 give rmin 1 and factor 6: 1 is level 1, 4 is level 2, 10 is ceil(2.16) + 1 = 4,
  // 25 is level 5.
  const long double level = std::ceil((std::sqrt((long double)count) - rmin) * factor / 6) + 1;
  // The highest count can land a hair above the last boundary.
  return int(std::min<long double>(level, 5));
}

void TZyTagCloud::BeginUpdate() {
  ++updateCount_;
}

void TZyTagCloud::EndUpdate() {
  // Of nested calls only the outermost rebuilds. A surplus call is set back to 0, so it cannot
  // cancel a later BeginUpdate.
  if (--updateCount_ <= 0) {
    updateCount_ = 0;
    UpdateTagItems();
  }
}

void TZyTagCloud::FreeLabel(QLabel *label) {
  if (label && label == clickedLabel_) {
    // A click handler rebuilt the words: the clicked one is still inside its
    // own event handler.
    label->hide();
    label->deleteLater();
    clickedLabel_ = nullptr;
  } else {
    delete label;
  }
}

void TZyTagCloud::FreeLabels() {
  // The layout items go first, since deleting a label makes its parent's layout look for and drop
  // the item that holds it.
  layout_->TakeAll();
  for (const auto &item : tagItems_->items_) {
    FreeLabel(item->label_);
    item->label_ = nullptr;
  }
}

void TZyTagCloud::UpdateTagItems() {
  if (updateCount_ > 0)
    return;
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  FreeLabels();
  auto &items = tagItems_->items_;
  if (!items.empty()) {
    const auto [lo, hi] =
        std::minmax_element(items.begin(), items.end(),
                            [](const auto &a, const auto &b) { return a->Count < b->Count; });
    const long double rmin = std::sqrt((long double)(*lo)->Count);
    const long double rmax = std::sqrt((long double)(*hi)->Count);
    // With all counts equal there is no spread to divide by; factor 0 puts every word at level 1.
    const long double factor = rmin < rmax ? 24 / (rmax - rmin) : 0;
    for (const auto &item : items)
      item->level_ = LevelOf(item->Count, rmin, factor);
    QList<QWidget *> labels;
    labels.reserve(qsizetype(items.size()));
    for (const auto &item : items)
      labels.append(NewLabel(item.get()));
    // Shown before they join the layout: showing a child activates its
    // parent's layout, which would run once per word.
    for (QWidget *label : labels)
      label->show();
    layout_->AddWidgets(labels);
  }
  setUpdatesEnabled(updates);
  updateGeometry();
  layout_->invalidate();
}

QString TZyTagCloud::CaptionOf(const TZyTagItem *item) const {
  if (visibleCount_)
    return item->Name() + QLatin1Char('(') + QString::number(item->Count) + QLatin1Char(')');
  return item->Name();
}

TColor TZyTagCloud::SchemeColorOf(const TZyTagItem *item) const {
  // Rows are the schemes 0 to 8, columns the levels 1 to 5; SetTagColorIndex, SetLevel and LevelOf
  // keep to these ranges.
  return kTagColors[size_t(tagColorIndex_)][size_t(item->Level() - 1)];
}

QLabel *TZyTagCloud::NewLabel(TZyTagItem *item) {
  auto *label = new TZyTagLabel(this, item->Index());
  // Set before DrawLabel, which on a null label_ would call CreateLabel and come back here without
  // end.
  item->label_ = label;
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setCursor(Qt::PointingHandCursor);
  DrawLabel(item);
  return label;
}

void TZyTagCloud::CreateLabel(TZyTagItem *item) {
  QLabel *label = NewLabel(item);
  label->show();
  layout_->AddWidgets({label});
}

void TZyTagCloud::SetLabelColors(QLabel *label, TColor text, TColor back, bool opaque) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ColorToQColor(text));
  if (opaque)
    p.setColor(QPalette::Window, ColorToQColor(back));
  label->setPalette(p);
  label->setAutoFillBackground(opaque);
}

void TZyTagCloud::DrawLabel(TZyTagItem *item) {
  if (updateCount_ > 0)
    return;
  if (!item->label_) {
    CreateLabel(item); // draws it
    return;
  }
  QLabel *label = item->label_;
  QFont f = font();
  f.setBold(true);
  f.setPointSize(kLevelFontSizes[size_t(item->Level() - 1)]);
  label->setFont(f);
  if (item->Index() == ItemIndex())
    SetLabelColors(label, kSelectedText, kSelectedBack, true);
  else
    SetLabelColors(label, SchemeColorOf(item), 0, false);
  const QString caption = CaptionOf(item);
  label->setText(caption);
  label->setToolTip(caption);
}

int TZyTagCloud::ItemIndex() const {
  // Delete and Clear leave itemIndex_ alone; an index past the end is dropped here when next read.
  if (tagItems_->Count() > 0 && itemIndex_ < tagItems_->Count())
    return itemIndex_;
  itemIndex_ = -1;
  return -1;
}

void TZyTagCloud::SetItemIndex(int value) {
  const int count = tagItems_->Count();
  if (count == 0 || value < -1 || value >= count || value == ItemIndex())
    return;
  // The test above has called ItemIndex(), so old is -1 or a valid position. The new index is
  // stored before the redraws because DrawLabel compares against it.
  const int old = itemIndex_;
  itemIndex_ = value;
  if (old >= 0)
    DrawLabel(tagItems_->Items(old));
  if (value >= 0)
    DrawLabel(tagItems_->Items(value));
}

TZyTagItem *TZyTagCloud::GetSelectedItem() const {
  const int index = ItemIndex();
  return index < 0 ? nullptr : tagItems_->Items(index);
}

void TZyTagCloud::SetTagColorIndex(int value) {
  if (value < 0 || value > 8 || value == tagColorIndex_)
    return;
  tagColorIndex_ = value;
  UpdateTagItems();
}

void TZyTagCloud::SetVisibleCount(bool value) {
  if (value == visibleCount_)
    return;
  visibleCount_ = value;
  UpdateTagItems();
}

TZyTagItem *TZyTagCloud::ItemOfLabelTag(int tag) const {
  // A label keeps the index it was made with, and one awaiting deletion may outlive its item.
  return tag >= 0 && tag < tagItems_->Count() ? tagItems_->Items(tag) : nullptr;
}

void TZyTagCloud::LabelClick(int index) {
  TZyTagItem *item = ItemOfLabelTag(index);
  if (!item)
    return;
  SetItemIndex(index);
  // The selection is set first so that the handler already finds the item selected. Marking the
  // label lets FreeLabel spare it if the handler rebuilds the words; item is not touched after the
  // emit, as it may be gone.
  clickedLabel_ = item->label_;
  emit OnTagItemClick(this, item);
  clickedLabel_ = nullptr;
}

void TZyTagCloud::LabelEnter(int index) {
  TZyTagItem *item = ItemOfLabelTag(index);
  if (item && item->label_ && index != ItemIndex())
    SetLabelColors(item->label_, kHoverText, 0, false);
}

void TZyTagCloud::LabelLeave(int index) {
  TZyTagItem *item = ItemOfLabelTag(index);
  if (!item || !item->label_)
    return;
  if (index == ItemIndex())
    SetLabelColors(item->label_, kSelectedText, kSelectedBack, true);
  else
    SetLabelColors(item->label_, SchemeColorOf(item), 0, false);
}

int TZyTagCloud::heightForWidth(int width) const {
  return layout_->heightForWidth(width);
}

QSize TZyTagCloud::sizeHint() const {
  // Never narrower than the widest word; the height is worked out for the present width, so the
  // hint changes as the widget is resized.
  const int w = std::max(width(), layout_->minimumSize().width());
  return QSize(w, heightForWidth(w));
}

void TZyTagCloud::mouseReleaseEvent(QMouseEvent *event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit OnClick();
}

} // namespace zy

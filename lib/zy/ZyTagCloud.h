#pragma once

// A block of clickable words, one per distinct tag, sized and coloured by how
// often the tag occurs. The cloud knows nothing of where the tags come from:
// it takes a list of tag texts, counts equal ones and ranks the counts.

#include "ZyColors.h"

#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

namespace zy {

class TZyTagCloud;
class TZyTagItems;
class TZyFlowLayout;

class TZyTagItem {
public:
  explicit TZyTagItem(TZyTagItems *collection);
  virtual ~TZyTagItem();
  TZyTagItem(const TZyTagItem &) = delete;
  TZyTagItem &operator=(const TZyTagItem &) = delete;

  TZyTagItems *Collection() const { return collection_; }
  int Index() const;

  int Level() const { return level_; }
  // Clamped into 1..5.
  void SetLevel(int value);
  const QString &Name() const { return name_; }
  void SetName(const QString &value);
  int Count = 0;
  quint32 Data = 0; // free for the user

  QLabel *Label() const { return label_; }

  // Copies Name, Level and Data; Count stays.
  virtual void Assign(const TZyTagItem &source);

private:
  friend class TZyTagCloud;
  friend class TZyTagItems;
  TZyTagItems *collection_;
  int position_ = -1; // index in the collection
  int level_ = 1;
  QString name_;
  QLabel *label_ = nullptr; // owned
};

class TZyTagItems {
public:
  explicit TZyTagItems(TZyTagCloud *cloud = nullptr);
  virtual ~TZyTagItems();
  TZyTagItems(const TZyTagItems &) = delete;
  TZyTagItems &operator=(const TZyTagItems &) = delete;

  TZyTagCloud *Cloud() const { return cloud_; }
  int Count() const { return int(items_.size()); }
  TZyTagItem *Items(int index) const { return items_.at(size_t(index)).get(); }
  int IndexOf(const TZyTagItem *item) const;

  // A new item at the end (the cloud's CreateTagItem makes it when there is a cloud).
  TZyTagItem *Add();
  void Delete(int index);
  void Clear();

  // Sorts a copy of the lines and makes one counted item per distinct tag.
  // An empty list changes nothing.
  void SetTagList(const QStringList &lines);
  // First item whose trimmed name equals the trimmed name, ASCII letter case
  // ignored; nullptr for a blank name or when none matches.
  TZyTagItem *FindTagItem(const QString &name) const;
  // Raises the count of the matching item or adds a new one with count 1.
  TZyTagItem *AddTag(const QString &name);

protected:
  // Change notification: nullptr for the whole collection, else one item.
  virtual void Update(TZyTagItem *item);

private:
  friend class TZyTagItem;
  friend class TZyTagCloud;
  static QString Key(const QString &name);
  void Append(std::unique_ptr<TZyTagItem> item);
  void Changed(TZyTagItem *item);

  TZyTagCloud *cloud_;
  std::vector<std::unique_ptr<TZyTagItem>> items_;
  mutable QHash<QString, int> index_; // key -> first item with it
  mutable bool indexValid_ = true;
};

class TZyTagCloud : public QWidget {
  Q_OBJECT
public:
  explicit TZyTagCloud(QWidget *parent = nullptr);
  ~TZyTagCloud() override;

  // Font sizes (points) of levels 1..5.
  static constexpr std::array<int, 5> kLevelFontSizes{9, 10, 11, 14, 16};
  // Word colours by scheme and level, 0x00BBGGRR.
  static const std::array<std::array<TColor, 5>, 9> kTagColors;

  // Level 1..5 of a count, given the square roots of the lowest count and
  // the factor 24 / (rmax - rmin) (0 when all counts are equal).
  static int LevelOf(int count, long double rmin, long double factor);

  TZyTagItems *TagItems() const { return tagItems_.get(); }

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  // Recomputes the levels and rebuilds every word; nothing while updating.
  void UpdateTagItems();

  int ItemIndex() const;
  void SetItemIndex(int value);
  void ClearSelection() { SetItemIndex(-1); }
  TZyTagItem *GetSelectedItem() const;

  int TagColorIndex() const { return tagColorIndex_; }
  void SetTagColorIndex(int value);
  bool VisibleCount() const { return visibleCount_; }
  void SetVisibleCount(bool value);

  // The caption a word shows: "name(count)" or the name alone.
  QString CaptionOf(const TZyTagItem *item) const;
  // The word colour an item has when it is neither selected nor hovered.
  TColor SchemeColorOf(const TZyTagItem *item) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

signals:
  // A word was clicked; the item is selected by then.
  void OnTagItemClick(zy::TZyTagCloud *sender, zy::TZyTagItem *item);
  // A click on the cloud itself, between the words.
  void OnClick();

protected:
  virtual TZyTagItem *CreateTagItem();
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  friend class TZyTagItems;
  friend class TZyTagLabel;
  friend class TZyTagItem;
  void FreeLabel(QLabel *label);
  void FreeLabels();
  QLabel *NewLabel(TZyTagItem *item);
  void CreateLabel(TZyTagItem *item);
  void DrawLabel(TZyTagItem *item);
  void SetLabelColors(QLabel *label, TColor text, TColor back, bool opaque);
  void LabelClick(int index);
  void LabelEnter(int index);
  void LabelLeave(int index);
  TZyTagItem *ItemOfLabelTag(int tag) const;

  std::unique_ptr<TZyTagItems> tagItems_;
  TZyFlowLayout *layout_;
  QLabel *clickedLabel_ = nullptr; // while its click handlers run
  int updateCount_ = 0;
  mutable int itemIndex_ = -1;
  int tagColorIndex_ = 0;
  bool visibleCount_ = true;
};

} // namespace zy

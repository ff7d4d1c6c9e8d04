#pragma once

// A list of files in five styles: large icons, small icons, list, report and
// thumbnails. In the thumbnail style each item is drawn with a reduced
// picture of its file, made once (at once or by worker threads), kept in the
// cache file and found again by the digest of the file name.

#include "HashLists.h"
#include "ThumbMaker.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemDelegate;
class QAbstractItemView;
class QFont;
class QLineEdit;
class QListView;
class QPainter;
class QStackedLayout;
class QTreeView;

namespace zy {

enum TImageViewStyle { ivsIcon, ivsSmallIcon, ivsList, ivsReport, ivsThumbnail };
enum TIVThumbnailMode { tmDraft, tmFine };
enum TMakeThreadPriority { mpLower, mpNormal, mpHigher };
enum THotTrackStyle { htUnderlineHot = 1, htUnderlineCold = 2 };

// The text in lines of at most width pixels, broken at words (or inside a
// word wider than a line); the last of maxLines ends in an ellipsis when
// text is left over. Line breaks in the text count as blanks.
QStringList WrapCaption(const QString &text, const QFont &font, int width, int maxLines);

class TImageListView;
class TImageListModel;
class TMakeThumbThread;

class TImageListItem {
public:
  QString FileName() const { return m_fileName; }
  const TDigest &Digest() const { return m_digest; }
  // 0: no thumbnail yet; -1: the file is missing or a ".url" file; above 0:
  // offset of the thumbnail in the cache file.
  int64_t CacheOffset() const { return m_cacheOffset; }
  bool HasThumbnail() const { return m_cacheOffset > 0; }
  int ImageWidth() const { return m_imageWidth; }
  int ImageHeight() const { return m_imageHeight; }
  quint32 ItemID() const { return m_itemId; }
  bool InThread() const { return m_inThread; }

  QString Caption() const { return m_caption; }
  void SetCaption(const QString &caption);
  int ImageIndex() const { return m_imageIndex; }
  void SetImageIndex(int index);
  QStringList SubItems() const { return m_subItems; }
  void SetSubItems(const QStringList &texts);
  QVariant Data() const { return m_data; }
  void SetData(const QVariant &data) { m_data = data; }
  bool Checked() const { return m_checked; }
  void SetChecked(bool checked);
  // Marked as cut (waiting to be pasted elsewhere): its image is drawn faded.
  bool Cut() const { return m_cut; }
  void SetCut(bool cut);

  bool Selected() const;
  void SetSelected(bool selected);
  bool Focused() const;
  void SetFocused(bool focused);
  int Index() const { return m_row; }
  TImageListView *ListView() const { return m_view; }

  void Update();      // redraw
  void Delete();      // removes the item from its list (and frees it)
  void EditCaption(); // starts an in-place edit of the caption

  // Copies everything but the id; the id is the source's, raised until no
  // other item of this list carries it.
  void Assign(const TImageListItem &source);

private:
  friend class TImageListItems;
  friend class TImageListView;
  friend class TImageListModel;
  friend class TMakeThumbThread;
  explicit TImageListItem(TImageListView *view) : m_view(view) {}

  TImageListView *m_view;
  quint64 m_serial = 0; // never reused; threads find their item by it
  TFileStamp m_stamp;   // the file as it was when its thumbnail making began
  int m_row = -1;
  QString m_fileName;
  TDigest m_digest{};
  int64_t m_cacheOffset = 0;
  int m_imageWidth = 0, m_imageHeight = 0;
  quint32 m_itemId = 0;
  bool m_inThread = false;
  bool m_deferred = false; // its file is to be made once the thumbnail style shows it
  QString m_caption;
  int m_imageIndex = -1;
  QStringList m_subItems;
  QVariant m_data;
  bool m_checked = false;
  bool m_cut = false;
};

// The items of a view. List fillers clear the view (between BeginUpdate and
// EndUpdate) and add one item per entry with Add, then set its caption,
// image index, sub-items (report columns), data and check state. Items keep
// their id for their lifetime; their address is stable until they are deleted.
class TImageListItems {
public:
  // Adds an item for a file (the caption becomes the file's name part) and
  // starts its thumbnail. Answers nullptr only when an event handler of the
  // view deleted the new item again.
  TImageListItem *Add(const QString &fileName);
  TImageListItem *Item(int index) const { return m_items.at(size_t(index)).get(); }
  int Count() const { return int(m_items.size()); }
  void Delete(int index);
  // Every item, last to first; the id counter starts again at 0.
  void Clear();
  void Assign(const TImageListItems &source);
  quint32 NextId() const { return m_nextId; }
  void SetNextId(quint32 id) { m_nextId = id; } // for tests of the wrap-around

private:
  friend class TImageListView;
  friend class TImageListItem;
  friend class TImageListModel;
  explicit TImageListItems(TImageListView *view) : m_view(view) {}
  quint32 takeId(quint32 from);
  void renumber(int from);

  TImageListView *m_view;
  std::vector<std::unique_ptr<TImageListItem>> m_items;
  QHash<quint32, int> m_idUse; // id -> items carrying it
  quint32 m_nextId = 0;
};

class TImageListView : public QWidget {
  Q_OBJECT
public:
  // Sender, item, bitmap to fill, handled.
  using TILVLoadImageEvent =
      std::function<void(TImageListView *, TImageListItem *, QImage &, bool &)>;
  using TILVMakeThumbEvent = std::function<void(TImageListView *, TImageListItem *)>;
  using TILVDrawThumbEvent =
      std::function<void(TImageListView *, TImageListItem *, QPainter *, QStyle::State)>;
  using TILVEditedEvent = std::function<void(TImageListView *, TImageListItem *, QString &)>;
  // Sender, item, its caption editor (nullptr if it is no line edit).
  using TILVEditorEvent = std::function<void(TImageListView *, TImageListItem *, QLineEdit *)>;
  using TILVCompare = std::function<int(const TImageListItem *, const TImageListItem *)>;

  // Files that come into being only when needed (archive members). CanMake
  // tells, on the view's thread, whether the owner can make a missing file;
  // Make makes it on a thumbnail worker and answers whether it now exists,
  // giving up when stopped() answers true. Such files are made only by
  // worker threads and only for the thumbnail style: in the other styles no
  // thumbnail is seen, so they wait until the view turns to it.
  struct TFileMaker {
    std::function<bool(const QString &fileName)> CanMake;
    std::function<bool(const QString &fileName, const std::function<bool()> &stopped)> Make;
  };

  explicit TImageListView(QWidget *parent = nullptr);
  ~TImageListView() override;

  TImageListItems *Items() { return m_items.get(); }
  TImageListItem *Selected() const; // first selected, nullptr when none
  QList<TImageListItem *> SelectedItems() const;
  int SelCount() const;
  TImageListItem *ItemFocused() const;
  TImageListItem *GetItemAt(const QPoint &viewportPos) const;
  TImageListItem *ItemBySerial(quint64 serial) const { return m_bySerial.value(serial); }
  void ClearSelection();
  void AddItem(const QString &text, const QVariant &data);
  void Clear();
  void BeginUpdate();
  void EndUpdate();

  TImageViewStyle ViewStyle() const { return m_style; }
  void SetViewStyle(TImageViewStyle style);
  int ThumbSize() const { return m_thumbSize; }
  void SetThumbSize(int size);
  TIVThumbnailMode ThumbnailMode() const { return m_mode; }
  void SetThumbnailMode(TIVThumbnailMode mode) { m_mode = mode; }
  bool UseThread() const { return m_useThread; }
  void SetUseThread(bool on);
  TMakeThreadPriority Priority() const { return m_priority; }
  void SetPriority(TMakeThreadPriority p) { m_priority = p; }
  int SearchBytes() const { return m_searchBytes; }
  void SetSearchBytes(int n) { m_searchBytes = n < 0 ? 0 : n; }
  QColor SelColor() const { return m_selColor; }
  void SetSelColor(const QColor &c);
  bool SelColorEnabled() const { return m_selColorEnabled; }
  void SetSelColorEnabled(bool on);
  QColor DrawSelColor() const { return m_drawSelColor; }
  bool ThumbCheckBoxes() const { return m_thumbCheckBoxes; }
  void SetThumbCheckBoxes(bool on);
  bool CheckBoxes() const { return m_checkBoxes; }
  void SetCheckBoxes(bool on);
  bool HideSelection() const { return m_hideSelection; }
  void SetHideSelection(bool on);
  bool HotTrack() const { return m_hotTrack; }
  void SetHotTrack(bool on);
  int HotTrackStyles() const { return m_hotTrackStyles; }
  void SetHotTrackStyles(int styles) { m_hotTrackStyles = styles; }
  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool on) { m_readOnly = on; }
  bool MultiSelect() const;
  void SetMultiSelect(bool on);

  // Image lists: the row of an item's ImageIndex, drawn at its own size.
  void SetLargeImages(const QList<QPixmap> &images);
  const QList<QPixmap> &LargeImages() const { return m_largeImages; }
  bool HasLargeImages() const { return m_hasLargeImages; }
  void SetSmallImages(const QList<QPixmap> &images);
  const QList<QPixmap> &SmallImages() const { return m_smallImages; }
  // ThumbSize + 8 square; its one image is the checkerboard.
  QImage ThumbImage() const { return m_checkerboard; }

  // Report columns: caption and width.
  void AddColumn(const QString &caption, int width);
  void ClearColumns();
  int ColumnCount() const { return int(m_columns.size()); }
  QString ColumnCaption(int i) const { return m_columns.at(i).caption; }
  int ColumnWidth(int i) const;
  void SetColumnWidth(int i, int width);
  void CustomSort(const TILVCompare &compare);

  // Thumbnail cache.
  QString CacheFileName() const { return m_cacheName; }
  void SetCacheFileName(const QString &name);
  QString CacheFile() const { return m_cache.FileName(); }
  bool CacheOpened() const { return m_cache.IsOpen(); }
  void CloseCache() { m_cache.Close(); }
  THashList &CacheIndex() { return m_cache.Index(); }
  // Appends the bitmap as the item's thumbnail. With check set, nothing is
  // written for an item no longer in the list. Opening the cache may throw.
  void WriteThumbnail(TImageListItem *item, const QImage &bitmap, bool check);
  // The item's thumbnail, or without one its large (else small) icon.
  bool ReadThumbnail(TImageListItem *item, QImage &bitmap);

  TGraphicClassList &GraphicClassList() { return m_graphicClasses; }

  // Thumbnail making and threads.
  void MakeThumbnail(TImageListItem *item);
  void TerminateThreads();
  // Slots and queue, for the owner and tests: the items of the running
  // threads (nullptr for an empty slot) and the waiting items, oldest first.
  TImageListItem *ThreadItem(int slot) const;
  QList<TImageListItem *> QueuedItems() const;
  bool ThreadsIdle() const { return !m_slots[0] && !m_slots[1]; }
  void SetFileMaker(TFileMaker maker) { m_fileMaker = std::move(maker); }

  // Events (assign a callable; none by default).
  TILVLoadImageEvent OnLoadImage;
  TILVMakeThumbEvent OnMakeThumbnail;
  TILVMakeThumbEvent OnCaptionChange;
  TILVDrawThumbEvent OnBeforeDrawThumbnail;
  TILVDrawThumbEvent OnAfterDrawThumbnail;
  TILVEditedEvent OnEdited;
  // A caption edit opens; the owner may limit what it takes.
  TILVEditorEvent OnEditorCreated;

  // The view showing the items in the current style (list or report).
  QAbstractItemView *ActiveView() const;
  QListView *ListWidget() const { return m_list; }
  QTreeView *ReportWidget() const { return m_tree; }

  // Geometry of an item in the thumbnail style, from its bounds.
  QRect ThumbIconRect(const QRect &bounds) const;
  QRect ThumbLabelRect(const QRect &bounds) const;
  QRect ThumbCheckRect(const QRect &bounds) const;
  QSize ThumbItemSize() const;
  // The large-icon style: the caption of a row as drawn under its icon, and
  // the width each of its lines may take.
  QStringList IconCaptionLines(int row) const;
  int IconCaptionRoom() const;

signals:
  void SelectionChanged();
  void CurrentChanged(zy::TImageListItem *item);
  void DblClick();
  void ColumnClick(int column);
  void ItemChecked(zy::TImageListItem *item);
  // The file maker could not make the item's file.
  void FileMakeFailed(zy::TImageListItem *item);

protected:
  virtual void DoAfterDrawThumbnail(TImageListItem *item, QPainter *p, QStyle::State state);
  virtual void DoBeforeDrawThumbnail(TImageListItem *item, QPainter *p, QStyle::State state);
  virtual void DoCaptionChange(TImageListItem *item);
  virtual void DoMakeThumbnail(TImageListItem *item);
  virtual void DoLoadImage(TImageListItem *item, QImage &bitmap, bool &handled);

  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TImageListItem;
  friend class TImageListItems;
  friend class TImageListModel;
  friend class TCaptionDelegate;
  friend class TThumbDelegate;
  friend class TMakeThumbThread;

  struct Column {
    QString caption;
    int width;
  };
  // What the owner or a graphic class gave for an item, before reduction.
  struct TPicture {
    QImage image;
    QSize size;          // of the source picture; empty when the owner supplied it
    bool scaled = false; // already reduced to ThumbSize
    bool found = false;
  };

  void itemAdded(TImageListItem *item);
  void itemRemoving(TImageListItem *item);
  void lookupThumbnail(TImageListItem *item);
  // Enters the item's result (an offset, or 0 / -1 for none) for its digest.
  void enterInIndex(TImageListItem *item);
  void updateItem(TImageListItem *item);
  void rebuildCheckerboard();
  void applyStyle();
  QSize iconCellSize() const;
  // The widest a caption's row may be in the list and small-icon styles; 0
  // in the others.
  int captionCellLimit() const;
  void redrawIfSelectionShown();
  void drawThumbnailItem(QPainter *p, const QRect &bounds, TImageListItem *item,
                         QStyle::State state);

  // The ways of making, shared by the direct way and the threads' steps.
  bool makeThumbFromExif(TImageListItem *item, int64_t tiffOffset, bool check);
  TGraphicClass offerPicture(TImageListItem *item, bool fileExists, TPicture &picture);
  void finishThumbFromFile(TImageListItem *item, TPicture picture, bool check);
  void makeThumbFromFile(TImageListItem *item, bool fileExists);
  bool canMakeFile(const QString &fileName) const;
  void makeDeferredThumbnails();

  // Threads: only ever called on this object's thread.
  void startThumbThread(TImageListItem *item);
  void thumbThreadTerminate(TMakeThumbThread *thread);
  TMakeThumbThread *newThread(TImageListItem *item, int slot);

  std::unique_ptr<TImageListItems> m_items;
  TImageListModel *m_model;
  QStackedLayout *m_stack;
  QListView *m_list;
  QWidget *m_listViewport; // the one the check-box clicks are taken from
  QTreeView *m_tree;
  class TThumbDelegate *m_thumbDelegate;
  QAbstractItemDelegate *m_defaultDelegate;
  QHash<quint64, TImageListItem *> m_bySerial;
  quint64 m_nextSerial = 1;
  int m_updateDepth = 0;

  static constexpr int kIconCellChars = 11;
  static constexpr int kIconCaptionLines = 3;
  static constexpr int kIconCellGap = 6;
  QSize m_iconCell; // an item's size in the large-icon style

  TImageViewStyle m_style = ivsIcon;
  int m_thumbSize = 160;
  TIVThumbnailMode m_mode = tmFine;
  bool m_useThread = false;
  TMakeThreadPriority m_priority = mpNormal;
  int m_searchBytes = 32;
  QColor m_selColor, m_drawSelColor;
  bool m_selColorEnabled = false;
  bool m_thumbCheckBoxes = false;
  bool m_checkBoxes = false;
  bool m_hideSelection = true;
  bool m_hotTrack = false;
  int m_hotTrackStyles = 0;
  bool m_readOnly = false;
  QList<QPixmap> m_largeImages, m_smallImages;
  bool m_hasLargeImages = false;
  QImage m_checkerboard;
  std::vector<Column> m_columns;

  QString m_cacheName;
  TThumbCacheFile m_cache;
  TGraphicClassList m_graphicClasses;
  TFileMaker m_fileMaker;

  TImageListItem *m_editingItem = nullptr;
  quint64 m_mouseDownSerial = 0;

  TMakeThumbThread *m_slots[2] = {nullptr, nullptr};
  std::deque<quint64> m_queue; // serials of waiting items
  QList<QPointer<TMakeThumbThread>> m_liveThreads;
  std::shared_ptr<struct TThumbHandOver> m_handOver;
  bool m_destroying = false;
};

} // namespace zy

/*
 * Shows a set of files as icons, small icons, a plain list, a report table or painted thumbnails,
 * all over one item store. A list widget and a tree widget share one model and one selection, and
 * the current style decides which of them is on top. Adding an item hashes its name, looks the
 * digest up in the thumbnail cache and, when no usable record is found, makes the picture at once,
 * on a worker thread or later. Owner callbacks can delete items while a step is running, so steps
 * that go on after such a call keep the item's serial and look the item up again. Items enter and
 * leave the store between the model's begin and end calls, because both views read that store
 * directly.
 */
#include "ImageListView.h"

#include "BitmapUtils.h"
#include "MakeThumbThread.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace zy {

// ---------------------------------------------------------------- model

class TImageListModel : public QAbstractTableModel {
public:
  explicit TImageListModel(TImageListView *view) : QAbstractTableModel(view), m_view(view) {}

  // Rows are top-level only: a valid parent has no children, which keeps the tree view flat. The
  // count comes straight from the item store, so the store may change only between a begin call
  // and its end call below.
  int rowCount(const QModelIndex &parent = {}) const override {
    return parent.isValid() ? 0 : m_view->m_items->Count();
  }
  int columnCount(const QModelIndex &parent = {}) const override {
    // Column 0 must exist even before a column is added, since the captions of every style live
    // there.
    return parent.isValid() ? 0 : std::max(1, m_view->ColumnCount());
  }

  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount())
      return {};
    const TImageListItem *it = m_view->m_items->Item(index.row());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (col == 0)
        return it->Caption();
      // Sub-items start at column 1, so column 3 shows m_subItems[2]. An item with fewer texts
      // than the view has columns shows empty cells.
      return col - 1 < it->m_subItems.size() ? it->m_subItems[col - 1] : QString();
    case Qt::DecorationRole: {
      // The thumbnail style paints its own pictures in drawThumbnailItem, so the model offers none
      // there.
      if (col != 0 || m_view->m_style == ivsThumbnail)
        return {};
      const QList<QPixmap> &list =
          m_view->m_style == ivsIcon ? m_view->m_largeImages : m_view->m_smallImages;
      if (it->m_imageIndex < 0 || it->m_imageIndex >= list.size())
        return {};
      const QPixmap &image = list[it->m_imageIndex];
      // A cut item is shown with the greyed form of its image, which QIcon derives from the normal
      // one.
      return it->m_cut ? QIcon(image).pixmap(image.size(), QIcon::Disabled) : image;
    }
    case Qt::CheckStateRole:
      if (col == 0 && m_view->m_checkBoxes && m_view->m_style != ivsThumbnail)
        return it->m_checked ? Qt::Checked : Qt::Unchecked;
      // An invalid value, unlike Unchecked, makes the standard delegate draw no box at all. The
      // thumbnail style relies on this because it paints its own box.
      return {};
    default:
      return {};
    }
  }

  bool setData(const QModelIndex &index, const QVariant &value, int role) override {
    if (!index.isValid() || index.column() != 0 || index.row() >= rowCount())
      return false;
    TImageListItem *it = m_view->m_items->Item(index.row());
    if (role == Qt::CheckStateRole) {
      it->SetChecked(value.toInt() == Qt::Checked);
      // Only changes that come through the views are announced. Calling SetChecked from code
      // changes the box without this signal.
      emit m_view->ItemChecked(it);
      return true;
    }
    if (role != Qt::EditRole)
      return false;
    // The owner's OnEdited handler runs before the new caption is stored and may delete the item.
    // The serial survives that, and the second lookup gives null when the item is gone.
    const quint64 serial = it->m_serial;
    QString s = value.toString();
    if (m_view->OnEdited)
      m_view->OnEdited(m_view, it, s);
    if ((it = m_view->ItemBySerial(serial)))
      it->SetCaption(s);
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex &index) const override {
    if (!index.isValid())
      return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (index.column() == 0 && !m_view->m_readOnly)
      f |= Qt::ItemIsEditable;
    if (index.column() == 0 && m_view->m_checkBoxes && m_view->m_style != ivsThumbnail)
      f |= Qt::ItemIsUserCheckable;
    return f;
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < m_view->ColumnCount())
      return m_view->ColumnCaption(section);
    return {};
  }

  // Covers all columns of the row, so the report repaints sub-items as well as the caption.
  void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
  void beginInsert(int row) { beginInsertRows({}, row, row); }
  void endInsert() { endInsertRows(); }
  void beginRemove(int row) { beginRemoveRows({}, row, row); }
  void endRemove() { endRemoveRows(); }
  void beginReset() { beginResetModel(); }
  void endReset() { endResetModel(); }

  // Reorders rows by a stable sort; selection and current item follow.
  void sortRows(const TImageListView::TILVCompare &compare) {
    auto &items = m_view->m_items->m_items;
    // Views hold persistent indexes for selection, current item and open editors, and these name
    // rows, not items. The serials note which item each index meant before the sort; afterwards
    // each index moves to that item's new row. An index on row 0, column 1, whose item sorts to
    // row 4 becomes row 4, column 1.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<quint64> serials;
    for (const QModelIndex &i : before)
      serials.push_back(items[size_t(i.row())]->m_serial);
    // A negative result puts the first item in front. Items that compare as 0 keep their order, so
    // sorting by name and then by type leaves the names in order within each type.
    std::stable_sort(items.begin(), items.end(),
                     [&](const auto &a, const auto &b) { return compare(a.get(), b.get()) < 0; });
    // The rows must be renumbered before the loop below, which reads m_row of the items it finds.
    m_view->m_items->renumber(0);
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k)
      after.append(index(m_view->ItemBySerial(serials[size_t(k)])->m_row, before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
  }

private:
  TImageListView *m_view;
};

// Breaks a caption into at most maxLines lines of the given width. The line before the limit is
// reached is taken as wrapped; the last one allowed takes all the remaining text and is shortened
// with an ellipsis. With maxLines 3, a long name gives two full lines and a third holding the
// start of the rest.
QStringList WrapCaption(const QString &caption, const QFont &font, int width, int maxLines) {
  // A file name may hold line breaks; each line drawn must stay one line.
  QString text = caption;
  for (QChar c :
       {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    text.replace(c, QLatin1Char(' '));
  const QFontMetrics fm(font);
  // A width of at least 1 keeps the layout going even when the cell leaves no room for text.
  width = std::max(1, width);
  QTextLayout layout(text, font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  QStringList lines;
  while (lines.size() < std::max(1, maxLines)) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(width);
    if (lines.size() == maxLines - 1) {
      // Takes the text from this line's start to the end of the caption, not just this line, so
      // that elidedText can see there is more and add the ellipsis.
      lines.append(fm.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
      break;
    }
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

// ---------------------------------------------------------------- delegate

// Shows the owner each caption editor it opens, in every style.
class TCaptionDelegate : public QStyledItemDelegate {
public:
  explicit TCaptionDelegate(TImageListView *view) : QStyledItemDelegate(view), m_view(view) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The cast gives null when the standard editor is not a line edit, so a handler has to be
    // ready for a null editor.
    if (m_view->OnEditorCreated && index.row() < m_view->m_items->Count())
      m_view->OnEditorCreated(m_view, m_view->m_items->Item(index.row()),
                              qobject_cast<QLineEdit *>(editor));
    return editor;
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    if (m_view->m_style == ivsIcon)
      return m_view->m_iconCell;
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Small icons take the limit as their fixed width, so their cells line up. In the list style
    // it is only an upper bound: with a limit of 298, a caption 120 wide stays at 120 and one 500
    // wide is cut to 298. A limit of 0 leaves the standard size.
    if (const int limit = m_view->captionCellLimit(); limit > 0)
      size.setWidth(m_view->m_style == ivsSmallIcon ? limit : std::min(size.width(), limit));
    return size;
  }

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_view->m_style == ivsIcon && index.row() < m_view->m_items->Count()) {
      // The text is broken here with the same routine that callers of IconCaptionLines use, and
      // joined by line separators, so the style draws these lines.
      option->text = m_view->IconCaptionLines(index.row()).join(QChar::LineSeparator);
      // Right under the icon, however few its lines.
      option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    }
  }

  TImageListView *m_view;
};

class TThumbDelegate : public TCaptionDelegate {
public:
  explicit TThumbDelegate(TImageListView *view) : TCaptionDelegate(view) {}

  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    if (index.row() >= m_view->m_items->Count())
      return;
    m_view->drawThumbnailItem(p, option.rect, m_view->m_items->Item(index.row()), option.state);
  }
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return m_view->ThumbItemSize();
  }
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    // Remembers which item is being edited so that drawThumbnailItem leaves out its caption, which
    // would otherwise show around the editor. destroyEditor clears it again.
    m_view->m_editingItem =
        index.row() < m_view->m_items->Count() ? m_view->m_items->Item(index.row()) : nullptr;
    return TCaptionDelegate::createEditor(parent, option, index);
  }
  void destroyEditor(QWidget *editor, const QModelIndex &index) const override {
    m_view->m_editingItem = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &) const override {
    const QRect label = m_view->ThumbLabelRect(option.rect);
    // Places the editor over the label's top left with the label's width but its own height, since
    // a one-line editor need not fill the two-line label.
    editor->setGeometry(label.left(), label.top(), label.width(), editor->sizeHint().height());
  }
};

// ---------------------------------------------------------------- items

void TImageListItem::SetCaption(const QString &caption) {
  m_caption = caption;
  Update();
}

void TImageListItem::SetImageIndex(int index) {
  m_imageIndex = index;
  Update();
}

void TImageListItem::SetSubItems(const QStringList &texts) {
  m_subItems = texts;
  Update();
}

void TImageListItem::SetChecked(bool checked) {
  m_checked = checked;
  Update();
}

void TImageListItem::SetCut(bool cut) {
  if (m_cut == cut)
    return;
  m_cut = cut;
  Update();
}

// The row is negative while an item is not in the list. The item methods test for that before they
// use the model or the selection.
bool TImageListItem::Selected() const {
  if (m_row < 0)
    return false;
  return m_view->m_list->selectionModel()->isRowSelected(m_row, {});
}

void TImageListItem::SetSelected(bool selected) {
  if (m_row < 0)
    return;
  // Selects whole rows because isRowSelected and selectedRows count a row only when all of its
  // columns are selected. With column 0 alone, an item in a report of several columns would not
  // count as selected.
  m_view->m_list->selectionModel()->select(
      m_view->m_model->index(m_row, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
          QItemSelectionModel::Rows);
}

bool TImageListItem::Focused() const {
  return m_row >= 0 && m_view->m_list->selectionModel()->currentIndex().row() == m_row;
}

// Moves the current item without touching the selection. Taking the focus away acts only when this
// item has it, so another item's focus is never cleared by mistake.
void TImageListItem::SetFocused(bool focused) {
  if (m_row < 0)
    return;
  auto *sel = m_view->m_list->selectionModel();
  if (focused)
    sel->setCurrentIndex(m_view->m_model->index(m_row, 0), QItemSelectionModel::NoUpdate);
  else if (Focused())
    sel->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void TImageListItem::Update() {
  if (m_row >= 0)
    m_view->updateItem(this);
}

void TImageListItem::Delete() {
  if (m_row >= 0)
    m_view->m_items->Delete(m_row);
}

void TImageListItem::EditCaption() {
  if (m_row >= 0 && !m_view->m_readOnly)
    m_view->ActiveView()->edit(m_view->m_model->index(m_row, 0));
}

// Copies the content but not the serial, the row or the view, so the target stays the same entry
// in its own list.
void TImageListItem::Assign(const TImageListItem &source) {
  if (&source == this)
    return;
  m_caption = source.m_caption;
  m_imageIndex = source.m_imageIndex;
  m_subItems = source.m_subItems;
  m_data = source.m_data;
  m_checked = source.m_checked;
  m_fileName = source.m_fileName;
  m_digest = source.m_digest;
  m_cacheOffset = source.m_cacheOffset;
  m_imageWidth = source.m_imageWidth;
  m_imageHeight = source.m_imageHeight;
  m_inThread = source.m_inThread;
  // An id is unique within a list. The target's own id is given up first, so an item whose id
  // already equals the source's gets it back. If another item of the list holds the source's id 7,
  // the target gets the next free one, for example 8. An item outside a list copies the id as it
  // is.
  if (m_row >= 0) {
    TImageListItems *items = m_view->m_items.get();
    if (--items->m_idUse[m_itemId] <= 0)
      items->m_idUse.remove(m_itemId);
    m_itemId = items->takeId(source.m_itemId);
  } else {
    m_itemId = source.m_itemId;
  }
  Update();
}

// Finds the first free id from the given one upwards and marks it as used. With 5 and 6 taken,
// asking for 5 gives 7. The value 0xFFFFFFFF is never handed out: the search goes from 0xFFFFFFFE
// back to 0.
quint32 TImageListItems::takeId(quint32 from) {
  quint32 id = from == 0xFFFFFFFFu ? 0 : from;
  while (m_idUse.contains(id))
    id = id + 1 == 0xFFFFFFFFu ? 0 : id + 1;
  ++m_idUse[id];
  return id;
}

// Rows before the given one are left alone, because removing an entry shifts only those after it.
void TImageListItems::renumber(int from) {
  for (size_t i = size_t(from); i < m_items.size(); ++i)
    m_items[i]->m_row = int(i);
}

// Gives the new item its serial and id, puts it in the store, and only then runs itemAdded, which
// sets the caption and looks for a thumbnail. Owner callbacks run inside that step, so the item
// may be deleted before this returns.
TImageListItem *TImageListItems::Add(const QString &fileName) {
  auto item = std::unique_ptr<TImageListItem>(new TImageListItem(m_view));
  TImageListItem *it = item.get();
  it->m_fileName = fileName;
  it->m_serial = m_view->m_nextSerial++;
  it->m_itemId = takeId(m_nextId);
  m_nextId = it->m_itemId + 1 == 0xFFFFFFFFu ? 0 : it->m_itemId + 1;
  const int row = Count();
  m_view->m_model->beginInsert(row);
  m_items.push_back(std::move(item));
  // The row is set only once the item is in the store. Until then it is negative and Update does
  // nothing, so no change is reported for a row that does not exist yet.
  it->m_row = row;
  m_view->m_bySerial.insert(it->m_serial, it);
  m_view->m_model->endInsert();
  const quint64 serial = it->m_serial;
  m_view->itemAdded(it);
  // Looks the item up again instead of returning the pointer, so the result is null when a
  // callback deleted it.
  return m_view->ItemBySerial(serial);
}

void TImageListItems::Delete(int index) {
  TImageListItem *it = Item(index);
  // Comes first, while the item is still whole, so its worker can be stopped and the pointers and
  // serials the view keeps for it cleared.
  m_view->itemRemoving(it);
  m_view->m_model->beginRemove(index);
  if (--m_idUse[it->m_itemId] <= 0)
    m_idUse.remove(it->m_itemId);
  // The serial and id must be released before the erase, which destroys the item they are read
  // from.
  m_view->m_bySerial.remove(it->m_serial);
  m_items.erase(m_items.begin() + index);
  renumber(index);
  m_view->m_model->endRemove();
}

// Every item is first detached from workers, editor and mouse state; then the store is emptied
// inside one model reset rather than row by row.
void TImageListItems::Clear() {
  for (int i = Count() - 1; i >= 0; --i)
    m_view->itemRemoving(Item(i));
  m_view->m_model->beginReset();
  m_items.clear();
  m_idUse.clear();
  m_view->m_bySerial.clear();
  // Ids start again at 0, but the serial counter does not. A late lookup by an old serial
  // therefore finds nothing instead of hitting a new item.
  m_nextId = 0;
  m_view->m_model->endReset();
  // A cleared list starts again at its top: the views lay out later and
  // would otherwise keep the old offset for the next items.
  for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_view->m_list),
                               static_cast<QAbstractItemView *>(m_view->m_tree)}) {
    v->verticalScrollBar()->setValue(0);
    v->horizontalScrollBar()->setValue(0);
  }
}

// Replaces the whole list by copies. The copies do not go through itemAdded, so no caption
// callback runs and no thumbnail is looked up or made: they take over the source's digest and
// cache offset instead.
void TImageListItems::Assign(const TImageListItems &source) {
  if (&source == this)
    return;
  m_view->BeginUpdate();
  Clear();
  for (const auto &src : source.m_items) {
    auto item = std::unique_ptr<TImageListItem>(new TImageListItem(m_view));
    TImageListItem *it = item.get();
    it->m_serial = m_view->m_nextSerial++;
    const int row = Count();
    m_view->m_model->beginInsert(row);
    m_items.push_back(std::move(item));
    it->m_row = row;
    m_view->m_bySerial.insert(it->m_serial, it);
    // Takes an id before the item's own Assign, because that call releases the current id of a
    // listed item before taking the source's.
    it->m_itemId = takeId(src->m_itemId);
    m_view->m_model->endInsert();
    // Runs after the row is in the model, since it ends with an Update that reports the row as
    // changed.
    it->Assign(*src);
  }
  m_view->EndUpdate();
}

// ---------------------------------------------------------------- view

TImageListView::TImageListView(QWidget *parent)
    : QWidget(parent), m_items(new TImageListItems(this)), m_model(new TImageListModel(this)),
      m_handOver(std::make_shared<TThumbHandOver>()) {
  m_handOver->view = this;
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_list = new QListView(this);
  m_tree = new QTreeView(this);
  m_list->setModel(m_model);
  m_tree->setModel(m_model);
  // A view makes a selection model of its own when it gets a model. The tree is given the list's
  // one instead, so that selection and current item survive a change of style. The tree's first
  // one is then no longer needed and is deleted.
  QItemSelectionModel *unused = m_tree->selectionModel();
  m_tree->setSelectionModel(m_list->selectionModel());
  delete unused;
  m_tree->setRootIsDecorated(false);
  m_tree->setUniformRowHeights(true);
  m_tree->setItemsExpandable(false);
  m_tree->setAllColumnsShowFocus(true);
  m_tree->header()->setSectionsClickable(true);
  m_tree->header()->setStretchLastSection(false);
  for (QAbstractItemView *v :
       {static_cast<QAbstractItemView *>(m_list), static_cast<QAbstractItemView *>(m_tree)}) {
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(v, &QAbstractItemView::doubleClicked, this, [this] { emit DblClick(); });
  }
  m_list->setMovement(QListView::Static);
  m_list->setResizeMode(QListView::Adjust);
  // Mouse events reach the viewport, not the list itself, so the filter for the thumbnail check
  // boxes sits there. The pointer is kept for the destructor, which must take the filter off
  // again.
  m_listViewport = m_list->viewport();
  m_listViewport->installEventFilter(this);
  m_listViewport->setAttribute(Qt::WA_Hover);
  m_stack->addWidget(m_list);
  m_stack->addWidget(m_tree);
  m_thumbDelegate = new TThumbDelegate(this);
  m_defaultDelegate = new TCaptionDelegate(this);
  m_list->setItemDelegate(m_defaultDelegate);
  m_tree->setItemDelegate(new TCaptionDelegate(this));
  connect(m_tree->header(), &QHeaderView::sectionClicked, this,
          [this](int c) { emit ColumnClick(c); });
  // One pair of connections is enough for both widgets, because they share this selection model.
  connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { emit SelectionChanged(); });
  connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &cur) {
            emit CurrentChanged(
                cur.isValid() && cur.row() < m_items->Count() ? m_items->Item(cur.row()) : nullptr);
          });
  m_selColor = m_drawSelColor = palette().color(QPalette::Highlight);
  m_graphicClasses = TGraphicClassList::Defaults();
  m_cache.SetFileName(QString());
  rebuildCheckerboard();
  // Comes last because it uses both views, the delegates and the empty item store set up above.
  applyStyle();
}

TImageListView::~TImageListView() {
  // Set before anything is stopped: a thread that ends from now on starts no queued work, and
  // mouse events and layouts leave the items alone.
  m_destroying = true;
  TerminateThreads();
  {
    QMutexLocker lock(&m_handOver->mutex);
    // The hand-over object is held by shared pointer, so threads can still read it after this. The
    // flag changes under its mutex so that no thread sees it halfway through a step.
    m_handOver->alive = false;
  }
  // Steps already handed over are dropped, which wakes their threads.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  for (const QPointer<TMakeThumbThread> &t : std::as_const(m_liveThreads))
    if (t) {
      // Waits for each thread before deleting it, as a running QThread must not be destroyed.
      // Threads that already finished and deleted themselves have turned their QPointer null and
      // are passed over.
      t->wait();
      delete t.data();
    }
  m_cache.Close();
  // The lists send their viewports events while they are torn down; the
  // filter must not see a list that is half gone.
  m_listViewport->removeEventFilter(this);
  // The views go before the model they show, and the model before the items, which are released
  // only after this body ends.
  delete m_list;
  delete m_tree;
  delete m_model;
}

QAbstractItemView *TImageListView::ActiveView() const {
  return m_style == ivsReport ? static_cast<QAbstractItemView *>(m_tree) : m_list;
}

// With several items selected this is the topmost row, since the selection model does not return
// rows in a fixed order.
TImageListItem *TImageListView::Selected() const {
  int best = -1;
  for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
    if (best < 0 || i.row() < best)
      best = i.row();
  return best < 0 ? nullptr : m_items->Item(best);
}

QList<TImageListItem *> TImageListView::SelectedItems() const {
  QList<int> rows;
  for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
    rows.append(i.row());
  std::sort(rows.begin(), rows.end());
  QList<TImageListItem *> out;
  for (int r : rows)
    out.append(m_items->Item(r));
  return out;
}

int TImageListView::SelCount() const {
  return int(m_list->selectionModel()->selectedRows().size());
}

TImageListItem *TImageListView::ItemFocused() const {
  const QModelIndex cur = m_list->selectionModel()->currentIndex();
  return cur.isValid() && cur.row() < m_items->Count() ? m_items->Item(cur.row()) : nullptr;
}

TImageListItem *TImageListView::GetItemAt(const QPoint &viewportPos) const {
  const QModelIndex i = ActiveView()->indexAt(viewportPos);
  return i.isValid() && i.row() < m_items->Count() ? m_items->Item(i.row()) : nullptr;
}

void TImageListView::ClearSelection() {
  m_list->selectionModel()->clearSelection();
}

// The text serves as the item's file name, so its caption is what follows the last slash. The data
// is set only after Add has run its callbacks, which therefore do not see it yet.
void TImageListView::AddItem(const QString &text, const QVariant &data) {
  const quint64 serial = m_nextSerial;
  m_items->Add(text);
  if (TImageListItem *it = ItemBySerial(serial))
    it->SetData(data);
}

void TImageListView::Clear() {
  BeginUpdate();
  m_items->Clear();
  EndUpdate();
}

// Calls nest: only the outermost pair switches painting off and on. Two calls to BeginUpdate need
// two to EndUpdate, and an extra EndUpdate does nothing.
void TImageListView::BeginUpdate() {
  if (m_updateDepth++ == 0) {
    m_list->setUpdatesEnabled(false);
    m_tree->setUpdatesEnabled(false);
  }
}

void TImageListView::EndUpdate() {
  if (m_updateDepth > 0 && --m_updateDepth == 0) {
    m_list->setUpdatesEnabled(true);
    m_tree->setUpdatesEnabled(true);
  }
}

void TImageListView::updateItem(TImageListItem *item) {
  if (item->m_row >= 0 && item->m_row < m_items->Count())
    m_model->rowChanged(item->m_row);
}

// ---- styles and look

QSize TImageListView::ThumbItemSize() const {
  // The picture square is the thumbnail size plus 8. For size 100 and a line spacing of 15 the
  // cell is 108 + 8 = 116 wide and 4 + 108 + 4 + 30 + 4 = 150 high. The rectangles below divide
  // this same cell, so they must change together with it.
  const int img = m_thumbSize + 8;
  return QSize(img + 8, 4 + img + 4 + 2 * fontMetrics().lineSpacing() + 4);
}

QRect TImageListView::ThumbIconRect(const QRect &b) const {
  return QRect(b.left(), b.top() + 4, b.width(), m_thumbSize + 8);
}

QRect TImageListView::ThumbLabelRect(const QRect &b) const {
  const QRect icon = ThumbIconRect(b);
  // The label sits 4 pixels below the icon and is drawn 3 pixels higher.
  return QRect(b.left() + 2, icon.bottom() + 1 + 4 - 3, b.width() - 4,
               2 * fontMetrics().lineSpacing() + 2);
}

QRect TImageListView::ThumbCheckRect(const QRect &b) const {
  const QRect icon = ThumbIconRect(b);
  // The style draws the themed check box; its square sits 32 pixels in.
  return QRect(icon.left() + 32, icon.top() + 4, 16, 16);
}

int TImageListView::captionCellLimit() const {
  // A list column is as wide as its longest caption, up to the pane. Small
  // icons sit in cells of one width, wide enough for the names people give
  // files (about 25 Latin or 12 Japanese characters of the usual font), as
  // file managers' compact views allow a name.
  constexpr int kSmallIconCell = 200;
  // Deleting the list shows the report in its place, which lays itself out.
  if (m_destroying)
    return 0;
  // Small icons have a fixed width, but this limit follows the pane: a viewport 300 wide with a
  // spacing of 1 gives 298. At least 1 is returned, because 0 means no limit.
  if (m_style == ivsList)
    return std::max(1, m_list->viewport()->width() - 2 * m_list->spacing());
  return m_style == ivsSmallIcon ? kSmallIconCell : 0;
}

// Sets up the widgets for the current style and is called again whenever images, check boxes,
// sizes or fonts change what a cell needs. It can be run repeatedly without harm, since each
// branch sets the properties its style depends on.
void TImageListView::applyStyle() {
  const bool thumb = m_style == ivsThumbnail;
  m_stack->setCurrentWidget(m_style == ivsReport ? static_cast<QWidget *>(m_tree) : m_list);
  m_list->setItemDelegate(thumb ? static_cast<QAbstractItemDelegate *>(m_thumbDelegate)
                                : m_defaultDelegate);
  switch (m_style) {
  case ivsIcon:
  case ivsThumbnail:
    m_list->setViewMode(QListView::IconMode);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    if (!thumb) {
      // The icon size must be set before iconCellSize, which reads it back from the list to
      // measure the cell.
      m_list->setIconSize(m_largeImages.isEmpty() ? QSize(32, 32) : m_largeImages[0].size());
      m_iconCell = iconCellSize();
    }
    // Every item in a cell of one size, so rows are as tall as the cells and
    // names sit right under their icons.
    m_list->setGridSize(thumb ? ThumbItemSize() : m_iconCell + QSize(kIconCellGap, kIconCellGap));
    m_list->setSpacing(0);
    m_list->setWordWrap(true);
    m_list->setUniformItemSizes(true);
    break;
  case ivsSmallIcon:
  case ivsList:
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(m_style == ivsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
    m_list->setWrapping(true);
    // A name stays on one line; each column of the list takes the width of
    // its own longest name.
    m_list->setWordWrap(false);
    m_list->setUniformItemSizes(m_style == ivsSmallIcon);
    // An empty grid size turns off the fixed grid left by the icon and thumbnail styles, so the
    // delegate's size hints decide again.
    m_list->setGridSize(QSize());
    m_list->setSpacing(1);
    m_list->setIconSize(m_smallImages.isEmpty() ? QSize(16, 16) : m_smallImages[0].size());
    break;
  case ivsReport:
    m_tree->setIconSize(m_smallImages.isEmpty() ? QSize(16, 16) : m_smallImages[0].size());
    break;
  }
  // Icon mode lets items be dragged about by default; this keeps them in their places after the
  // view mode was changed.
  m_list->setMovement(QListView::Static);
  m_list->setMouseTracking(m_hotTrack);
  // Decorations and check boxes depend on the style.
  if (m_items->Count() > 0)
    emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_items->Count() - 1, 0));
  m_list->doItemsLayout();
}

QSize TImageListView::iconCellSize() const {
  QStyleOptionViewItem opt;
  opt.initFrom(m_list->viewport());
  opt.font = m_list->font();
  opt.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                 QStyleOptionViewItem::WrapText;
  if (m_checkBoxes)
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
  opt.decorationPosition = QStyleOptionViewItem::Top;
  opt.decorationSize = m_list->iconSize();
  opt.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
  // Measures the height with a sample caption of the full number of lines. A cell thus has room
  // for the longest caption, and names of one line do not make it smaller.
  opt.text = QStringList(kIconCaptionLines, QStringLiteral("M")).join(QChar::LineSeparator);
  const QSize need =
      m_list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), m_list);
  // As wide as a name of about eleven characters of the list's font, never
  // narrower than the icon.
  const int width = std::max(kIconCellChars * QFontMetrics(opt.font).averageCharWidth(),
                             opt.decorationSize.width() + 2 * kIconCellGap);
  return QSize(width, need.height());
}

int TImageListView::IconCaptionRoom() const {
  // What the style leaves a text under its icon: the cell less its margins
  // and any check box.
  QStyle *style = m_list->style();
  // The style keeps this margin on both sides of text. With a margin of 3 and a cell 90 wide, 84
  // remain; a check box 16 wide takes another 16 + 6 and leaves 62.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
  int room = m_iconCell.width() - 2 * margin;
  if (m_checkBoxes)
    room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_list) + 2 * margin;
  return std::max(1, room);
}

QStringList TImageListView::IconCaptionLines(int row) const {
  if (row < 0 || row >= m_items->Count())
    return {};
  return WrapCaption(m_items->Item(row)->m_caption, m_list->font(), IconCaptionRoom(),
                     kIconCaptionLines);
}

void TImageListView::SetViewStyle(TImageViewStyle style) {
  if (style == m_style)
    return;
  BeginUpdate();
  m_style = style;
  applyStyle();
  EndUpdate();
  // Deferred items wait for the thumbnail style, so entering it is the moment to make them.
  if (m_style == ivsThumbnail)
    makeDeferredThumbnails();
}

void TImageListView::makeDeferredThumbnails() {
  // Gathers serials first instead of working inside the loop, because making a thumbnail can call
  // the owner, who may add or delete items while the store is being walked.
  std::vector<quint64> serials;
  for (const auto &item : m_items->m_items)
    if (item->m_deferred)
      serials.push_back(item->m_serial);
  for (quint64 serial : serials)
    if (TImageListItem *item = ItemBySerial(serial)) {
      // Cleared before the attempt, because MakeThumbnail sets it again when the item still has to
      // wait.
      item->m_deferred = false;
      MakeThumbnail(item);
    }
}

// Both functions must be set before the maker is asked, so an item is put off only when something
// can later make its picture.
bool TImageListView::canMakeFile(const QString &fileName) const {
  return m_fileMaker.CanMake && m_fileMaker.Make && m_fileMaker.CanMake(fileName);
}

void TImageListView::SetThumbSize(int size) {
  if (size == m_thumbSize || size <= 0)
    return;
  m_thumbSize = size;
  rebuildCheckerboard();
  if (m_style == ivsThumbnail)
    applyStyle();
}

void TImageListView::rebuildCheckerboard() {
  const int n = m_thumbSize + 8;
  // Three bytes a pixel, with grey 128 and white 255 alternating along rows and columns. Each row
  // is fetched with scanLine, as QImage may pad its rows to a multiple of four bytes.
  m_checkerboard = QImage(n, n, QImage::Format_RGB888);
  for (int y = 0; y < n; ++y) {
    uchar *line = m_checkerboard.scanLine(y);
    for (int x = 0; x < n; ++x)
      std::fill_n(line + 3 * x, 3, uchar((x + y) % 2 == 0 ? 128 : 255));
  }
}

void TImageListView::redrawIfSelectionShown() {
  if (SelCount() > 0 && (ActiveView()->hasFocus() || !m_hideSelection))
    ActiveView()->viewport()->update();
}

void TImageListView::SetSelColor(const QColor &c) {
  // The chosen colour is kept even while it is switched off. Drawing then uses the palette's
  // highlight, and SetSelColorEnabled can bring the chosen one back by calling this again.
  m_selColor = c;
  m_drawSelColor = m_selColorEnabled ? m_selColor : palette().color(QPalette::Highlight);
  redrawIfSelectionShown();
}

void TImageListView::SetSelColorEnabled(bool on) {
  m_selColorEnabled = on;
  SetSelColor(m_selColor);
}

void TImageListView::SetThumbCheckBoxes(bool on) {
  m_thumbCheckBoxes = on;
  m_list->viewport()->update();
}

void TImageListView::SetCheckBoxes(bool on) {
  m_checkBoxes = on;
  applyStyle();
}

void TImageListView::SetHideSelection(bool on) {
  m_hideSelection = on;
  ActiveView()->viewport()->update();
}

void TImageListView::SetHotTrack(bool on) {
  m_hotTrack = on;
  m_list->setMouseTracking(on);
}

bool TImageListView::MultiSelect() const {
  return m_list->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TImageListView::SetMultiSelect(bool on) {
  const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  m_list->setSelectionMode(mode);
  m_tree->setSelectionMode(mode);
}

void TImageListView::SetLargeImages(const QList<QPixmap> &images) {
  m_largeImages = images;
  // Remembered apart from the list itself: once images were given, even an empty list, an item
  // without a matching one shows no picture instead of a blank square.
  m_hasLargeImages = true;
  if (m_style == ivsIcon)
    applyStyle();
  else
    m_list->viewport()->update();
}

void TImageListView::SetSmallImages(const QList<QPixmap> &images) {
  m_smallImages = images;
  if (m_style != ivsIcon && m_style != ivsThumbnail)
    applyStyle();
}

void TImageListView::AddColumn(const QString &caption, int width) {
  // Changing the number of columns resets the model, which also drops the selection and the
  // current item.
  m_model->beginReset();
  m_columns.push_back({caption, width});
  m_model->endReset();
  // The stored widths are put back for every column after the reset, not just for the new one.
  for (int i = 0; i < ColumnCount(); ++i)
    m_tree->header()->resizeSection(i, m_columns[size_t(i)].width);
}

void TImageListView::ClearColumns() {
  m_model->beginReset();
  m_columns.clear();
  m_model->endReset();
}

int TImageListView::ColumnWidth(int i) const {
  if (i < 0 || i >= ColumnCount())
    return 0;
  // The header knows widths the user has dragged, so it is asked first. The stored width serves
  // while the header has no such section yet.
  return m_tree->header()->count() > i ? m_tree->header()->sectionSize(i)
                                       : m_columns[size_t(i)].width;
}

void TImageListView::SetColumnWidth(int i, int width) {
  if (i < 0 || i >= ColumnCount())
    return;
  m_columns[size_t(i)].width = width;
  m_tree->header()->resizeSection(i, width);
}

void TImageListView::CustomSort(const TILVCompare &compare) {
  if (compare && m_items->Count() > 1)
    m_model->sortRows(compare);
}

void TImageListView::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange)
    ActiveView()->viewport()->update();
  // The cells are measured in the font's characters.
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) &&
      m_style == ivsIcon)
    applyStyle();
}

// Handles clicks on the painted check boxes, which the list does not know about. A press notes the
// item under it and a release toggles that item; the event then goes on to the list, so clicking a
// box also selects as usual.
bool TImageListView::eventFilter(QObject *watched, QEvent *event) {
  if (!m_destroying && watched == m_listViewport &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    auto *me = static_cast<QMouseEvent *>(event);
    const bool active = m_style == ivsThumbnail && m_checkBoxes && m_thumbCheckBoxes &&
                        me->button() == Qt::LeftButton;
    const QPoint pos = me->position().toPoint();
    const QModelIndex idx = m_list->indexAt(pos);
    TImageListItem *it =
        idx.isValid() && idx.row() < m_items->Count() ? m_items->Item(idx.row()) : nullptr;
    if (event->type() == QEvent::MouseButtonPress) {
      // Only a press inside the box counts, and 0 stands for no box. Keeping the serial rather
      // than the pointer covers an item deleted while the button is down.
      m_mouseDownSerial =
          active && it && ThumbCheckRect(m_list->visualRect(idx)).contains(pos) ? it->m_serial : 0;
    } else {
      // The release may fall anywhere on the same item. A press on the box of one item and a
      // release over another changes nothing.
      if (active && it && it->m_serial == m_mouseDownSerial) {
        it->SetChecked(!it->m_checked);
        emit ItemChecked(it);
      }
      m_mouseDownSerial = 0;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- drawing of the thumbnail style

namespace {
// The caption centred in rect, as many lines as fit.
void drawCaption(QPainter *p, const QRect &rect, const QString &text) {
  const int lineH = QFontMetrics(p->font()).lineSpacing();
  int y = rect.top();
  // The height decides the number of lines: a label 32 high with lines of 15 gives 2. At least one
  // line is drawn even if the rectangle is lower than that.
  for (const QString &l :
       WrapCaption(text, p->font(), rect.width(), std::max(1, rect.height() / lineH))) {
    p->drawText(QRect(rect.left(), y, rect.width(), lineH), Qt::AlignHCenter | Qt::AlignTop, l);
    y += lineH;
  }
}

// Paints a frame as four bars that lie inside the outer rectangle. The bottom and right edges add
// 1 because QRect counts its last pixel: for rows 0 to 9 and thickness 3 the lower bar starts at 9
// - 3 + 1 = 7 and covers 7, 8 and 9.
void drawRing(QPainter *p, const QRect &outer, int thickness, const QColor &c) {
  const QRect r = outer;
  p->fillRect(QRect(r.left(), r.top(), r.width(), thickness), c);
  p->fillRect(QRect(r.left(), r.bottom() - thickness + 1, r.width(), thickness), c);
  p->fillRect(QRect(r.left(), r.top(), thickness, r.height()), c);
  p->fillRect(QRect(r.right() - thickness + 1, r.top(), thickness, r.height()), c);
}
} // namespace

// Paints one cell in layers: background and frame, the owner's early hook, picture, check box,
// caption, focus frame and the owner's late hook. The order matters, since the early hook draws
// under the picture and the late one over everything.
void TImageListView::drawThumbnailItem(QPainter *p, const QRect &bounds, TImageListItem *item,
                                       QStyle::State state) {
  QWidget *viewport = m_list->viewport();
  if (bounds.right() < 0 || bounds.bottom() < 0 || bounds.left() >= viewport->width() ||
      bounds.top() >= viewport->height())
    return;
  // The save and restore pair spans both hooks, so whatever an owner changes on the painter does
  // not reach the next item.
  p->save();
  const bool enabled = isEnabled();
  const bool focus = m_list->hasFocus();
  // A hidden selection still shows while the list has the focus. Without the focus, a selection
  // that does show gets the grey frame instead of the selection colour.
  const bool selected = item->Selected() && (!m_hideSelection || focus);
  const bool hot = (state & QStyle::State_MouseOver) && m_hotTrack;
  const QColor frame = selected && enabled && focus ? m_drawSelColor : QColor(0xC0, 0xC0, 0xC0);

  QFont font = m_list->font();
  QColor textColor = palette().color(QPalette::Active, QPalette::Text);
  if (!enabled)
    textColor = palette().color(QPalette::Disabled, QPalette::Text);
  else if (hot)
    textColor = m_drawSelColor;
  if (m_hotTrack)
    font.setUnderline(hot ? (m_hotTrackStyles & htUnderlineHot) != 0
                          : (m_hotTrackStyles & htUnderlineCold) != 0);

  p->fillRect(bounds, palette().color(QPalette::Base));
  if (selected && enabled)
    drawRing(p, bounds.adjusted(1, 1, -1, -1), 3, frame);
  else
    drawRing(p, bounds, 1, hot && enabled ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xE9, 0xE9, 0xE9));

  DoBeforeDrawThumbnail(item, p, state);

  const QRect icon = ThumbIconRect(bounds);
  // Box sizes count both edges of the item, as the centring always has.
  const int boxW = bounds.width() + 1, boxH = icon.height() + 1;
  const int largeIndex = item->m_imageIndex;
  const bool hasLarge = largeIndex >= 0 && largeIndex < m_largeImages.size();
  QImage picture;
  QSize drawn;
  if (item->HasThumbnail()) {
    // A damaged or unreadable cache must not break painting, so a failed read counts as no picture
    // and falls back to the item's large image.
    try {
      picture = m_cache.Read(item->m_cacheOffset);
    } catch (const std::exception &) {
      picture = QImage();
    }
    if (picture.isNull() && m_hasLargeImages && hasLarge)
      picture = m_largeImages[largeIndex].toImage();
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
      // The longer side decides the ratio and pictures are never enlarged. For size 100, a picture
      // of 200 x 150 gives 0.5 and a drawn size of 100 x 75, while one of 60 x 40 stays as it is.
      const double r = double(m_thumbSize) / std::max(picture.width(), picture.height());
      drawn = r >= 1 ? picture.size()
                     : QSize(int(std::nearbyint(picture.width() * r)),
                             int(std::nearbyint(picture.height() * r)));
    }
  } else if (m_hasLargeImages) {
    if (hasLarge) {
      picture = m_largeImages[largeIndex].toImage();
      drawn = picture.size();
    }
  } else {
    // With no image list at all, a blank square in the background colour stands in for the
    // picture.
    picture = QImage(m_thumbSize, m_thumbSize, QImage::Format_RGB888);
    picture.fill(palette().color(QPalette::Base));
    drawn = picture.size();
  }
  // A picture without size draws nothing, but the item keeps its caption.
  if (!picture.isNull() && !drawn.isEmpty()) {
    // Centres the picture in the icon area. In a cell 116 wide, a picture 100 wide starts (117 -
    // 100) / 2 = 8 pixels in.
    const QPoint at(bounds.left() + (boxW - drawn.width()) / 2,
                    icon.top() + (boxH - drawn.height()) / 2);
    QImage part = picture.copy(0, 0, drawn.width(), drawn.height());
    if (!enabled) {
      // Dimmed: OR with the checkerboard, grey on every other pixel.
      part = part.convertToFormat(QImage::Format_RGB888);
      for (int y = 0; y < part.height(); ++y) {
        uchar *line = part.scanLine(y);
        for (int x = 0; x < part.width(); ++x)
          for (int k = 0; k < 3; ++k)
            line[3 * x + k] |= uchar((x + y) % 2 == 0 ? 128 : 255);
      }
    }
    if (item->m_cut)
      p->setOpacity(0.5);
    p->drawImage(at, part);
    // Opacity goes back to full so that only the picture of a cut item is faded, not its check box
    // and caption.
    p->setOpacity(1);
  }

  if (m_thumbCheckBoxes && m_checkBoxes) {
    QStyleOptionButton opt;
    opt.initFrom(m_list);
    opt.rect = ThumbCheckRect(bounds);
    opt.state = (item->m_checked ? QStyle::State_On : QStyle::State_Off) |
                (enabled ? QStyle::State_Enabled : QStyle::State_None);
    m_list->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, m_list);
  }

  if (item != m_editingItem) {
    p->setFont(font);
    p->setPen(textColor);
    drawCaption(p, ThumbLabelRect(bounds), item->m_caption);
  }

  if (state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect opt;
    opt.initFrom(m_list);
    opt.rect = bounds;
    opt.backgroundColor = palette().color(QPalette::Base);
    m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, p, m_list);
  }
  DoAfterDrawThumbnail(item, p, state);
  p->restore();
}

// ---- events

void TImageListView::DoAfterDrawThumbnail(TImageListItem *item, QPainter *p, QStyle::State s) {
  if (OnAfterDrawThumbnail)
    OnAfterDrawThumbnail(this, item, p, s);
}

void TImageListView::DoBeforeDrawThumbnail(TImageListItem *item, QPainter *p, QStyle::State s) {
  if (OnBeforeDrawThumbnail)
    OnBeforeDrawThumbnail(this, item, p, s);
}

void TImageListView::DoCaptionChange(TImageListItem *item) {
  if (OnCaptionChange)
    OnCaptionChange(this, item);
}

void TImageListView::DoMakeThumbnail(TImageListItem *item) {
  if (OnMakeThumbnail)
    OnMakeThumbnail(this, item);
}

void TImageListView::DoLoadImage(TImageListItem *item, QImage &bitmap, bool &handled) {
  if (OnLoadImage)
    OnLoadImage(this, item, bitmap, handled);
}

// ---- cache

void TImageListView::SetCacheFileName(const QString &name) {
  // Setting the same name again leaves the open cache as it is.
  if (name == m_cacheName)
    return;
  m_cacheName = name;
  m_cache.SetFileName(name);
}

void TImageListView::WriteThumbnail(TImageListItem *item, const QImage &bitmap, bool check) {
  // Opening comes before the try block, so a cache that cannot be opened raises its exception to
  // the caller. The routines here that make thumbnails catch it.
  m_cache.Open();
  if (check && ItemBySerial(item->m_serial) != item)
    return;
  try {
    // An offset of 0 or less means nothing was stored. The item then keeps its old offset and no
    // callback runs.
    const int64_t offset = m_cache.Append(item->m_digest, bitmap);
    if (offset <= 0)
      return;
    item->m_cacheOffset = offset;
    m_cache.SetStamp(item->m_digest, item->m_stamp);
    // Updates a record only when the index already has one for this digest. On the direct way a
    // new record is entered afterwards, by enterInIndex.
    const int i = CacheIndex().IndexOf(item->m_digest);
    if (i >= 0)
      CacheIndex().SetData(i, offset);
    updateItem(item);
    // Comes last because the owner's handler may delete the item; nothing here uses it afterwards.
    DoMakeThumbnail(item);
  } catch (const std::exception &) {
  }
}

// Gives the cached picture, or without one the item's image from the large list if that was ever
// set, else from the small list. On false the bitmap is left as it was. Unlike the painting code,
// this lets an exception from the cache reach the caller.
bool TImageListView::ReadThumbnail(TImageListItem *item, QImage &bitmap) {
  if (item->HasThumbnail()) {
    const QImage img = m_cache.Read(item->m_cacheOffset);
    if (img.isNull())
      return false;
    bitmap = img;
    return true;
  }
  const QList<QPixmap> &list = m_hasLargeImages ? m_largeImages : m_smallImages;
  if (item->m_imageIndex < 0 || item->m_imageIndex >= list.size())
    return false;
  bitmap = list[item->m_imageIndex].toImage();
  return true;
}

// ---- adding, looking up and making

void TImageListView::itemAdded(TImageListItem *item) {
  const QString &name = item->m_fileName;
  // "/a/b.jpg" becomes "b.jpg". A name without a slash is kept whole, as the search gives -1 and
  // the text then starts at 0.
  item->m_caption = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  // The exact name: "A.jpg" and "a.jpg" are two files here.
  item->m_digest = MD5String(name);
  const quint64 serial = item->m_serial;
  DoCaptionChange(item);
  if ((item = ItemBySerial(serial)))
    lookupThumbnail(item);
}

// Looks in the cache first and makes the picture only when there is no record or the file has
// changed. A cache that cannot be opened is not fatal: the thumbnail is then attempted without the
// index.
void TImageListView::lookupThumbnail(TImageListItem *item) {
  bool open = true;
  try {
    m_cache.Open();
  } catch (const std::exception &) {
    open = false;
  }
  if (open) {
    const int i = CacheIndex().IndexOf(item->m_digest);
    const int64_t data = i >= 0 ? CacheIndex().Item(i).data : 0;
    // A record of a file that changed since it was made is made again.
    if (i >= 0 && !(data > 0 && m_cache.IsStale(item->m_digest, item->m_fileName))) {
      item->m_cacheOffset = data;
      updateItem(item);
      return;
    }
  }
  const quint64 serial = item->m_serial;
  MakeThumbnail(item);
  // The direct way remembers failures too, so a file is tried once per cache.
  if (!m_useThread && m_cache.IsOpen())
    if ((item = ItemBySerial(serial)) && !item->m_deferred)
      enterInIndex(item);
}

void TImageListView::enterInIndex(TImageListItem *item) {
  const int i = CacheIndex().IndexOf(item->m_digest);
  if (i >= 0)
    CacheIndex().SetData(i, item->m_cacheOffset);
  else
    CacheIndex().Add(item->m_digest, item->m_cacheOffset);
}

void TImageListView::MakeThumbnail(TImageListItem *item) {
  // The stamp is taken before the file is read. If the file changes meanwhile, the picture is
  // stored with the older stamp, so a later stale test can notice it.
  item->m_stamp = FileStamp(item->m_fileName);
  const QFileInfo info(item->m_fileName);
  const bool url = info.suffix().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0;
  // Chooses the way by the kind of name. Something that is not a regular file but that the file
  // maker accepts goes to a thread in the thumbnail style and otherwise waits as deferred.
  // Shortcuts with the "url" suffix and other missing files are offered to the owner only. Regular
  // files go to a thread, or are made here and now.
  if (!url && !info.isFile() && canMakeFile(item->m_fileName)) {
    if (m_useThread && m_style == ivsThumbnail)
      startThumbThread(item);
    else
      item->m_deferred = true;
    return;
  }
  if (url || !info.isFile()) {
    // Clears any earlier offset first, so an item the owner has no picture for ends up without a
    // thumbnail.
    item->m_cacheOffset = -1;
    makeThumbFromFile(item, false);
    return;
  }
  if (m_useThread) {
    startThumbThread(item);
    return;
  }
  bool readError = false;
  const int64_t tiff = FindExifThumbnail(item->m_fileName, m_searchBytes, &readError);
  // An unreadable file gets no thumbnail; the list goes on with the next one.
  if (readError)
    return;
  const quint64 serial = item->m_serial;
  // The small picture embedded in a photo is tried first because it spares decoding the whole
  // file. When it fails, the full file is the fallback.
  if (tiff > 0 && makeThumbFromExif(item, tiff, false))
    return;
  if ((item = ItemBySerial(serial)))
    makeThumbFromFile(item, true);
}

// Tells whether the embedded picture settled the matter. True is also returned when a callback
// deleted the item, so that the caller does not go on to the full file for it. On false the caller
// tries the full file, which asks DoLoadImage once more.
bool TImageListView::makeThumbFromExif(TImageListItem *item, int64_t tiffOffset, bool check) {
  const quint64 serial = item->m_serial;
  try {
    TExifThumb exif;
    bool ok = ReadExifThumbnail(item->m_fileName, tiffOffset, exif);
    if (!exif.ifd1)
      return false;
    if (ok) {
      QImage bitmap;
      bool handled = false;
      DoLoadImage(item, bitmap, handled);
      if (!(item = ItemBySerial(serial)))
        return true;
      // The owner may supply a picture of its own; the embedded JPEG is decoded only when it did
      // not.
      if (!handled)
        bitmap = QImage::fromData(exif.jpeg, "jpeg");
      ok = !bitmap.isNull() && bitmap.width() > 0 && bitmap.height() > 0;
      if (ok) {
        ScaleThumbnail(bitmap, m_thumbSize, m_mode == tmFine);
        WriteThumbnail(item, bitmap, check);
        // The owner's OnMakeThumbnail may have deleted the item.
        if (!(item = ItemBySerial(serial)))
          return true;
      }
    }
    // The size noted in the photo's data is kept even when its thumbnail was unusable, but it does
    // not replace a size already known.
    if (exif.exifDir && item->m_imageWidth == 0) {
      item->m_imageWidth = exif.width;
      item->m_imageHeight = exif.height;
    }
    return ok;
  } catch (const std::exception &) {
    return false;
  }
}

// Asks the owner first, then a loader that handles the format by itself. A returned class with a
// format means the caller still has to decode the file. An empty class means nothing is left to
// do, and picture.found tells whether there is a picture.
TGraphicClass TImageListView::offerPicture(TImageListItem *item, bool fileExists,
                                           TPicture &picture) {
  const quint64 serial = item->m_serial;
  const QString file = item->m_fileName;
  QImage bitmap;
  bool handled = false;
  DoLoadImage(item, bitmap, handled);
  // A handler can also refuse: handled with an empty bitmap gives no picture and stops any
  // decoding of the file.
  if (handled) {
    // A picture without size is no picture.
    picture.found = !bitmap.isNull() && bitmap.width() > 0 && bitmap.height() > 0;
    picture.image = bitmap;
    // The size of the original is unknown for an owner's picture, so it stays invalid and
    // finishThumbFromFile stores 0 x 0.
    picture.size = QSize();
    return {};
  }
  if (!fileExists || !ItemBySerial(serial))
    return {};
  TGraphicClass cls = m_graphicClasses.ClassForFile(file);
  // A class without a format but with a load function does its own reading. Its failures are
  // swallowed and give no picture.
  if (cls.format.isEmpty() && cls.load) {
    try {
      const QImage img = cls.load(file);
      if (!img.isNull() && img.width() > 0 && img.height() > 0) {
        picture.image = FlattenToRgb888(img);
        picture.size = img.size();
        picture.found = true;
      }
    } catch (const std::exception &) {
    }
    return {};
  }
  return cls;
}

void TImageListView::finishThumbFromFile(TImageListItem *item, TPicture picture, bool check) {
  if (!picture.found)
    return;
  // These are the dimensions of the original picture, not of the thumbnail, and replace what the
  // Exif data gave earlier.
  item->m_imageWidth = picture.size.isValid() ? picture.size.width() : 0;
  item->m_imageHeight = picture.size.isValid() ? picture.size.height() : 0;
  // A picture that was already brought to size is not scaled a second time.
  if (!picture.scaled)
    ScaleThumbnail(picture.image, m_thumbSize, m_mode == tmFine);
  try {
    WriteThumbnail(item, picture.image, check);
  } catch (const std::exception &) {
  }
}

void TImageListView::makeThumbFromFile(TImageListItem *item, bool fileExists) {
  const quint64 serial = item->m_serial;
  const QString file = item->m_fileName;
  try {
    TPicture picture;
    const TGraphicClass cls = offerPicture(item, fileExists, picture);
    if (!(item = ItemBySerial(serial)))
      return;
    if (!picture.found && !cls.format.isEmpty()) {
      // The decoder gets the target size and reports the original one through the last argument,
      // which the item keeps as its dimensions.
      picture.image = DecodeForThumbnail(file, cls.format, m_thumbSize, &picture.size);
      picture.found = !picture.image.isNull();
    }
    finishThumbFromFile(item, picture, false);
  } catch (const std::exception &) {
  }
}

// ---- threads

TImageListItem *TImageListView::ThreadItem(int slot) const {
  // There are two slots, 0 and 1. The result is also null when the thread's item has been deleted
  // while it runs.
  if (slot < 0 || slot > 1 || !m_slots[slot])
    return nullptr;
  return ItemBySerial(m_slots[slot]->ItemSerial());
}

QList<TImageListItem *> TImageListView::QueuedItems() const {
  QList<TImageListItem *> out;
  for (quint64 s : m_queue)
    if (TImageListItem *it = ItemBySerial(s))
      out.append(it);
  return out;
}

TMakeThumbThread *TImageListView::newThread(TImageListItem *item, int slot) {
  auto *t = new TMakeThumbThread(m_handOver, item->m_serial, slot);
  m_slots[slot] = t;
  // A finished thread deletes itself through the event loop. The list of live threads holds
  // QPointers, which turn null then, and the next call here removes them.
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  m_liveThreads.removeAll(nullptr);
  m_liveThreads.append(t);
  item->m_inThread = true;
  return t;
}

// Starts a thread only when both slots are free; otherwise the item's serial waits in the queue.
// Thus a long list is worked off one after another as thumbThreadTerminate takes the next.
void TImageListView::startThumbThread(TImageListItem *item) {
  if (!m_slots[0] && !m_slots[1]) {
    static constexpr QThread::Priority kPriority[] = {QThread::LowestPriority, QThread::LowPriority,
                                                      QThread::NormalPriority};
    // The table has three entries, so m_priority must lie between 0 and 2.
    newThread(item, 0)->start(kPriority[m_priority]);
  } else {
    m_queue.push_back(item->m_serial);
  }
}

// Frees the ending thread's slot and starts the next queued item. The slot is cleared only if it
// still holds this very thread, so a newer one in the same place is kept.
void TImageListView::thumbThreadTerminate(TMakeThumbThread *thread) {
  const int slot = thread->Slot();
  if (TImageListItem *it = ItemBySerial(thread->ItemSerial())) {
    it->m_inThread = false;
    updateItem(it);
  }
  if (m_slots[slot] == thread)
    m_slots[slot] = nullptr;
  if (m_destroying)
    return;
  while (m_useThread && !m_queue.empty()) {
    TImageListItem *next = ItemBySerial(m_queue.front());
    m_queue.pop_front();
    // Items deleted while they waited leave their serials in the queue; these are skipped until a
    // living item is found.
    if (!next)
      continue;
    const int other = 1 - slot;
    // Prefers the other slot and uses the one just freed only when the other is busy. When the
    // thread in slot 0 ends and slot 1 is empty, the next one runs in slot 1.
    newThread(next, m_slots[other] ? slot : other)->start(QThread::NormalPriority);
    break;
  }
}

// Only asks the threads to stop and does not wait for them; the destructor does the waiting
// itself.
void TImageListView::TerminateThreads() {
  for (TMakeThumbThread *t : m_slots)
    if (t)
      t->Stop();
}

void TImageListView::itemRemoving(TImageListItem *item) {
  // Only the thread working on this item stops; the other slot goes on.
  if (item->m_inThread)
    for (TMakeThumbThread *t : m_slots)
      if (t && t->ItemSerial() == item->m_serial)
        t->Stop();
  // The editing pointer is compared with items while painting, so it must not outlive its item.
  if (m_editingItem == item)
    m_editingItem = nullptr;
  if (m_mouseDownSerial == item->m_serial)
    m_mouseDownSerial = 0;
}

// Switching threads off empties the queue by making each waiting item directly, then waits for the
// running ones. The flag is cleared first, so MakeThumbnail takes the direct way and ending
// threads start nothing new.
void TImageListView::SetUseThread(bool on) {
  if (on == m_useThread)
    return;
  m_useThread = on;
  if (on)
    return;
  while (!m_queue.empty()) {
    const quint64 serial = m_queue.front();
    m_queue.pop_front();
    if (TImageListItem *it = ItemBySerial(serial)) {
      it->m_inThread = false;
      MakeThumbnail(it);
      if ((it = ItemBySerial(serial)))
        updateItem(it);
    }
  }
  // The running threads still need this thread for their steps: serve them
  // until both slots are empty.
  if (!ThreadsIdle()) {
    // A nested event loop is used instead of a blocking wait, which would leave the threads
    // waiting for steps that this thread has to run. The timer looks every 5 milliseconds whether
    // both are done. Other events are handled meanwhile as well, so the list can change before
    // this returns.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
      if (ThreadsIdle())
        loop.quit();
    });
    poll.start(5);
    loop.exec();
  }
}

} // namespace zy

/*
 * Runs the modal page-property dialog: one sheet edits a page's title, tags and keywords, the
 * other its list of scraps. FormShow loads the page named by AppInf into PageItem and fills the
 * controls. From then on the rows of ListViewScrapFiles are the working copy, and each row made
 * from a stored scrap keeps a pointer into PageItem->Scraps. Browsing, archive picking and drops
 * feed that list through the entry fields or AppInf->PendingFiles. ButtonOKClick rebuilds a page
 * item from the controls, stores it and refreshes the changed parts of the main window, while done
 * clears the rows before the items they point at. Busy, set while the archive picker is open,
 * holds off OK, closing and drops.
 */
#include "QVPageProp.h"

#include "QVColumnFit.h"
#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVMemberJobs.h"
#include "QVNodeList.h"
#include "QVSelectArcFile.h"
#include "QVStepRunner.h"
#include "QVWaitCursor.h"
#include "lib/platform/SjisCodec.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyDropTarget.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyHtmlUtils.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyStrUtils.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVPageItem.h"
#include "src/db/QVScheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TFormPageProperty *FormPageProperty = nullptr;

namespace {

const char kDefaultPageTitle[] = "新しいページ";
const char kNoTitleMessage[] = "ページタイトルが設定されていません。";
const char kStoreFailedMessage[] = "ページ設定の更新に失敗しました。";
const char kInvalidNameMessage[] = "ファイル名として無効な文字が含まれています。";
const char kFolderDropMessage[] = "ディレクトリはドロップできません。";

// Item-data role of a row's stored scrap item.
constexpr int kScrapItemRole = Qt::UserRole;

// Columns of the scrap list.
enum { colFile, colType, colDate, colArc, colTags, colCount };
// Starting widths, in the order of the column enum above. BuildScrapSheet treats them as lower
// bounds where ColumnWidthFor asks for more, and then replaces the date entry with
// DateColumnWidth, so a new column needs an entry here as well as in the enum and the header
// labels.
const int kColumnWidths[colCount] = {200, 80, 90, 200, 200};
constexpr int kLeastWidth = 423;

// The controls in which Enter is left to the control (it never confirms).
const char *const kEnterKeepers[] = {"EditScrapFile",   "ZyComboBoxPageTitle", "EditPageTag",
                                     "EditArcFileName", "EditScrapTag",        "MemoKeyword"};

QLabel *FieldLabel(QWidget *parent, const char *name, const char *caption, QWidget *buddy) {
  auto *label = new QLabel(U8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  if (buddy)
    label->setBuddy(buddy);
  return label;
}

QLineEdit *LineEdit(QWidget *parent, const char *name, const char *hint = nullptr) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  if (hint)
    edit->setToolTip(U8(hint));
  return edit;
}

// "*.TXT" as "*.TXT *.txt": the file dialogs compare patterns with case.
QString BothCases(const QStringList &patterns) {
  // A pattern that is the same in lower case, such as "*", is added once. The removal of
  // duplicates at the end covers patterns listed twice in one filter entry.
  QStringList out;
  for (const QString &p : patterns) {
    out << p;
    if (p.toLower() != p)
      out << p.toLower();
  }
  out.removeDuplicates();
  return out.join(QLatin1Char(' '));
}

} // namespace

// ---- shared routines

QString ScrapFileNamePart(const QString &name) {
  // Both separators are tried because a name may hold either kind: "docs\a.txt" and "docs/a.txt"
  // both give "a.txt". Without a separator both searches return -1, the larger is -1, and mid(0)
  // hands back the whole name.
  const qsizetype cut =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  return name.mid(cut + 1);
}

QStringList ScrapFileFilters() {
  // description, then its patterns ("" = the ones in its parentheses)
  static const char *const kEntries[][2] = {
      {"すべてのファイル (*.*)", "*"},
      {"ドキュメント (TXT, HTML etc)", "*.TXT;*.HTML;*.HTM;*.MHT;*.PDF;*.RTF;*.HLP;*.CNT"},
      {"イメージ (BMP, JPEG, etc)", "*.BMP;*.WMF;*.EMF;*.JPG;*.JPEG;*.GIF;*.TIF;*.TIFF;*.MAG;*.PI;"
                                    "*.PIC;*.P2;*.Q4;*.ANI;*.CUR;*.ICO"},
      {"Office 文書 (DOC,XLS,PPT)", "*.DOC;*.XLS;*.PPT"},
      {"アーカイブ (LZH, ZIP, etc)", "*.LZH;*.ZIP;*.CAB;*.TAR;*.TGZ;*.TAZ;*.TAR.GZ;*.Z;*.GZ;*.Z"},
      {"テキスト (*.TXT)", ""},
      {"リッチテキスト (*.RTF)", ""},
      {"ビットマップ (*.BMP)", ""},
      {"アイコン (*.ICO)", ""},
      {"メタファイル (*.WMF, *.EMF)", ""},
      {"JPEG (*.JPG, *.JPEG)", ""},
      {"HTML (*.HTM, *.HTML, *.MHT)", ""},
      {"PDF (*.PDF)", ""},
      {"GIF (*.GIF)", ""},
      {"TIFF (*.TIF)", "*.TIF;*.TIFF"},
      {"MAG (*.MAG)", ""},
      {"PI (*.PI)", ""},
      {"PIC (*.PIC)", ""},
      {"PIC2 (*.P2)", ""},
      {"Q4 (*.Q4)", ""},
      {"ポインタ (*.CUR, *.ANI)", ""},
      {"LZH アーカイブ (*.LZH)", ""},
      {"ZIP アーカイブ (*.ZIP)", ""},
      {"CAB アーカイブ (*.CAB)", ""},
      {"TAR, TGZ アーカイブ (*.TAR, *.TGZ)", "*.TAR;*.TGZ;*.TAZ;*.TAR.GZ;*.Z;*.GZ;*.TGZ"},
      {"ヘルプ ファイル (*.HLP, *.CNT)", "*.HLP;*.CNT"},
      {"SVG (*.svg, *.svgz)", "*.SVG;*.SVGZ"},
  };
  QStringList filters;
  for (const auto &e : kEntries) {
    const QString description = U8(e[0]);
    QString patterns = U8(e[1]);
    // An entry without patterns takes them from the last parentheses of its own description. "JPEG
    // (*.JPG, *.JPEG)" yields "*.JPG, *.JPEG", the comma becomes a semicolon, and the split and
    // trim below leave "*.JPG" and "*.JPEG".
    if (patterns.isEmpty()) {
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      patterns = description.mid(open + 1).chopped(1);
      patterns.replace(QLatin1Char(','), QLatin1Char(';'));
    }
    QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : list)
      p = p.trimmed();
    // The patterns go into a second pair of parentheses at the end, which is where QFileDialog
    // reads them: "PDF (*.PDF)" becomes "PDF (*.PDF) (*.PDF *.pdf)". ButtonBrowseClick sets
    // HideNameFilterDetails so that this added part is not displayed.
    filters << description + QStringLiteral(" (") + BothCases(list) + QLatin1Char(')');
  }
  return filters;
}

// Turns bytes of undeclared encoding into text. Bytes that hold no escape and pass as UTF-8, plain
// ASCII included, are decoded directly; the rest go through Shift_JIS as a common middle form and
// from there to UTF-8. The title readers further down share this routine.
QString DecodeJapaneseText(const QByteArray &bytes) {
  const std::string_view view(bytes.constData(), size_t(bytes.size()));
  // ISO-2022-JP is seven-bit and would pass as UTF-8: its escapes tell it.
  if (!bytes.contains('\x1b') && zy::IsValidUtf8(view, true)) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8(bytes); // a cut-off last character stays in the decoder
  }
  // The converter kept in DM is used when there is a DM, and the local one stands in otherwise, so
  // the routine also works before the data module exists.
  std::string sjis;
  zy::search::TAutoSjisConv conv;
  if (DM)
    DM->AutoSjisConv.Convert(view, sjis);
  else
    conv.Convert(view, sjis);
  return QString::fromStdString(zy::SjisToUtf8Plain(sjis));
}

// ---- creation

TFormPageProperty::TFormPageProperty(QWidget *owner)
    : QDialog(owner), PageItem(std::make_unique<TPageItem>()) {
  setObjectName(QStringLiteral("FormPageProperty"));
  setWindowTitle(U8("ページ設定"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  SetDialogFont(this);
  InstallHelpKey(this, [] { return kHelpContext; });

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // The build order fixes the tab indexes: the page sheet is tab 0 and the scrap sheet tab 1, and
  // the icons below are set by those numbers.
  BuildPageSheet();
  BuildScrapSheet();
  BuildButtons();
  PageControl->setTabIcon(0, FormLink()->SmallImage(0));
  PageControl->setTabIcon(1, FormLink()->SmallImage(41));
  // Connected only after both sheets exist. Adding the first tab makes QTabWidget emit
  // currentChanged, and PageControlChange writes to EditPageTitleShow, which BuildScrapSheet
  // creates.
  connect(PageControl, &QTabWidget::currentChanged, this, &TFormPageProperty::PageControlChange);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto *all = new QVBoxLayout(this);
  all->addWidget(PageControl, 1);
  all->addLayout(buttons);

  setMinimumSize(kLeastWidth, 400);
  resize(kLeastWidth, 400);

  // The dialog takes every drop itself: its edits do not take text on
  // their own.
  for (QWidget *child : findChildren<QWidget *>())
    child->setAcceptDrops(false);
  dropTarget_ = new zy::TDropTarget(this, {zy::kDropFormatText, zy::kDropFormatFiles});
  dropTarget_->setObjectName(QStringLiteral("DropTarget"));
  auto copyEffect = [](const QMimeData *, Qt::KeyboardModifiers, Qt::DropAction &effect,
                       const QPoint &) { effect = Qt::CopyAction; };
  dropTarget_->OnDragEnter = copyEffect;
  dropTarget_->OnDragOver = copyEffect;
  dropTarget_->OnDrop = [this](const QMimeData *data, Qt::KeyboardModifiers, Qt::DropAction &effect,
                               const QPoint &point) {
    effect = Qt::CopyAction;
    DropTargetDrop(data, point);
  };

  // Key preview: the form sees Enter before its controls.
  for (QWidget *child : findChildren<QWidget *>())
    child->installEventFilter(this);
  StartPage = 1;
  zy::SetExplorerTheme(ListViewScrapFiles);
}

TFormPageProperty::~TFormPageProperty() {
  // Readers still waiting for a web page are aborted first, so that none of them reports a title
  // to a dialog being destroyed. The global pointer is cleared only if it refers to this instance.
  StopTitleReaders();
  if (FormPageProperty == this)
    FormPageProperty = nullptr;
}

void TFormPageProperty::BuildPageSheet() {
  TabSheetPageSetup = new QWidget;
  TabSheetPageSetup->setObjectName(QStringLiteral("TabSheetPageSetup"));
  PageControl->addTab(TabSheetPageSetup, U8("ページ"));
  QWidget *p = TabSheetPageSetup;

  EditBookName = LineEdit(p, "EditBookName");
  SetReadOnlyLook(EditBookName);
  ZyComboBoxPageTitle = new zy::TZyComboBox(p);
  ZyComboBoxPageTitle->setObjectName(QStringLiteral("ZyComboBoxPageTitle"));
  ZyComboBoxPageTitle->setEditable(true);
  // The combo's items must come from AddSuggestion alone, because suggestionRows_ holds one entry
  // per item in the same order. With the default policy, Enter in the edit would insert the typed
  // text as an item and break that pairing. The completer is off so that typing is not filled in
  // from the suggestions.
  ZyComboBoxPageTitle->setInsertPolicy(QComboBox::NoInsert);
  ZyComboBoxPageTitle->setCompleter(nullptr);
  zy::LimitLength(ZyComboBoxPageTitle, kNameColumnChars);
  EditPageTag = LineEdit(p, "EditPageTag", "ページに対するタグをカンマ区切りで入力してください。");
  MemoKeyword = new QPlainTextEdit(p);
  MemoKeyword->setObjectName(QStringLiteral("MemoKeyword"));
  MemoKeyword->setToolTip(U8("ページのキーワードを入力してください。"));
  MemoKeyword->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoKeyword->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoKeyword->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto *grid = new QGridLayout(p);
  grid->addWidget(FieldLabel(p, "LabelBookName", "ブック ：", nullptr), 0, 0);
  grid->addWidget(EditBookName, 0, 1);
  grid->addWidget(FieldLabel(p, "LabelPageTitle", "タイトル(&T) ：", ZyComboBoxPageTitle), 1, 0);
  grid->addWidget(ZyComboBoxPageTitle, 1, 1);
  grid->addWidget(FieldLabel(p, "LabelPageTag", "タグ(&G) ： ", EditPageTag), 2, 0);
  grid->addWidget(EditPageTag, 2, 1);
  grid->addWidget(FieldLabel(p, "LabelKeyword", "キーワード(&K) ：", MemoKeyword), 3, 0, 1, 2);
  grid->addWidget(MemoKeyword, 4, 0, 1, 2);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(1, 1);

  // Any text change that gets through counts as an edit of the title. Code that merely loads or
  // restores the text therefore blocks the combo's signals, or OK would rename the tree node
  // without need.
  connect(ZyComboBoxPageTitle, &QComboBox::editTextChanged, this, [this] { TitleChanged = true; });
  // Suggestions are built only when the list is dropped down, since making them means opening the
  // scrap files; showing the dialog does not pay for that.
  connect(ZyComboBoxPageTitle, &zy::TZyComboBox::OnDropDown, this,
          &TFormPageProperty::BuildTitleSuggestions);
  connect(MemoKeyword, &QPlainTextEdit::textChanged, this, [this] { KeywordsChanged = true; });
}

void TFormPageProperty::BuildScrapSheet() {
  TabSheetScrapSetup = new QWidget;
  TabSheetScrapSetup->setObjectName(QStringLiteral("TabSheetScrapSetup"));
  PageControl->addTab(TabSheetScrapSetup, U8("スクラップ"));
  QWidget *p = TabSheetScrapSetup;

  EditPageTitleShow = LineEdit(p, "EditPageTitleShow");
  SetReadOnlyLook(EditPageTitleShow);
  EditScrapFile = LineEdit(p, "EditScrapFile", "スクラップとするファイル名を入力してください。");
  // Typing is held to kNameColumnChars, the same limit that FitsColumn checks before
  // AddPendingFiles, BrowseChosen and SetScrapFromArchive accept a name from elsewhere. Keep both
  // sides on one constant.
  zy::LimitLength(EditScrapFile, kNameColumnChars);
  ButtonBrowse = new QPushButton(QStringLiteral("..."), p);
  ButtonBrowse->setObjectName(QStringLiteral("ButtonBrowse"));
  ButtonBrowse->setToolTip(U8("スクラップファイルを選択します。"));
  ButtonBrowse->setFixedWidth(28);
  ZyComboBoxScrapType = new zy::TZyComboBox(p);
  ZyComboBoxScrapType->setObjectName(QStringLiteral("ZyComboBoxScrapType"));
  ZyComboBoxScrapType->setMaxVisibleItems(14);
  // Items are added in the order of the type numbers, so the combo index is the type number. Later
  // code depends on this: it passes the result of GetFileTypeByName to SetTypeIndex and hands
  // currentIndex to ScrapTypeName.
  for (int i = 0; i < kScrapTypeCount; ++i)
    ZyComboBoxScrapType->addItem(ScrapTypeName(i));
  CheckBoxAutoScrapType = new QCheckBox(U8("自動選択(&S)"), p);
  CheckBoxAutoScrapType->setObjectName(QStringLiteral("CheckBoxAutoScrapType"));
  CheckBoxAutoScrapType->setToolTip(U8("スクラップタイプを拡張子から自動判別します。"));
  EditArcFileName = LineEdit(p, "EditArcFileName");
  zy::LimitLength(EditArcFileName, kNameColumnChars);
  LabelArcFileName = FieldLabel(p, "LabelArcFileName", "アーカイブ(&R) ：", EditArcFileName);
  EditScrapTag =
      LineEdit(p, "EditScrapTag", "スクラップに対するタグをカンマ区切りで入力してください。");

  // The Tag property tells adding (1) from modifying (0). SetScrapFromArchive reads it from
  // ButtonAddScrapFile to add a row without a click.
  auto button = [p](const char *name, const char *caption, int tag) {
    auto *b = new QPushButton(U8(caption), p);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("Tag", tag);
    return b;
  };
  ButtonAddScrapFile = button("ButtonAddScrapFile", "追加(&A)", 1);
  ButtonModScrapFile = button("ButtonModScrapFile", "変更(&M)", 0);
  ButtonDelScrap = button("ButtonDelScrap", "削除(&D)", 0);
  ZyRepeatBtnUp = new zy::TZyRepeatBtn(p);
  ZyRepeatBtnUp->setObjectName(QStringLiteral("ZyRepeatBtnUp"));
  ZyRepeatBtnUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  ZyRepeatBtnUp->setProperty("Tag", 1);
  ZyRepeatBtnUp->SetInterval(200);
  ZyRepeatBtnUp->SetIncrement(-1);
  ZyRepeatBtnUp->SetLoop(false);
  ZyRepeatBtnDown = new zy::TZyRepeatBtn(p);
  ZyRepeatBtnDown->setObjectName(QStringLiteral("ZyRepeatBtnDown"));
  ZyRepeatBtnDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  ZyRepeatBtnDown->setProperty("Tag", 2);
  ZyRepeatBtnDown->SetInterval(200);
  ZyRepeatBtnDown->SetIncrement(1);
  ZyRepeatBtnDown->SetLoop(true);
  for (QPushButton *b :
       {ButtonBrowse, ButtonAddScrapFile, ButtonModScrapFile, ButtonDelScrap,
        static_cast<QPushButton *>(ZyRepeatBtnUp), static_cast<QPushButton *>(ZyRepeatBtnDown)})
    b->setAutoDefault(false);

  ListViewScrapFiles = new QTreeWidget(p);
  ListViewScrapFiles->setObjectName(QStringLiteral("ListViewScrapFiles"));
  ListViewScrapFiles->setRootIsDecorated(false);
  ListViewScrapFiles->setItemsExpandable(false);
  ListViewScrapFiles->setUniformRowHeights(true);
  ListViewScrapFiles->setAllColumnsShowFocus(true);
  ListViewScrapFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  ListViewScrapFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListViewScrapFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListViewScrapFiles->setHeaderLabels({U8("スクラップファイル"), U8("タイプ"), U8("登録日付"),
                                       U8("アーカイブファイル"), U8("タグ")});
  for (int c = 0; c < colCount; ++c)
    ListViewScrapFiles->setColumnWidth(
        c, std::max(kColumnWidths[c], ColumnWidthFor(ListViewScrapFiles, c, {})));
  ListViewScrapFiles->setColumnWidth(colDate, DateColumnWidth(ListViewScrapFiles, colDate));
  // The two paths keep their file names in sight and take what the dialog
  // grows by; the type and date show whole.
  ShowPathsByName(ListViewScrapFiles, {colFile, colArc});
  FillFreeWidth(ListViewScrapFiles, {colFile, colArc});
  WidenToContents(ListViewScrapFiles, {colType, colDate});
  ListViewScrapFiles->header()->setSectionsClickable(true);
  ListViewScrapFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  // With the selection kept in view, the row that Modify, Delete and the move buttons act on can
  // be recognised even when the focus is in an entry field.
  KeepSelectionVisible(ListViewScrapFiles);

  PopupMenuScrapFiles = new QMenu(this);
  PopupMenuScrapFiles->setObjectName(QStringLiteral("PopupMenuScrapFiles"));
  menuScrapUp = PopupMenuScrapFiles->addAction(U8("上へ移動(&U)"));
  menuScrapUp->setObjectName(QStringLiteral("menuScrapUp"));
  menuScrapUp->setProperty("Tag", 1);
  menuScrapDown = PopupMenuScrapFiles->addAction(U8("下へ移動(&L)"));
  menuScrapDown->setObjectName(QStringLiteral("menuScrapDown"));
  menuScrapDown->setProperty("Tag", 2);
  PopupMenuScrapFiles->addSeparator();
  menuScrapDelete = PopupMenuScrapFiles->addAction(U8("削除(&D)"));
  menuScrapDelete->setObjectName(QStringLiteral("menuScrapDelete"));

  auto *grid = new QGridLayout;
  grid->addWidget(FieldLabel(p, "LabelPageTitleShow", "ページ ： ", nullptr), 0, 0);
  grid->addWidget(EditPageTitleShow, 0, 1, 1, 3);
  grid->addWidget(FieldLabel(p, "LabelScrapFile", "ファイル(&F) ：", EditScrapFile), 1, 0);
  grid->addWidget(EditScrapFile, 1, 1, 1, 2);
  grid->addWidget(ButtonBrowse, 1, 3);
  grid->addWidget(FieldLabel(p, "LabelScrapType", "タイプ(&T) ：", ZyComboBoxScrapType), 2, 0);
  grid->addWidget(ZyComboBoxScrapType, 2, 1);
  grid->addWidget(CheckBoxAutoScrapType, 2, 2, 1, 2);
  grid->addWidget(LabelArcFileName, 3, 0);
  grid->addWidget(EditArcFileName, 3, 1, 1, 3);
  grid->addWidget(FieldLabel(p, "LabelScrapTag", "タグ(&G) ： ", EditScrapTag), 4, 0);
  grid->addWidget(EditScrapTag, 4, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  auto *rowButtons = new QHBoxLayout;
  rowButtons->addWidget(ButtonAddScrapFile);
  rowButtons->addWidget(ButtonModScrapFile);
  rowButtons->addStretch(1);
  rowButtons->addWidget(ZyRepeatBtnUp);
  rowButtons->addWidget(ZyRepeatBtnDown);
  rowButtons->addWidget(ButtonDelScrap);
  auto *all = new QVBoxLayout(p);
  all->addLayout(grid);
  all->addLayout(rowButtons);
  all->addWidget(ListViewScrapFiles, 1);

  for (QLineEdit *e : {EditScrapFile, EditArcFileName, EditScrapTag})
    connect(e, &QLineEdit::textChanged, this, [this] {
      // The flag is looked at when the signal arrives, which lets SetScrapFields decide call by
      // call whether a change made by code is handled like typing or passes in silence.
      if (editEvents_)
        EditScrapFileChange();
    });
  connect(ButtonBrowse, &QPushButton::clicked, this, &TFormPageProperty::ButtonBrowseClick);
  connect(CheckBoxAutoScrapType, &QCheckBox::toggled, this,
          &TFormPageProperty::CheckBoxAutoScrapTypeClick);
  // QComboBox emits activated only for a choice the user makes, so setting the type from code
  // through SetTypeIndex does not enter the handler.
  connect(ZyComboBoxScrapType, &QComboBox::activated, this,
          &TFormPageProperty::ComboBoxScrapTypeChange);
  connect(ButtonAddScrapFile, &QPushButton::clicked, this,
          [this] { ButtonAddModScrapFileClick(1); });
  connect(ButtonModScrapFile, &QPushButton::clicked, this,
          [this] { ButtonAddModScrapFileClick(0); });
  connect(ButtonDelScrap, &QPushButton::clicked, this, &TFormPageProperty::ButtonDelScrapClick);
  connect(menuScrapDelete, &QAction::triggered, this, &TFormPageProperty::ButtonDelScrapClick);
  connect(menuScrapUp, &QAction::triggered, this, [this] { ZyRepeatBtnUpDownMouseDown(1); });
  connect(menuScrapDown, &QAction::triggered, this, [this] { ZyRepeatBtnUpDownMouseDown(2); });
  // Pressed and repeated while held; a press of another mouse button moves nothing.
  connect(ZyRepeatBtnUp, &zy::TZyRepeatBtn::OnMouseDown, this, [this](Qt::MouseButton b) {
    if (b == Qt::LeftButton)
      ZyRepeatBtnUpDownMouseDown(1);
  });
  connect(ZyRepeatBtnDown, &zy::TZyRepeatBtn::OnMouseDown, this, [this](Qt::MouseButton b) {
    if (b == Qt::LeftButton)
      ZyRepeatBtnUpDownMouseDown(2);
  });
  // Rows changed by code go through signal blockers, and such code calls the same handler itself
  // once the list is in its final state. That way it never runs on a half-changed list.
  connect(ListViewScrapFiles, &QTreeWidget::itemSelectionChanged, this,
          &TFormPageProperty::ListViewScrapFilesClick);
  connect(ListViewScrapFiles->header(), &QHeaderView::sectionClicked, this,
          &TFormPageProperty::ListViewScrapFilesColumnClick);
  connect(ListViewScrapFiles, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) {
            // Brings the menu's enabled states in line with the selection just before it opens.
            // After an add, for instance, the delete action is off although the new row is
            // selected, and this call turns it on again.
            ListViewScrapFilesClick();
            PopupMenuScrapFiles->popup(ListViewScrapFiles->viewport()->mapToGlobal(pos));
          });
}

void TFormPageProperty::BuildButtons() {
  ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonCancel = new QPushButton(U8("キャンセル"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  // Enter is the form's (FormKeyDown), never a default button's.
  ButtonOK->setAutoDefault(false);
  ButtonCancel->setAutoDefault(false);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormPageProperty::ButtonOKClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- showing

int TFormPageProperty::exec() {
  // Loading has to be finished before the modal loop starts, because the window is sized and
  // centred from the rows it will show.
  FormShow();
  return QDialog::exec();
}

// Opens the dialog on the scrap sheet for files handed in from outside. A single archive is not
// listed itself; it is remembered and the member picker opens for it. Several files, even if
// archives are among them, or one ordinary file, become pending files that FormShow turns into
// rows.
int TFormPageProperty::AddScrapFiles(const QStringList &files) {
  StartPage = 2;
  if (files.size() == 1 && IsArchiveFile(files.first()))
    SetArchiveFile(files.first());
  else
    AppInf->SetPendingFiles(files);
  return exec();
}

void TFormPageProperty::SetArchiveFile(const QString &fileName) {
  // Only notes the archive. FormShow acts on it later, so this must be called before the dialog is
  // shown.
  ArchivePending = true;
  PendingArchiveFile = fileName;
}

void TFormPageProperty::FormShow() {
  TQVWaitCursor wait;
  // The change flags are cleared before anything is loaded, and not at the end, because
  // AddPendingFiles further down sets ScrapListChanged: files passed in at opening are a real
  // change that OK must report to the main window.
  TitleChanged = KeywordsChanged = ScrapListChanged = false;
  SuggestionsStale = true;
  Busy = false;
  // The codes start negative because a column click flips the sign before it sorts. The first
  // click on a heading after opening therefore sorts upward and the second downward.
  SortCodes = {-1, -2, -3, -4};
  StopTitleReaders();

  const int book = AppInf->BookID;
  const int page = AppInf->PageID;
  {
    // Clearing would emit a selection change and run ListViewScrapFilesClick while the page is
    // being replaced. The rows have to go before PageItem is reassigned, since they hold pointers
    // to its scraps.
    const QSignalBlocker blockList(ListViewScrapFiles);
    ListViewScrapFiles->clear();
  }
  *PageItem = TPageItem();
  DM->pgGetPage(book, page, *PageItem);
  // The ids are set from AppInf after the read, whatever pgGetPage filled in, so OK stores to the
  // page the dialog was opened for.
  PageItem->Dto.BookId = book;
  PageItem->Dto.PageId = page;
  const QString pageName = PageItem->Dto.PageName;

  TQVFormLink *main = FormLink();
  EditBookName->setText(main->MainWindow() ? main->TreeTopCaption() : DM->bkGetBookName(book));
  setWindowTitle(U8("’") + pageName + U8("’のプロパティ"));
  {
    // Loading the title must not set TitleChanged. The list is emptied together with
    // suggestionRows_ so that the two stay the same length.
    const QSignalBlocker blockTitle(ZyComboBoxPageTitle);
    ZyComboBoxPageTitle->clear();
    ZyComboBoxPageTitle->setEditText(pageName);
    suggestionRows_.clear();
  }
  EditPageTag->setText(PageItem->Tags.GetText());
  {
    // Unsaved typing in the main window's keyword pane is carried over.
    const QSignalBlocker blockMemo(MemoKeyword);
    MemoKeyword->setPlainText(main->IsKeywordModified() ? main->KeywordText()
                                                        : PageItem->Dto.Keywords);
  }

  // Stored scraps come first and pending files are appended behind them, so the new files get the
  // highest scrap numbers when the list is saved.
  LoadScrapList(PageItem->Scraps, ListViewScrapFiles);
  UpdateRepeatButtons();
  if (AppInf->PendingFiles.Count() > 0)
    AddPendingFiles();
  // Sized for the rows it shows, within the screen; a wider width the user
  // gave it stays.
  shownWidth_ = WindowWidthShowing(this, ListViewScrapFiles, kLeastWidth);
  // The user's width wins over the fitted one only up to what the screen allows. With 500 fitted,
  // 900 from the user and a most of 800, the dialog opens at 800; with a most of 450 the outer max
  // keeps the fitted 500.
  if (userWidth_ > shownWidth_)
    shownWidth_ = std::max(shownWidth_, std::min(userWidth_, MostWindowWidth(this)));
  resize(shownWidth_, height());
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);

  // The fields start empty and silent. No row is selected at this point, so everything that acts
  // on a row or on a typed name is switched off by hand below.
  SetScrapFields(QString(), QString(), QString(), false);
  SetTypeIndex(-1);
  for (QWidget *w :
       {static_cast<QWidget *>(ZyRepeatBtnUp), static_cast<QWidget *>(ZyRepeatBtnDown),
        static_cast<QWidget *>(ButtonDelScrap), static_cast<QWidget *>(ButtonAddScrapFile),
        static_cast<QWidget *>(ButtonModScrapFile)})
    w->setEnabled(false);
  for (QAction *a : {menuScrapUp, menuScrapDown, menuScrapDelete})
    a->setEnabled(false);
  {
    // With signals blocked, CheckBoxAutoScrapTypeClick does not run for this change, which is why
    // the type combo is enabled or disabled separately right after.
    const QSignalBlocker blockBox(CheckBoxAutoScrapType);
    CheckBoxAutoScrapType->setChecked(AppInf->AutoScrapType);
  }
  ZyComboBoxScrapType->setEnabled(!CheckBoxAutoScrapType->isChecked());
  EditPageTitleShow->setText(pageName);

  {
    // Switching tabs here does not reach PageControlChange. The read-only title on the scrap sheet
    // was already filled just above for that reason.
    const QSignalBlocker blockTabs(PageControl);
    if (StartPage == 2) {
      PageControl->setCurrentWidget(TabSheetScrapSetup);
      EditScrapFile->selectAll();
      EditScrapFile->setFocus();
    } else {
      PageControl->setCurrentWidget(TabSheetPageSetup);
      ZyComboBoxPageTitle->lineEdit()->selectAll();
      ZyComboBoxPageTitle->setFocus();
    }
  }
  // The picker opens once the dialog is on screen.
  if (ArchivePending && !PendingArchiveFile.isEmpty())
    QMetaObject::invokeMethod(this, &TFormPageProperty::WMSelectArchive, Qt::QueuedConnection);
}

void TFormPageProperty::WMSelectArchive() {
  // The request is taken over and cleared before the picker opens, so it is served once. If the
  // dialog has been closed before this queued call arrives, isVisible is false and the archive is
  // dropped.
  const QString archive = PendingArchiveFile;
  ArchivePending = false;
  PendingArchiveFile.clear();
  if (isVisible() && !archive.isEmpty())
    SelectArcFile(archive);
}

void TFormPageProperty::PageControlChange() {
  // The scrap sheet shows the title as it stands in the edit, typed but not yet stored text
  // included.
  EditPageTitleShow->setText(ZyComboBoxPageTitle->currentText());
}

// ---- Enter and closing

bool TFormPageProperty::eventFilter(QObject *watched, QEvent *event) {
  // The constructor installs this filter on each child that exists at that time. Returning true
  // keeps an Enter press from the control. The release events of the list are only watched and
  // then passed on, so the tree still does its own navigation.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FormKeyDown(watched))
      return true;
  } else if (event->type() == QEvent::KeyRelease && watched == ListViewScrapFiles) {
    // ListViewScrapFilesKeyUp
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Delete:
      if (ButtonDelScrap->isEnabled())
        ButtonDelScrapClick();
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
      ListViewScrapFilesClick();
      break;
    default:
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TFormPageProperty::FormKeyDown(QObject *watched) {
  // Returns true when Enter has been dealt with and must not reach the control, false when the
  // control should have it. A widget in another window, such as a combo's popup, and the time the
  // archive picker is open are left alone.
  auto *widget = qobject_cast<QWidget *>(watched);
  // Keys inside a combo box's dropped-down list belong to that list.
  if (!widget || widget->window() != this || Busy)
    return false;
  // The walk goes up through the parents because the focus is often in an inner widget: in the
  // title combo it is the combo's line edit, whose own name is not in the list while its parent's
  // is. If no keeper is met on the way to the form, Enter means OK.
  for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
    for (const char *keeper : kEnterKeepers) {
      if (w->objectName() == QLatin1String(keeper))
        // The memo takes Enter as a line break; the edits and the title
        // combo swallow it.
        return w != MemoKeyword;
    }
  }
  ButtonOKClick();
  return true;
}

void TFormPageProperty::done(int result) {
  // While the picker runs, closing is ignored, since the picker is a child of this dialog and
  // still works with its controls.
  if (Busy)
    return;
  // A width that differs from the one set at showing must come from the user, and is remembered
  // for the next showing. An untouched dialog leaves userWidth_ alone, so a later page is again
  // fitted to its own rows.
  if (width() != shownWidth_)
    userWidth_ = width();
  setEnabled(false);
  StopTitleReaders();
  {
    // The rows go first because they point into PageItem->Scraps, which is cleared next. The
    // blocker keeps the selection handler from running on rows that are being removed.
    const QSignalBlocker blockList(ListViewScrapFiles);
    ListViewScrapFiles->clear();
  }
  PageItem->Scraps.Clear();
  AppInf->AutoScrapType = CheckBoxAutoScrapType->isChecked();
  setEnabled(true);
  QDialog::done(result);
}

// ---- OK

void TFormPageProperty::ButtonOKClick() {
  if (Busy)
    return;
  // An empty title is refused before anything is stored. The page sheet is brought to the front
  // first, because the title combo may be on the hidden sheet and could not take the focus there.
  const QString title = ZyComboBoxPageTitle->currentText();
  if (title.isEmpty()) {
    FormLink()->SetStatusText(U8(kNoTitleMessage), true);
    PageControl->setCurrentWidget(TabSheetPageSetup);
    ZyComboBoxPageTitle->setFocus();
    zy::FormMessageDlg(this, U8(kNoTitleMessage), zy::mtError, 0, zy::mbOK);
    return;
  }

  TQVWaitCursor wait;
  const int book = PageItem->Dto.BookId;
  const int page = PageItem->Dto.PageId;
  const int rows = ListViewScrapFiles->topLevelItemCount();
  try {
    // Stored from a copy: a failed attempt leaves the page item, and the
    // stored items the rows refer to, as they were for another OK.
    TPageItem item;
    item.Dto = PageItem->Dto;
    item.Bookmark = PageItem->Bookmark;
    item.Dto.PageName = title;
    item.Dto.Keywords = MemoKeyword->toPlainText();
    // Tags of the page itself are set with -1 in the place where SaveScrapList passes the scrap
    // number, which keeps them apart from the tags of single scraps.
    item.Tags.SetFromText(book, page, -1, EditPageTag->text());
    TScrapItemList scraps;
    SaveScrapList(book, page, scraps, ListViewScrapFiles);
    item.AssignScraps(scraps);
    DM->pgUpdatePage(item);
    // Reached only when the store succeeded, because a throw skips it. The error path returns
    // without calling done, so the dialog stays open with everything the user entered.
    PageItem->Dto = item.Dto;
    PageItem->Tags = item.Tags;
  } catch (...) {
    const QString error = CurrentErrorText();
    zy::FormMessageDlg(this, U8(kStoreFailedMessage) + QStringLiteral("\r\n\r\n") + error,
                       zy::mtError, 0, zy::mbOK);
    return;
  }

  // Keeps the current scrap number within the new list. With 3 rows and a current scrap of 5 it
  // goes back to 1; with a current scrap of 3 it stays; with no rows it becomes -1.
  if (rows > 0 && rows < AppInf->ScrapIndex)
    AppInf->SetCurrent(book, page, 1);
  else if (rows == 0)
    AppInf->SetCurrent(book, page, -1);

  if (TQVFormLink *main = FormLink(); main->MainWindow()) {
    // Only the parts that changed are refreshed. The new title is written to the tree's current
    // item, so this relies on that item still being the node of the edited page.
    if (TitleChanged) {
      if (QTreeWidget *tree = main->TreeView())
        if (QTreeWidgetItem *node = tree->currentItem()) {
          node->setText(0, title);
          const TNodeInfo info = node->data(0, kNodeInfoRole).value<TNodeInfo>();
          main->UpdateStatusInfo(info.Kind, node->parent() ? node->parent()->text(0) : QString(),
                                 title);
        }
    }
    if (KeywordsChanged) {
      main->LoadKeyword(false);
      main->ShowKeywordWin(AppInf->KeywordWinVisible);
    }
    if (ScrapListChanged)
      main->RefreshSelection(nullptr);
  }
  done(QDialog::Accepted);
}

// ---- the scrap rows

TScrapItem *TFormPageProperty::RowItem(const QTreeWidgetItem *row) {
  // The pointer is stored in the row as an integer and the row does not own it. A row the user
  // added has no such data, which reads back as 0 and so as null; callers take null to mean a
  // scrap that is not stored yet.
  return row ? reinterpret_cast<TScrapItem *>(row->data(0, kScrapItemRole).value<quintptr>())
             : nullptr;
}

namespace {

// The row's time: its exact stored value while the date text still shows
// it (the text holds whole seconds only), else the text read back.
bool RowDateTime(const QTreeWidgetItem *row, double &value) {
  // The exact value counts only while it still formats to the text in the row. Reading the text
  // back instead would drop the fraction of a second each time an untouched row is saved.
  const QString text = row->text(colDate);
  const QVariant exact = row->data(0, kScrapDateTimeRole);
  if (exact.isValid() && FormatDateTimeText(exact.toDouble()) == text) {
    value = exact.toDouble();
    return true;
  }
  return ParseDateTimeText(text, value);
}

int Sign(double v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

void TFormPageProperty::SetRow(QTreeWidgetItem *row, const QString &file, const QString &typeName,
                               const QString &date, const QString &arc, const QString &tags) const {
  // Sets texts and icon only. The exact time is kept in separate item data, so a caller that
  // passes a new date must set kScrapDateTimeRole too, as the callers here do.
  row->setText(colFile, file);
  row->setText(colType, typeName);
  row->setText(colDate, date);
  row->setText(colArc, arc);
  row->setText(colTags, tags);
  if (DM && DM->AssocIcon)
    row->setIcon(colFile, DM->AssocIcon->SmallImage(DM->AssocIcon->IconIndexOfFile(file)));
}

void TFormPageProperty::LoadScrapList(const TScrapItemList &scraps, QTreeWidget *listView) {
  const QSignalBlocker block(listView);
  for (int i = 0; i < scraps.Count(); ++i) {
    TScrapItem *item = scraps.Items(i);
    auto *row = new QTreeWidgetItem;
    SetRow(row, item->Dto.FileName, item->GetFileTypeName(), FormatDateTimeText(item->Dto.DateTime),
           item->Dto.ArcFileName, item->Tags.GetText());
    // The address stays usable as long as the item remains in the list it was loaded from.
    // ButtonDelScrapClick, FormShow and done therefore remove rows before the items.
    row->setData(0, kScrapItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    row->setData(0, kScrapDateTimeRole, item->Dto.DateTime);
    listView->addTopLevelItem(row);
  }
}

void TFormPageProperty::SaveScrapList(int book, int page, TScrapItemList &target,
                                      QTreeWidget *listView) const {
  target.Clear();
  for (int i = 0; i < listView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = listView->topLevelItem(i);
    const TScrapItem *stored = RowItem(row);
    // A stored scrap is copied first and then overwritten with what the row shows, so that
    // anything it holds beyond the visible columns is carried along. A row without a stored item
    // starts from a fresh one.
    std::unique_ptr<TScrapItem> item =
        stored ? TScrapItem::CreateFrom(*stored) : std::make_unique<TScrapItem>();
    item->Dto.BookId = book;
    item->Dto.PageId = page;
    // Scraps are numbered from 1 in row order, which is how moving and sorting rows changes the
    // stored order. The tags below get the same number.
    item->Dto.ScrapId = i + 1;
    item->Dto.FileName = row->text(colFile);
    // The row holds the type only as its caption, so it is turned back into a number here.
    // Captions written to the type column must therefore be ones that GetFileTypeByTitle knows,
    // such as those from ScrapTypeName.
    item->SetFileType(TDM::GetFileTypeByTitle(row->text(colType)));
    double time = 0;
    if (!RowDateTime(row, time))
      time = std::floor(TQVBaseDao::NowDateTime()); // today at 00:00
    item->Dto.DateTime = time;
    item->Dto.ArcFileName = row->text(colArc);
    item->Tags.Clear();
    item->Tags.SetFromText(book, page, i + 1, row->text(colTags));
    target.Add(std::move(item));
  }
}

QTreeWidgetItem *TFormPageProperty::SelectedRow() const {
  const QList<QTreeWidgetItem *> rows = ListViewScrapFiles->selectedItems();
  return rows.isEmpty() ? nullptr : rows.first();
}

void TFormPageProperty::SelectRow(QTreeWidgetItem *row) {
  // Selects without running the selection handler. A caller that wants the fields and buttons to
  // follow has to call ListViewScrapFilesClick afterwards. Null clears the selection.
  const QSignalBlocker block(ListViewScrapFiles);
  if (row) {
    ListViewScrapFiles->setCurrentItem(row);
    row->setSelected(true);
    ListViewScrapFiles->scrollToItem(row);
  } else {
    ListViewScrapFiles->clearSelection();
  }
}

void TFormPageProperty::UpdateRepeatButtons() {
  // Gives both buttons the last row index as their maximum and the selected row's index as their
  // count, so they keep pace with the list. With 4 rows and the second selected these are 3 and 1.
  // Without a selection the counts stay as they were.
  const int n = ListViewScrapFiles->topLevelItemCount();
  for (zy::TZyRepeatBtn *b : {ZyRepeatBtnUp, ZyRepeatBtnDown})
    b->SetMaxCount(n - 1);
  if (QTreeWidgetItem *row = SelectedRow()) {
    const int i = ListViewScrapFiles->indexOfTopLevelItem(row);
    ZyRepeatBtnUp->SetCount(i);
    ZyRepeatBtnDown->SetCount(i);
  }
}

void TFormPageProperty::SetTypeIndex(int index) {
  const QSignalBlocker block(ZyComboBoxScrapType);
  ZyComboBoxScrapType->setCurrentIndex(index);
}

// ---- entry fields

void TFormPageProperty::SetScrapFields(const QString &file, const QString &arc, const QString &tags,
                                       bool fire) {
  // The previous state is put back at the end instead of plain true, so a call made while
  // ButtonAddModScrapFileClick has events switched off leaves them off. With fire set, each field
  // whose text changes runs EditScrapFileChange.
  const bool attached = editEvents_;
  editEvents_ = fire;
  EditScrapFile->setText(file);
  EditArcFileName->setText(arc);
  EditScrapTag->setText(tags);
  editEvents_ = attached;
}

void TFormPageProperty::EnableEditEvents(bool on) {
  editEvents_ = on;
}

void TFormPageProperty::EditScrapFileChange() {
  // Runs for all three edits, but the file name decides: without it nothing can be added or
  // modified, whatever the archive and tag fields hold. Modify also needs a selected row to write
  // to.
  const QString file = EditScrapFile->text();
  if (file.isEmpty()) {
    ButtonAddScrapFile->setEnabled(false);
    ButtonModScrapFile->setEnabled(false);
    SetTypeIndex(-1);
    return;
  }
  ButtonAddScrapFile->setEnabled(true);
  ButtonModScrapFile->setEnabled(SelectedRow() != nullptr);
  SetTypeIndex(DM->GetFileTypeByName(file));
}

void TFormPageProperty::CheckBoxAutoScrapTypeClick() {
  // Under automatic choice the combo is locked and set to -1, meaning no type yet.
  // ButtonAddModScrapFileClick then works the type out from the name.
  const bool automatic = CheckBoxAutoScrapType->isChecked();
  ZyComboBoxScrapType->setEnabled(!automatic);
  if (automatic)
    SetTypeIndex(-1);
}

void TFormPageProperty::ComboBoxScrapTypeChange() {
  // Selecting a row leaves Modify disabled, and changing only the type alters no edit text, so a
  // type picked by hand has to enable the button here.
  if (SelectedRow() && !EditScrapFile->text().isEmpty())
    ButtonModScrapFile->setEnabled(true);
}

void TFormPageProperty::FocusScrapFile() {
  EditScrapFile->selectAll();
  EditScrapFile->setFocus();
  SetTypeIndex(DM->GetFileTypeByName(EditScrapFile->text()));
}

// ---- row selection

void TFormPageProperty::ListViewScrapFilesClick() {
  // Brings the fields, buttons and menu in line with the selected row, or empties and disables
  // them without one. It is called after each change to the rows as well as on selection, and must
  // run after SelectRow, since it reads the selection.
  QTreeWidgetItem *row = SelectedRow();
  const int n = ListViewScrapFiles->topLevelItemCount();
  if (row) {
    const int i = ListViewScrapFiles->indexOfTopLevelItem(row);
    // Of 3 rows, the first can only go down, the last only up and the middle one both ways. A
    // single row cannot move at all.
    ZyRepeatBtnUp->setEnabled(n >= 2 && i >= 1);
    ZyRepeatBtnDown->setEnabled(n >= 2 && i < n - 1);
    ButtonDelScrap->setEnabled(true);
    SetScrapFields(row->text(colFile), row->text(colArc), row->text(colTags), false);
    // A type guessed from the name is set first, and the row's own caption then picks the entry.
    // The row's type can differ from the guess when it was chosen by hand.
    SetTypeIndex(DM->GetFileTypeByName(row->text(colFile)));
    {
      const QSignalBlocker block(ZyComboBoxScrapType);
      zy::SelectItemByText(ZyComboBoxScrapType, row->text(colType), 0);
    }
  } else {
    ZyRepeatBtnUp->setEnabled(false);
    ZyRepeatBtnDown->setEnabled(false);
    ButtonDelScrap->setEnabled(false);
    SetScrapFields(QString(), QString(), QString(), false);
    SetTypeIndex(-1);
  }
  // The fields now repeat what the row already holds, so there is nothing to add or modify until
  // one of them is edited. This works because they were filled without firing the edit handler.
  ButtonAddScrapFile->setEnabled(false);
  ButtonModScrapFile->setEnabled(false);
  menuScrapUp->setEnabled(ZyRepeatBtnUp->isEnabled());
  menuScrapDown->setEnabled(ZyRepeatBtnDown->isEnabled());
  menuScrapDelete->setEnabled(ButtonDelScrap->isEnabled());
  UpdateRepeatButtons();
}

// ---- add, modify, delete, move, sort

void TFormPageProperty::ButtonAddModScrapFileClick(int tag) {
  // Adds a new row for tag 1, or rewrites the selected row for any other tag, from the entry
  // fields. The file name is kept in a local because the field may be rewritten below.
  const QString file = EditScrapFile->text();
  if (file.isEmpty())
    return;
  const bool attached = editEvents_;
  editEvents_ = false;
  ListViewScrapFiles->setUpdatesEnabled(false);
  // The destructor turns painting and edit events back on along every way out, the early return
  // for a bad name included. Without it the list would stay frozen after a refused entry.
  struct Restore {
    TFormPageProperty *form;
    bool attached;
    ~Restore() {
      form->ListViewScrapFiles->setUpdatesEnabled(true);
      form->editEvents_ = attached;
    }
  } restore{this, attached};

  ScrapListChanged = true;
  SuggestionsStale = true;
  // A file that exists is a valid name whatever it holds (":" and '"' are
  // ordinary here, and the file dialog hands such names in); the rule stops
  // typed names only.
  const bool existingFile = EditArcFileName->text().isEmpty() && QFileInfo(file).isFile();
  // Only the part after the last separator is tested, so the separators of a path are not taken
  // for bad characters. URLs skip the test, as they may hold characters that a file name may not.
  if (!zy::IsURL(file) && !existingFile && !zy::IsValidFileName(ScrapFileNamePart(file))) {
    EditScrapFile->setFocus();
    EditScrapFile->selectAll();
    zy::FormMessageDlg(this, U8(kInvalidNameMessage), zy::mtError, 0, zy::mbOK);
    return;
  }
  // An index of -1 or 0 means that no particular type was chosen. Automatic choice then takes it
  // from the name and otherwise 0 is used, so ScrapTypeName below never gets -1 from an empty
  // combo. A type above 0 is kept.
  if (ZyComboBoxScrapType->currentIndex() <= 0)
    SetTypeIndex(CheckBoxAutoScrapType->isChecked() ? DM->GetFileTypeByName(file) : 0);
  // StripSearchPath leaves every name alone while ScrapPathAutoEdit is off.
  if (!EditArcFileName->text().isEmpty())
    EditArcFileName->setText(AppInf->StripSearchPath(EditArcFileName->text()));
  else
    EditScrapFile->setText(AppInf->StripSearchPath(file));

  QTreeWidgetItem *row = nullptr;
  if (tag == 1) {
    row = new QTreeWidgetItem;
    const QSignalBlocker block(ListViewScrapFiles);
    ListViewScrapFiles->addTopLevelItem(row);
  } else {
    row = SelectedRow();
  }
  if (row) {
    // Modifying also gives the row a new registration time. The exact value is replaced along with
    // the text; the pointer to a stored item is left in place, so the save still starts from that
    // item.
    const double now = TQVBaseDao::NowDateTime();
    SetRow(row, EditScrapFile->text(), ScrapTypeName(ZyComboBoxScrapType->currentIndex()),
           FormatDateTimeText(now), EditArcFileName->text(), zy::TrimBlanks(EditScrapTag->text()));
    row->setData(0, kScrapDateTimeRole, now);
    SelectRow(row);
    ListViewScrapFilesClick();
  }
  UpdateRepeatButtons();
  // Empties the fields for the next entry with events on, so that the handler resets the type as
  // well. It comes after ListViewScrapFilesClick, which has just filled them from the row.
  SetScrapFields(QString(), QString(), QString(), true);
  ButtonDelScrap->setEnabled(false);
  ButtonAddScrapFile->setEnabled(false);
  ButtonModScrapFile->setEnabled(false);
  menuScrapDelete->setEnabled(false);
}

void TFormPageProperty::ButtonDelScrapClick() {
  QTreeWidgetItem *row = SelectedRow();
  if (!row)
    return;
  // The index and the stored item are read while the row still exists. The row is deleted before
  // its item leaves the page, so no row points at a removed scrap.
  const int i = ListViewScrapFiles->indexOfTopLevelItem(row);
  TScrapItem *stored = RowItem(row);
  {
    const QSignalBlocker block(ListViewScrapFiles);
    delete ListViewScrapFiles->takeTopLevelItem(i);
  }
  if (stored)
    PageItem->Scraps.Remove(stored);
  const int n = ListViewScrapFiles->topLevelItemCount();
  // The row that moves up into the gap is selected, or the new last one. Deleting index 2 of 3
  // rows leaves n at 2 and selects index 1; deleting index 0 selects the new index 0. An emptied
  // list selects nothing.
  SelectRow(n > 0 ? ListViewScrapFiles->topLevelItem(std::min(i, n - 1)) : nullptr);
  ListViewScrapFilesClick();
  ScrapListChanged = true;
  SuggestionsStale = true;
}

void TFormPageProperty::ZyRepeatBtnUpDownMouseDown(int tag) {
  QTreeWidgetItem *row = SelectedRow();
  if (!row)
    return;
  const int i = ListViewScrapFiles->indexOfTopLevelItem(row);
  const int n = ListViewScrapFiles->topLevelItemCount();
  // Stays -1 where the row is at its end of the list, and the move is dropped. This check is
  // needed besides the button states, as a held button can go on repeating after the row has
  // arrived.
  int to = -1;
  if (tag == 1 && i >= 1)
    to = i - 1;
  else if (tag == 2 && i < n - 1)
    to = i + 1;
  if (to < 0)
    return;
  {
    const QSignalBlocker block(ListViewScrapFiles);
    ListViewScrapFiles->setUpdatesEnabled(false);
    // The target index counts the list after the row is taken out, so no correction is needed. In
    // A B C, moving A down takes it out to leave B C and inserts it at 1, giving B A C. Taking the
    // row out loses its selection, which is why it is selected again below.
    ListViewScrapFiles->insertTopLevelItem(to, ListViewScrapFiles->takeTopLevelItem(i));
    ListViewScrapFiles->setUpdatesEnabled(true);
  }
  SelectRow(row);
  ListViewScrapFilesClick();
  ScrapListChanged = true;
}

int TFormPageProperty::ListViewScrapFilesCompare(const QTreeWidgetItem *a, const QTreeWidgetItem *b,
                                                 int code) const {
  int result = 0;
  // The size of the code names the column, counted from 1, and its sign the direction: 3 sorts
  // dates upward and -3 downward. The sign is applied once at the end for all columns.
  switch (std::abs(code)) {
  case 1:
    result = CompareLocaleText(a->text(colFile), b->text(colFile));
    break;
  case 2:
    result = CompareLocaleText(a->text(colType), b->text(colType));
    break;
  case 3: {
    double ta = 0;
    double tb = 0;
    RowDateTime(a, ta);
    RowDateTime(b, tb);
    // The sign is taken from the floating-point difference. Times are counted in days, so two that
    // are an hour apart differ by about 0.04, which a plain conversion to int would turn into
    // equal.
    result = Sign(ta - tb);
    break;
  }
  case 4:
    result = CompareLocaleText(a->text(colArc), b->text(colArc));
    break;
  default:
    break;
  }
  return code < 0 ? -result : result;
}

void TFormPageProperty::ListViewScrapFilesColumnClick(int column) {
  // The tag column has no sort code: a click there changes nothing.
  if (column < 0 || column >= int(SortCodes.size()))
    return;
  // Flips the column's code and uses the new value in one step. The other columns keep theirs, so
  // coming back to a column reverses the direction it last had.
  const int code = SortCodes[size_t(column)] = -SortCodes[size_t(column)];
  QTreeWidgetItem *selected = SelectedRow();
  {
    const QSignalBlocker block(ListViewScrapFiles);
    SortReportList(ListViewScrapFiles, code,
                   [this](QTreeWidgetItem *a, QTreeWidgetItem *b, int column) {
                     return ListViewScrapFilesCompare(a, b, column);
                   });
  }
  // The same row is selected again at its new position, and the handler recomputes which ways it
  // can move. Sorting counts as a change of the list, because row order is what gets stored.
  if (selected) {
    SelectRow(selected);
    ListViewScrapFilesClick();
  }
  ScrapListChanged = true;
}

void TFormPageProperty::AddPendingFiles() {
  ScrapListChanged = true;
  SuggestionsStale = true;
  // One time is taken for the whole batch, so files added together carry the same registration
  // date.
  const double now = TQVBaseDao::NowDateTime();
  const QString date = FormatDateTimeText(now);
  QStringList tooLong;
  {
    const QSignalBlocker block(ListViewScrapFiles);
    for (int i = 0; i < AppInf->PendingFiles.Count(); ++i) {
      const QString name = AppInf->PendingFiles[i];
      // A name too long for its column is left out and collected while the others are still added.
      // The message comes last, once the list is complete and the pending files are cleared.
      if (!FitsColumn(name, kNameColumnChars)) {
        tooLong << name;
        continue;
      }
      auto *row = new QTreeWidgetItem;
      SetRow(row, name, ScrapTypeName(DM->GetFileTypeByName(name)), date, QString(), QString());
      row->setData(0, kScrapDateTimeRole, now);
      ListViewScrapFiles->addTopLevelItem(row);
    }
  }
  UpdateRepeatButtons();
  AppInf->PendingFiles.Clear();
  ReportTooLong(tooLong);
}

void TFormPageProperty::ReportTooLong(const QStringList &names) {
  if (!names.isEmpty())
    zy::FormMessageDlg(this, TooLongMessage(names, kNameColumnChars), zy::mtError, 0, zy::mbOK);
}

// ---- browse and archive members

void TFormPageProperty::ButtonBrowseClick() {
  QFileDialog dialog(this, U8("スクラップ ファイルを開く"));
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks |
                    QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(ScrapFileFilters());
  FitFileDialogColumns(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  BrowseChosen(dialog.selectedFiles().first());
}

void TFormPageProperty::BrowseChosen(const QString &fileName) {
  // The edit would cut a longer name short without a word.
  if (!FitsColumn(fileName, kNameColumnChars)) {
    ReportTooLong({fileName});
    return;
  }
  // An archive is not entered as a scrap itself: its picker supplies the member and archive names
  // through SetScrapFromArchive. An ordinary file fills the field with events on, which enables
  // Add.
  if (IsArchiveFile(fileName))
    SelectArcFile(fileName);
  else
    SetScrapFields(fileName, QString(), QString(), true);
  FocusScrapFile();
}

void TFormPageProperty::SelectArcFile(const QString &archive) {
  // The picker is a child of this dialog, so it could be destroyed by other means while it runs.
  // The guarded pointer would then be null, and deleting null does nothing.
  QPointer<TFormSelectArcFile> picker;
  QString error;
  {
    TQVWaitCursor wait;
    picker = new TFormSelectArcFile(this);
    // Set before the picker is given the archive and cleared on both ways out of exec. The error
    // text is only kept at first, and reported once the picker is gone and the dialog accepts
    // input again.
    Busy = true;
    picker->SetArcFileName(archive);
  }
  try {
    picker->exec();
  } catch (...) {
    error = CurrentErrorText();
  }
  Busy = false;
  delete picker.data();
  if (!error.isEmpty())
    ShowErrorReport(this, error);
}

bool TFormPageProperty::SetScrapFromArchive(const QString &archive, const QString &path,
                                            const QString &name, bool add) {
  // Both lengths are checked before a field is touched, so a refusal leaves the entry as it was
  // and false tells the caller. The path and name are measured together because they are stored as
  // one file name.
  if (!FitsColumn(path + name, kNameColumnChars) || !FitsColumn(archive, kNameColumnChars))
    return false;
  SetScrapFields(path + name, archive, QString(), true);
  if (!add) {
    EditArcFileName->selectAll();
    LabelArcFileName->show();
    SelectRow(nullptr);
    // The entry is completed and added by the user: nothing is selected
    // for the row buttons to act on.
    for (QWidget *w :
         {static_cast<QWidget *>(ButtonModScrapFile), static_cast<QWidget *>(ButtonDelScrap),
          static_cast<QWidget *>(ZyRepeatBtnUp), static_cast<QWidget *>(ZyRepeatBtnDown)})
      w->setEnabled(false);
    for (QAction *a : {menuScrapUp, menuScrapDown, menuScrapDelete})
      a->setEnabled(false);
    return true;
  }
  // A member is added with its type taken from its name, whatever the check box says. The box is
  // switched on for that one call and put back afterwards, and the type is reset to -1 so that an
  // earlier choice does not stick.
  const bool automatic = CheckBoxAutoScrapType->isChecked();
  CheckBoxAutoScrapType->setChecked(true);
  SetTypeIndex(-1);
  ButtonAddModScrapFileClick(ButtonAddScrapFile->property("Tag").toInt());
  CheckBoxAutoScrapType->setChecked(automatic);
  return true;
}

// ---- title suggestions

void TFormPageProperty::AdoptTitleSuggestion() {
  // Only a page that still has the default title takes a suggestion: a
  // title the user typed stays.
  if (ZyComboBoxPageTitle->currentText() != U8(kDefaultPageTitle))
    return;
  // A list that is empty or out of date is built first. Titles of web pages arrive later, so only
  // suggestions already at hand can be taken here.
  if (ZyComboBoxPageTitle->count() == 0 || SuggestionsStale)
    BuildTitleSuggestions();
  if (ZyComboBoxPageTitle->count() == 0)
    return;
  const QString title = ZyComboBoxPageTitle->itemText(0);
  ZyComboBoxPageTitle->setEditText(title);
  EditPageTitleShow->setText(title);
  TitleChanged = true;
}

void TFormPageProperty::AddSuggestion(const QString &text, int row) {
  // Empty titles and exact repeats are dropped; titles that differ only in case are both kept.
  if (text.isEmpty() ||
      ZyComboBoxPageTitle->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
    return;
  // Kept in the order of the rows, also for titles that arrive later.
  qsizetype at = 0;
  // The new title goes behind those of the same or an earlier row. With suggestionRows_ at 0, 0, 2
  // a title from row 1 is inserted at position 2, and both lists are changed at the same place.
  while (at < suggestionRows_.size() && suggestionRows_[at] <= row)
    ++at;
  const QString title = ZyComboBoxPageTitle->currentText();
  const QSignalBlocker block(ZyComboBoxPageTitle);
  ZyComboBoxPageTitle->insertItem(int(at), text);
  suggestionRows_.insert(at, row);
  // The first item of an empty combo would become its text.
  if (ZyComboBoxPageTitle->currentText() != title) {
    ZyComboBoxPageTitle->setCurrentIndex(-1);
    ZyComboBoxPageTitle->setEditText(title);
  }
}

void TFormPageProperty::ReadUrlTitle(const QString &url, int row) {
  // The title arrives after this method has returned. The reader stays in titleReaders_ until then
  // so that StopTitleReaders can abort it, and the row number travels along only to give the title
  // its place among the suggestions.
  auto *reader = new zy::THtmlTitleReader(this);
  titleReaders_ << reader;
  connect(reader, &zy::THtmlTitleReader::Finished, this,
          [this, reader, row](const QByteArray &title) {
            titleReaders_.removeAll(reader);
            reader->deleteLater();
            AddSuggestion(zy::HtmlDecode(DecodeJapaneseText(title)), row);
          });
  reader->Start(url);
}

void TFormPageProperty::StopTitleReaders() {
  // A reader may already have been destroyed, in which case its pointer is null and is skipped.
  // Deletion is deferred because a reader may still be in the middle of its own work.
  for (const QPointer<zy::THtmlTitleReader> &reader : std::as_const(titleReaders_))
    if (reader) {
      reader->Abort();
      reader->deleteLater();
    }
  titleReaders_.clear();
}

void TFormPageProperty::BuildTitleSuggestions() {
  // An existing list is reused until a change to the rows marks it stale. An empty one is tried
  // again each time.
  if (ZyComboBoxPageTitle->count() > 0 && !SuggestionsStale)
    return;
  TQVWaitCursor wait;
  StopTitleReaders();
  {
    // Clearing an editable combo also wipes its text, so what the user typed is saved and put
    // back. Signals are blocked, because otherwise this would count as a title change.
    const QString title = ZyComboBoxPageTitle->currentText();
    const QSignalBlocker block(ZyComboBoxPageTitle);
    ZyComboBoxPageTitle->clear();
    ZyComboBoxPageTitle->setEditText(title);
    suggestionRows_.clear();
  }
  const int book = PageItem->Dto.BookId;
  const int page = PageItem->Dto.PageId;
  for (int i = 0; i < ListViewScrapFiles->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = ListViewScrapFiles->topLevelItem(i);
    QString file = row->text(colFile);
    // The name is suggested before the file is looked for, so even a missing file offers one. A
    // URL gives no name here; its title has to come from the page itself.
    if (!zy::IsURL(file))
      AddSuggestion(TitleFromFileName(file), i);
    // Only these four types are opened for a title. Rows of other types offer just their file
    // name.
    const int type = TDM::GetFileTypeByTitle(row->text(colType));
    if (type != cFTYPE_ID_TXT && type != cFTYPE_ID_HTM && type != cFTYPE_ID_HLP &&
        type != cFTYPE_ID_URL)
      continue;
    // A file that cannot be had gives no suggestion and no message.
    try {
      QString arc = row->text(colArc);
      if (!DM->ResolveScrapFile(book, page, i + 1, file, arc))
        continue;
      if (!arc.isEmpty()) {
        // Only a copy at hand: extracting members here would hold up the
        // drop-down list.
        file = TQVMemberJobs::CanExtract(arc)
                   ? TQVMemberJobs::KeptCopy(DM->MemberPath(arc, file), file)
                   : DM->ExtractArchive(arc, file, false);
        if (file.isEmpty())
          continue;
      }
      switch (type) {
      case cFTYPE_ID_TXT:
        AddSuggestion(TitleFromTextFile(file), i);
        break;
      case cFTYPE_ID_HTM:
        AddSuggestion(TitleFromHtmlFile(file), i);
        break;
      case cFTYPE_ID_HLP:
        AddSuggestion(TitleFromHelpContents(file), i);
        break;
      default:
        if (zy::IsURL(file))
          ReadUrlTitle(file, i);
        break;
      }
    } catch (...) {
      continue;
    }
  }
  SuggestionsStale = false;
}

QString TFormPageProperty::TitleFromFileName(const QString &fileName) {
  const QString name = ScrapFileNamePart(fileName);
  // Numbering at both ends is cut off: "01-report.2.txt" loses its extension, then "01-" in front
  // and ".2" behind, and gives "report". A name made of nothing else, such as "2024-05.txt", would
  // come out empty and is kept as "2024-05".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot >= 0 ? name.left(dot) : name;
  auto numbering = [](QChar c) {
    return c == QLatin1Char('-') || c == QLatin1Char('.') ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
  };
  qsizetype from = 0;
  qsizetype to = base.size();
  while (from < to && numbering(base[from]))
    ++from;
  while (to > from && numbering(base[to - 1]))
    --to;
  const QString title = zy::TrimBlanks(base.mid(from, to - from));
  return title.isEmpty() ? base : title;
}

QString TFormPageProperty::TitleFromTextFile(const QString &fileName) {
  constexpr qint64 kReadCap = 1024;
  constexpr qsizetype kLineCap = 254;
  const QFileInfo info(fileName);
  if (!info.isFile())
    return {};
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const qint64 size = file.size();
  // The first 1024 bytes are enough for a title line, so a large file is not read whole.
  const QByteArray bytes = file.read(std::min(size, kReadCap));
  // The end of a file read whole ends its last line too.
  const bool whole = bytes.size() == size;
  QByteArray line;
  auto take = [&line]() { return zy::TrimBlanks(DecodeJapaneseText(line)); };
  for (const char c : bytes) {
    // Line ends before any text are skipped, so the first line that is not empty is used, and a CR
    // LF pair needs no special care. The bytes are decoded only once the line is complete.
    if (c == '\r' || c == '\n') {
      if (!line.isEmpty())
        return take();
      continue;
    }
    // Bytes beyond the cap are dropped but the scan goes on to the line end: a line of 400 bytes
    // gives a title from its first 254.
    if (line.size() < kLineCap)
      line += c;
  }
  // Without a line end the text counts only if the file was read to its end. A 3000-byte file with
  // no break in its first 1024 bytes gives no title, while a 20-byte one does.
  return whole && !line.isEmpty() ? take() : QString();
}

QString TFormPageProperty::TitleFromHtmlFile(const QString &fileName) {
  if (QFileInfo(fileName).suffix().compare(QLatin1String("MHT"), Qt::CaseInsensitive) == 0)
    return {};
  // The bytes are decoded to text first and the HTML entities afterwards, as the entity step works
  // on characters.
  return zy::HtmlDecode(DecodeJapaneseText(zy::GetHtmlTitleFromFile(fileName)));
}

QString TFormPageProperty::TitleFromHelpContents(const QString &fileName) {
  const QFileInfo info(fileName);
  QString contents = fileName;
  // A help file is described by the contents file beside it: for "GUIDE.HLP" the name is cut to
  // "GUIDE" and "GUIDE.CNT" is tried, then "GUIDE.cnt". A name that already ends in "CNT" is used
  // as it is.
  if (info.suffix() != QLatin1String("CNT")) {
    const QString stem =
        info.suffix().isEmpty() ? fileName : fileName.chopped(info.suffix().size() + 1);
    // File names keep their case here: the contents file may be named either way.
    contents = stem + QStringLiteral(".CNT");
    if (!QFileInfo(contents).isFile())
      contents = stem + QStringLiteral(".cnt");
  }
  QFile file(contents);
  if (!QFileInfo(contents).isFile() || !file.open(QIODevice::ReadOnly))
    return {};
  while (!file.atEnd()) {
    QByteArray line = file.readLine(8192);
    while (line.endsWith('\n') || line.endsWith('\r'))
      line.chop(1);
    // The keyword is matched in any case. It is six characters long and one separator follows, so
    // the title starts at index 7: ":Title Guide" gives "Guide". The first match ends the search.
    if (!line.isEmpty() && line.toUpper().startsWith(":TITLE"))
      return DecodeJapaneseText(line.mid(7));
  }
  return {};
}

// ---- drop target

void TFormPageProperty::DropTargetDrop(const QMimeData *data, const QPoint &point) {
  if (Busy) {
    QApplication::beep();
    return;
  }
  QStringList names;
  QString text;
  // Text is tried before files. A dropped URL becomes a scrap like a file; other text goes into
  // the keyword memo at its cursor when dropped over it, and is refused with a beep elsewhere.
  if (zy::GetDroppedText(data, text)) {
    if (zy::IsURL(text)) {
      names << zy::TrimBlanks(text);
    } else {
      const bool overMemo = PageControl->currentWidget() == TabSheetPageSetup &&
                            MemoKeyword->isVisible() &&
                            MemoKeyword->rect().contains(MemoKeyword->mapFrom(this, point));
      if (overMemo)
        MemoKeyword->insertPlainText(text);
      else
        QApplication::beep();
      return;
    }
  } else if (zy::DataOffers(data, zy::kDropFormatFiles)) {
    names = zy::GetDroppedFileNames(data);
    // One folder among the dropped names refuses the whole drop, before any row has been added.
    for (const QString &name : std::as_const(names))
      if (QFileInfo(name).isDir()) {
        raise();
        activateWindow();
        zy::FormMessageDlg(this, U8(kFolderDropMessage), zy::mtError, 0, zy::mbOK);
        return;
      }
  } else {
    QApplication::beep();
    return;
  }
  // Goes through the same pending list as files handed in at opening, so length checks, types and
  // dates are treated alike. The scrap sheet is then shown with nothing selected and the fields
  // empty, ready for the next entry.
  AppInf->SetPendingFiles(names);
  AddPendingFiles();
  PageControl->setCurrentWidget(TabSheetScrapSetup);
  raise();
  activateWindow();
  SelectRow(nullptr);
  ListViewScrapFilesClick();
  SetScrapFields(QString(), QString(), QString(), true);
}

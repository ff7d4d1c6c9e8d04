/*
 * Builds the settings dialog in code, fills it from the current settings when it is shown, and
 * writes everything back on OK. The constructor makes the sheets one by one and then widens the
 * dialog to fit their tabs. FormShow copies the control settings into settings_, and ButtonOkClick
 * puts the edits there, applies them to the main window's controls and stores them, so Cancel has
 * nothing to undo. ShowSettingChanged records on the way whether the shown scrap must be drawn
 * again. The folder sheet keeps its edit field, list selection and buttons in step through
 * handlers that trigger one another, so the order of their calls matters.
 */
#include "QVOption.h"

#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/FoldrDlg.h"
#include "lib/zy/ZyColorComboBox.h"
#include "lib/zy/ZyComboBox.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyFontNameCombo.h"
#include "lib/zy/ZyFontSizeCombo.h"
#include "lib/zy/ZyFontStyleCombo.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyStrUtils.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVSettings.h"

#include <algorithm>

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

TFormOption *FormOption = nullptr;

namespace {

// The width of a group that spans its sheet.
constexpr int kSheetGroupWidth = 414;

QCheckBox *check(QWidget *parent, const char *name, const char *caption, int x, int y,
                 int width = 400) {
  return Place(new QCheckBox(U8(caption), parent), name, x, y, width, 20);
}

QPushButton *button(QWidget *parent, const char *name, const char *caption, int x, int y,
                    int width = 80) {
  return Place(new QPushButton(U8(caption), parent), name, x, y, width, 25);
}

QGroupBox *group(QWidget *parent, const char *name, const char *caption, int x, int y, int width,
                 int height) {
  return Place(new QGroupBox(U8(caption), parent), name, x, y, width, height);
}

// The page is made without a parent because addTab takes it over. The help number is kept as a
// property of the page, where HelpContext reads it for whichever sheet is current.
QWidget *sheet(QTabWidget *tabs, const char *name, const char *caption, int helpContext) {
  auto *page = new QWidget;
  page->setObjectName(name);
  page->setProperty("HelpContext", helpContext);
  tabs->addTab(page, U8(caption));
  return page;
}

// The three pickers of a font in a row; names end in suffix.
TQVFontPickers fontPickers(QWidget *parent, const QString &suffix, int x, int y) {
  // The row is 316 wide: 160 for the name, 90 for the style and 54 for the size, with gaps of 6.
  // Placed at x = 90 it ends at 406, within a group of 414.
  TQVFontPickers f;
  f.Name = new zy::TZyFontNameCombo(parent);
  f.Name->setObjectName("ZyFontNameCombo" + suffix);
  f.Name->setGeometry(x, y, 160, 22);
  f.Style = new zy::TZyFontStyleCombo(parent);
  f.Style->setObjectName("ZyFontStyleCombo" + suffix);
  f.Style->setGeometry(x + 166, y, 90, 22);
  f.Size = new zy::TZyFontSizeCombo(parent);
  f.Size->setObjectName("ZyFontSizeCombo" + suffix);
  f.Size->setGeometry(x + 262, y, 54, 22);
  return f;
}

zy::TZyColorComboBox *colorPicker(QWidget *parent, const char *name, int x, int y) {
  return Place(new zy::TZyColorComboBox(parent), name, x, y, 150, 22);
}

const char *const kTagColorRows[] = {
    "タイプ 1 （灰、黒）",     "タイプ 2 （茶）",     "タイプ 3 （緑）",     "タイプ 4 （紺）",
    "タイプ 5 （ピンク、茶）", "タイプ 6 （青、赤）", "タイプ 7 （青、緑）",
};
const char *const kHtmlSizeRows[] = {"最小", "小", "中", "大", "最大"};

} // namespace

void TQVFontPickers::Load(const TQVFontSetting &font) const {
  Name->SetFontName(font.Name);
  // Only the two lowest style bits reach the picker, and Store keeps the same two: a stored 7 is
  // loaded as 3.
  Style->SetFontStyles(zy::TFontStyles::fromInt(font.Style & 3));
  Size->SetFontSize(font.Size);
}

void TQVFontPickers::Store(TQVFontSetting &font) const {
  font.Name = Name->FontName();
  font.Style = static_cast<int>(Style->FontStyles().toInt() & 3);
  // A size field without a positive number leaves the size in the setting as it was.
  if (Size->FontSize() > 0)
    font.Size = Size->FontSize();
}

TFormOption::TFormOption(QWidget *owner) : QDialog(owner) {
  setObjectName("FormOption");
  setWindowTitle(U8("オプション設定"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  SetDialogFont(this);
  setFixedSize(460, 400);

  PageControlOpt = Place(new QTabWidget(this), "PageControlOpt", 8, 8, 444, 344);
  BuildGeneral();
  BuildTreeView();
  BuildTagCloud();
  BuildScrapPath();
  BuildText();
  BuildHTML();
  BuildHlpCnt();
  PageControlOpt->setCurrentWidget(TabSheetGeneral);

  ButtonOK = button(this, "ButtonOK", "&OK", 280, 364);
  ButtonCancel = button(this, "ButtonCancel", "キャンセル", 370, 364);
  // Called after all sheets and both buttons exist, since it measures the tabs and moves the
  // buttons.
  FitTabs();
  // With this set, Enter on a focused push button clicks that button. Otherwise the key would go
  // on to keyPressEvent, which takes it as OK.
  for (QPushButton *b : findChildren<QPushButton *>())
    b->setAutoDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormOption::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Changes that need the shown scrap drawn again.
  for (QCheckBox *box : {CheckBoxUseSPI, CheckBoxWordWarp, CheckBoxHlpCntTitleVisible})
    connect(box, &QCheckBox::toggled, this, &TFormOption::ChangeShowSetting);
  connect(SpinEditTextTabStop, &QSpinBox::valueChanged, this, &TFormOption::ChangeShowSetting);
  for (zy::TZyColorComboBox *c : {ZyColorComboBoxTextForeColor, ZyColorComboBoxTextBackColor,
                                  ZyColorComboBoxHlpCntForeColor, ZyColorComboBoxHlpCntBackColor})
    connect(c, &zy::TZyColorComboBox::OnChange, this, &TFormOption::ChangeShowSetting);
  connect(ZyComboBoxMsHtmlFontSize, &QComboBox::currentIndexChanged, this,
          &TFormOption::ChangeShowSetting);

  // The sheet is looked up when the function is called, so the help follows the tab that is
  // current then.
  InstallHelpKey(this, [this] { return HelpContext(); });
}

void TFormOption::FitTabs() {
  // Every sheet's tab shows whole, without scroll arrows: the dialog grows by
  // what the tabs need, and so do the buttons' place and the groups that span
  // a sheet.
  const int grow =
      std::max(0, PageControlOpt->tabBar()->sizeHint().width() + 8 - PageControlOpt->width());
  // If the tabs ask for 480 and the tab widget is 444 wide, grow is 480 + 8 - 444 = 44 and the
  // dialog becomes 504 wide. Tabs that fit give 0.
  if (grow == 0)
    return;
  setFixedSize(width() + grow, height());
  PageControlOpt->resize(PageControlOpt->width() + grow, PageControlOpt->height());
  for (QPushButton *b : {ButtonOK, ButtonCancel})
    b->move(b->x() + grow, b->y());
  // A group that spans its sheet is known by its width alone. A new group that should grow along
  // has to be made with kSheetGroupWidth, and one that should not needs another width.
  for (QGroupBox *g : PageControlOpt->findChildren<QGroupBox *>())
    if (g->width() == kSheetGroupWidth)
      g->resize(g->width() + grow, g->height());
}

void TFormOption::BuildGeneral() {
  TabSheetGeneral = sheet(PageControlOpt, "TabSheetGeneral", "全    般", 35);
  QWidget *p = TabSheetGeneral;
  CheckBoxAutoBackup =
      check(p, "CheckBoxAutoBackup", "起動時にデータのバックアップを行う (&B)", 12, 12);
  CheckBoxAutoAssocRun =
      check(p, "CheckBoxAutoAssocRun",
            "スクラップタイプが “なし” の場合には関連付けアプリを起動する(&R)", 12, 36, 420);
  CheckBoxTreeNoCache = check(p, "CheckBoxTreeNoCache", "ツリーを起動時に毎回構築する(&T)", 12, 60);
  CheckBoxUseSPI = check(p, "CheckBoxUseSPI", "Susie 32 bit plug-In を使用する(&U)", 12, 84);

  GroupBoxKwdWin =
      group(p, "GroupBoxKwdWin", "キーワード ウィンドウ(&K)", 12, 116, kSheetGroupWidth, 96);
  KwdWinFont = fontPickers(GroupBoxKwdWin, "KwdWin", 90, 28);
  // The same three widgets are reachable in two ways: as a set for Load and Store, and singly for
  // code that needs just one of them, such as keyPressEvent.
  ZyFontNameComboKwdWin = KwdWinFont.Name;
  ZyFontStyleComboKwdWin = KwdWinFont.Style;
  ZyFontSizeComboKwdWin = KwdWinFont.Size;
  PlaceLabel(GroupBoxKwdWin, "LabelKwdWinFont", "フォント(&F) ：", 10, 29, 78, KwdWinFont.Name);
  CheckBoxKwdWinWordWrap =
      check(GroupBoxKwdWin, "CheckBoxKwdWinWordWrap", "折り返して表示する(&W)", 10, 62, 300);

  ButtonInitAssocIcon = button(p, "ButtonInitAssocIcon", "関連付けアイコン更新(&A)", 12, 228, 180);
  connect(ButtonInitAssocIcon, &QPushButton::clicked, this, &TFormOption::ButtonInitAssocIconClick);
}

void TFormOption::BuildTreeView() {
  TabSheetTreeView = sheet(PageControlOpt, "TabSheetTreeView", "ツリー・リスト設定", 36);
  QWidget *p = TabSheetTreeView;
  CheckBoxTreeViewFullExpand =
      check(p, "CheckBoxTreeViewFullExpand", "起動時にツリーを全て展開する (&E)", 12, 12);
  CheckBoxTreeViewShowButtons =
      check(p, "CheckBoxTreeViewShowButtons", "ツリービューの＋－ボタンを表示する (&B)", 12, 36);
  CheckBoxTreeViewShowLines =
      check(p, "CheckBoxTreeViewShowLines", "ツリービューのアイテム間の線を表示する (&L)", 12, 60);
  TreeViewFont = fontPickers(p, "TreeView", 92, 96);
  ZyFontNameComboTreeView = TreeViewFont.Name;
  ZyFontStyleComboTreeView = TreeViewFont.Style;
  ZyFontSizeComboTreeView = TreeViewFont.Size;
  PlaceLabel(p, "LabelTreeViewFont", "フォント(&F) ：", 12, 97, 78, TreeViewFont.Name);
  EditRootNodeName = Place(new QLineEdit(p), "EditRootNodeName", 138, 132, 200, 22);
  PlaceLabel(p, "LabelRootNodeName", "ルート ノード名 (&N) ： ", 12, 133, 124, EditRootNodeName);
}

void TFormOption::BuildTagCloud() {
  TabSheetTagCloud = sheet(PageControlOpt, "TabSheetTagCloud", "タグ・クラウド", 70);
  QWidget *p = TabSheetTagCloud;
  ZyFontNameComboTag = Place(new zy::TZyFontNameCombo(p), "ZyFontNameComboTag", 120, 12, 200, 22);
  PlaceLabel(p, "LabelTagFont", "フォント名(&F) ： ", 12, 13, 106, ZyFontNameComboTag);
  ComboBoxTagColor = Place(new QComboBox(p), "ComboBoxTagColor", 120, 44, 200, 22);
  // The row number itself is what gets stored as TagCloudColor, so putting a row in the middle or
  // changing the order would change the meaning of settings already saved.
  for (const char *row : kTagColorRows)
    ComboBoxTagColor->addItem(U8(row));
  PlaceLabel(p, "LabelTagColor", "色の組合せ(&C) ： ", 12, 45, 106, ComboBoxTagColor);
  CheckBoxTagVisibleCount =
      check(p, "CheckBoxTagVisibleCount", "タグのカウントを表示する(&V)", 12, 80);
}

void TFormOption::BuildScrapPath() {
  TabSheetScrapPath = sheet(PageControlOpt, "TabSheetScrapPath", "スクラップ検索フォルダ", 37);
  QWidget *p = TabSheetScrapPath;
  PlaceLabel(p, "LabelScrapPathNote",
             "スクラップファイルが見つからない場合に、検索するフォルダを指定します。", 12, 8, 424);
  EditScrapPath = Place(new QLineEdit(p), "EditScrapPath", 12, 50, 300, 22);
  PlaceLabel(p, "LabelScrapPath", "登録するフォルダ(&F) ： ", 12, 30, 200, EditScrapPath);
  ButtonBrowse = button(p, "ButtonBrowse", "...", 316, 49, 26);
  ButtonAddScrapPath = button(p, "ButtonAddScrapPath", "追加(&A)", 346, 34);
  ButtonModScrapPath = button(p, "ButtonModScrapPath", "変更(&M)", 346, 62);
  ListBoxScrapPath = Place(new QListWidget(p), "ListBoxScrapPath", 12, 112, 330, 150);
  PlaceLabel(p, "LabelScrapPathList", "登録済みフォルダ(&L) ： ", 12, 92, 200, ListBoxScrapPath);
  ButtonDelScrapPath = button(p, "ButtonDelScrapPath", "削除(&D)", 346, 112);
  ZyRepeatBtnScrapPathUp =
      Place(new zy::TZyRepeatBtn(p), "ZyRepeatBtnScrapPathUp", 346, 146, 38, 25);
  ZyRepeatBtnScrapPathUp->setText(U8("▲"));
  // Both buttons share one handler, which tells them apart by this number: 1 moves a folder up, 2
  // moves it down.
  ZyRepeatBtnScrapPathUp->setProperty("Tag", 1);
  ZyRepeatBtnScrapPathDown =
      Place(new zy::TZyRepeatBtn(p), "ZyRepeatBtnScrapPathDown", 388, 146, 38, 25);
  ZyRepeatBtnScrapPathDown->setText(U8("▼"));
  ZyRepeatBtnScrapPathDown->setProperty("Tag", 2);
  CheckBoxScrapPathAutoEdit = check(p, "CheckBoxScrapPathAutoEdit",
                                    "スクラップ登録時に検索フォルダを自動的に除く (&E)", 12, 274);
  SelectFolderDialog = new zy::TSelectFolderDialog(this);
  SelectFolderDialog->setObjectName("SelectFolderDialog");
  SelectFolderDialog->Title = U8("登録するフォルダを選択して下さい。");

  connect(ButtonBrowse, &QPushButton::clicked, this, &TFormOption::ButtonBrowseClick);
  connect(EditScrapPath, &QLineEdit::textChanged, this, &TFormOption::EditScrapPathChange);
  connect(ButtonAddScrapPath, &QPushButton::clicked, this, &TFormOption::ButtonAddScrapPathClick);
  connect(ButtonModScrapPath, &QPushButton::clicked, this, &TFormOption::ButtonModScrapPathClick);
  // Selecting a row by mouse or keyboard; rows the dialog selects itself do not count.
  connect(ListBoxScrapPath, &QListWidget::itemClicked, this, &TFormOption::ListBoxScrapPathClick);
  // Both signals are needed: the keyboard changes the row without a click, and a click on the row
  // that is already current changes no row. When both arrive, the second just sets the same state
  // again.
  connect(ListBoxScrapPath, &QListWidget::currentRowChanged, this,
          &TFormOption::ListBoxScrapPathClick);
  // Lets eventFilter turn the Delete key in the list into a press of the delete button.
  ListBoxScrapPath->installEventFilter(this);
  connect(ButtonDelScrapPath, &QPushButton::clicked, this, &TFormOption::ButtonDelScrapPathClick);
  for (zy::TZyRepeatBtn *b : {ZyRepeatBtnScrapPathUp, ZyRepeatBtnScrapPathDown}) {
    b->setAutoDefault(false);
    // The signal carries only the mouse button, so the lambda adds which of the two buttons sent
    // it.
    connect(b, &zy::TZyRepeatBtn::OnMouseDown, this, [this, b](Qt::MouseButton mb) {
      if (mb == Qt::LeftButton)
        ZyRepeatBtnScrapPathUpMouseDown(b);
    });
  }
}

void TFormOption::BuildText() {
  TabSheetText = sheet(PageControlOpt, "TabSheetText", "テキスト表示", 38);
  QWidget *p = TabSheetText;
  auto *fonts = group(p, "GroupBoxTextFont", "フォント(&F)", 12, 8, kSheetGroupWidth, 62);
  TextFont = fontPickers(fonts, "Text", 10, 26);
  ZyFontNameComboText = TextFont.Name;
  ZyFontStyleComboText = TextFont.Style;
  ZyFontSizeComboText = TextFont.Size;
  auto *colors = group(p, "GroupBoxTextColor", "配色(&C)", 12, 80, kSheetGroupWidth, 90);
  ZyColorComboBoxTextForeColor = colorPicker(colors, "ZyColorComboBoxTextForeColor", 90, 24);
  PlaceLabel(colors, "LabelTextForeColor", "前景色 ：", 10, 25, 78, ZyColorComboBoxTextForeColor);
  ZyColorComboBoxTextBackColor = colorPicker(colors, "ZyColorComboBoxTextBackColor", 90, 54);
  PlaceLabel(colors, "LabelTextBackColor", "背景色 ：", 10, 55, 78, ZyColorComboBoxTextBackColor);
  CheckBoxWordWarp = check(p, "CheckBoxWordWarp", "右端で折り返す(&W)", 12, 182);
  SpinEditTextTabStop = Place(new QSpinBox(p), "SpinEditTextTabStop", 130, 212, 60, 22);
  // The range has to be set before FormShow loads a value, because a spin box cuts values to the
  // range it has at that moment.
  SpinEditTextTabStop->setRange(0, kMaxTextTabStop);
  PlaceLabel(p, "LabelTextTabStop", "タブの文字数(&T) ： ", 12, 213, 116, SpinEditTextTabStop);
}

void TFormOption::BuildHTML() {
  TabSheetHTML = sheet(PageControlOpt, "TabSheetHTML", "HTML表示", 40);
  auto *fonts =
      group(TabSheetHTML, "GroupBoxHtmlFont", "フォント(&F)", 12, 8, kSheetGroupWidth, 62);
  ZyComboBoxMsHtmlFontSize =
      Place(new zy::TZyComboBox(fonts), "ZyComboBoxMsHtmlFontSize", 90, 26, 120, 22);
  // The rows 0 to 4 are the values of MsHTMLFontSize themselves; FormShow checks against the same
  // bounds, so a further row needs a change there too.
  for (const char *row : kHtmlSizeRows)
    ZyComboBoxMsHtmlFontSize->addItem(U8(row));
  PlaceLabel(fonts, "LabelHtmlFontSize", "  サイズ ： ", 10, 27, 78, ZyComboBoxMsHtmlFontSize);
}

void TFormOption::BuildHlpCnt() {
  TabSheetHlpCnt = sheet(PageControlOpt, "TabSheetHlpCnt", "WinHelp 目次表示", 41);
  QWidget *p = TabSheetHlpCnt;
  auto *fonts =
      group(p, "GroupBoxHlpCntFont", "ツリー部 フォント(&F)", 12, 8, kSheetGroupWidth, 62);
  HlpCntFont = fontPickers(fonts, "HlpCnt", 10, 26);
  ZyFontNameComboHlpCnt = HlpCntFont.Name;
  ZyFontStyleComboHlpCnt = HlpCntFont.Style;
  ZyFontSizeComboHlpCnt = HlpCntFont.Size;
  auto *colors =
      group(p, "GroupBoxHlpCntColor", "タイトル部 配色(&C)", 12, 80, kSheetGroupWidth, 90);
  ZyColorComboBoxHlpCntForeColor = colorPicker(colors, "ZyColorComboBoxHlpCntForeColor", 90, 24);
  PlaceLabel(colors, "LabelHlpCntForeColor", "文字色 ：", 10, 25, 78,
             ZyColorComboBoxHlpCntForeColor);
  ZyColorComboBoxHlpCntBackColor = colorPicker(colors, "ZyColorComboBoxHlpCntBackColor", 90, 54);
  PlaceLabel(colors, "LabelHlpCntBackColor", "背景色 ： ", 10, 55, 78,
             ZyColorComboBoxHlpCntBackColor);
  CheckBoxHlpCntTitleVisible =
      check(p, "CheckBoxHlpCntTitleVisible", "ヘルプタイトルを表示する(&T)", 12, 182);
}

// Falls back to the dialog's own number when there is no current sheet.
int TFormOption::HelpContext() const {
  const QWidget *page = PageControlOpt->currentWidget();
  return page ? page->property("HelpContext").toInt() : kHelpContext;
}

// The controls are filled before the dialog appears and not in the constructor, so a dialog that
// is kept and opened again shows the current settings and not the edits of a cancelled visit.
void TFormOption::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormOption::FormShow() {
  // Filling the controls sends the same signals as the user's edits. While this is set
  // ChangeShowSetting ignores them, and ShowSettingChanged stays 0 until a real edit.
  loading_ = true;
  ShowSettingChanged = 0;
  zy::CenterFormOnForm(FormLink()->MainWindow(), this);

  // What the controls of the main window hold now, over the stored settings
  // (which keep system colours as such).
  TQVControlSettings *stored = FormLink()->ControlSettings();
  // A copy is edited, and the stored settings are written only by ButtonOkClick. Without stored
  // settings the defaults are the starting point.
  settings_ = stored ? *stored : TQVControlSettings{};
  TQVMainControls controls = FormLink()->MainControls();
  // ButtonOkClick clears the same four pointers before it applies the settings. The two places
  // belong together: this dialog has no controls for what they hold.
  controls.Window = controls.PanelTree = controls.ControlBar = controls.StatusBar = nullptr;
  CollectControlSettings(controls, settings_);

  const TQVAppInf &inf = *AppInf;
  const TQVViewOption &view = inf.ViewOption;
  CheckBoxAutoBackup->setChecked(inf.AutoBackup);
  CheckBoxAutoAssocRun->setChecked(inf.AutoAssoc);
  CheckBoxTreeNoCache->setChecked(inf.TreeNoCache);
  // Without the plug-in support the box is greyed and unchecked, whatever is stored, and OK then
  // stores UseSPI as false.
  CheckBoxUseSPI->setEnabled(view.SPIAvailable);
  CheckBoxUseSPI->setChecked(view.SPIAvailable && view.UseSPI);
  KwdWinFont.Load(settings_.KeywordWinFont);
  CheckBoxKwdWinWordWrap->setChecked(settings_.KeywordWinWordWrap);

  CheckBoxTreeViewFullExpand->setChecked(inf.TreeViewFullExpand);
  CheckBoxTreeViewShowButtons->setChecked(settings_.TreeViewShowButtons);
  CheckBoxTreeViewShowLines->setChecked(settings_.TreeViewShowLines);
  TreeViewFont.Load(settings_.TreeViewFont);
  EditRootNodeName->setText(inf.TreeViewRootNodeName);

  ZyFontNameComboTag->SetFontName(settings_.TagCloudFontName);
  // A number past the last row selects nothing instead of a wrong row: of the seven rows 6 is the
  // last, and 7 gives -1. OK then keeps the stored number.
  ComboBoxTagColor->setCurrentIndex(
      settings_.TagCloudColor < ComboBoxTagColor->count() ? settings_.TagCloudColor : -1);
  CheckBoxTagVisibleCount->setChecked(settings_.TagCloudVisibleCount);

  EditScrapPath->clear();
  {
    // Clearing and filling the list may change its current row, which would run
    // ListBoxScrapPathClick and write a folder into the edit field. The view still updates, as it
    // listens to the model and not to these signals.
    const QSignalBlocker block(ListBoxScrapPath);
    QStringList dirs;
    inf.ScrapSearchDirs.AssignTo(dirs);
    ListBoxScrapPath->clear();
    ListBoxScrapPath->addItems(dirs);
  }
  CheckBoxScrapPathAutoEdit->setChecked(inf.ScrapPathAutoEdit);
  CheckBoxScrapPathAutoEdit->setEnabled(ListBoxScrapPath->count() > 0);
  // Set outright, because clearing the edit field above sends a change only if there was text in
  // it. The state matches an empty field with no row selected.
  for (QWidget *w :
       std::initializer_list<QWidget *>{ButtonAddScrapPath, ButtonModScrapPath, ButtonDelScrapPath,
                                        ZyRepeatBtnScrapPathUp, ZyRepeatBtnScrapPathDown})
    w->setEnabled(false);

  TQVFontSetting text = settings_.TextFont;
  text.Size = view.TextFontSize; // the unzoomed size
  TextFont.Load(text);
  ZyColorComboBoxTextForeColor->SetSelectColor(settings_.TextForeColor);
  ZyColorComboBoxTextBackColor->SetSelectColor(settings_.TextBackColor);
  CheckBoxWordWarp->setChecked(settings_.TextWordWrap);
  SpinEditTextTabStop->setValue(settings_.TextTabStop);

  // Any value outside 0 to 4 is shown as the middle row, 2.
  ZyComboBoxMsHtmlFontSize->setCurrentIndex(
      view.MsHTMLFontSize >= 0 && view.MsHTMLFontSize <= 4 ? view.MsHTMLFontSize : 2);

  HlpCntFont.Load(settings_.HelpTreeViewFont);
  ZyColorComboBoxHlpCntForeColor->SetSelectColor(settings_.HelpTitleForeColor);
  ZyColorComboBoxHlpCntBackColor->SetSelectColor(settings_.HelpTitleBackColor);
  CheckBoxHlpCntTitleVisible->setChecked(settings_.HelpVisibleTitle);
  loading_ = false;
}

void TFormOption::ButtonOkClick() {
  TQVWaitCursor wait;
  // The dialog leaves the screen before the settings are applied, so the main window is not
  // covered while it changes. The accept() at the end still sets the result and runs done.
  hide();
  TQVAppInf &inf = *AppInf;
  TQVViewOption &view = inf.ViewOption;

  inf.TreeViewFullExpand = CheckBoxTreeViewFullExpand->isChecked();
  QStringList dirs;
  for (int i = 0; i < ListBoxScrapPath->count(); ++i)
    dirs << ListBoxScrapPath->item(i)->text();
  // The folders are taken in row order, so the up and down buttons decide the order that is
  // stored.
  inf.ScrapSearchDirs.Assign(dirs);
  inf.JoinScrapSearchPath();
  inf.ScrapPathAutoEdit = CheckBoxScrapPathAutoEdit->isChecked();
  inf.AutoBackup = CheckBoxAutoBackup->isChecked();
  inf.AutoAssoc = CheckBoxAutoAssocRun->isChecked();
  inf.TreeNoCache = CheckBoxTreeNoCache->isChecked();

  settings_.TextWordWrap = CheckBoxWordWarp->isChecked();
  settings_.TextTabStop = SpinEditTextTabStop->value();
  // clNone means that the picker holds no colour; the earlier one is then kept. The other three
  // colours are handled in the same way.
  if (ZyColorComboBoxTextBackColor->SelectColor() != zy::clNone)
    settings_.TextBackColor = ZyColorComboBoxTextBackColor->SelectColor();
  if (ZyColorComboBoxTextForeColor->SelectColor() != zy::clNone)
    settings_.TextForeColor = ZyColorComboBoxTextForeColor->SelectColor();
  TextFont.Store(settings_.TextFont);
  // Read after Store, so that an unusable size in the picker passes on the size already in
  // settings_.
  view.TextFontSize = settings_.TextFont.Size;

  view.UseSPI = view.SPIAvailable && CheckBoxUseSPI->isChecked();
  // With no row selected the index is -1, which must not get into the settings.
  if (ZyComboBoxMsHtmlFontSize->currentIndex() >= 0)
    view.MsHTMLFontSize = ZyComboBoxMsHtmlFontSize->currentIndex();

  settings_.HelpVisibleTitle = CheckBoxHlpCntTitleVisible->isChecked();
  if (ZyColorComboBoxHlpCntForeColor->SelectColor() != zy::clNone)
    settings_.HelpTitleForeColor = ZyColorComboBoxHlpCntForeColor->SelectColor();
  if (ZyColorComboBoxHlpCntBackColor->SelectColor() != zy::clNone)
    settings_.HelpTitleBackColor = ZyColorComboBoxHlpCntBackColor->SelectColor();
  HlpCntFont.Store(settings_.HelpTreeViewFont);

  // Comes after the new text and HTML sizes are in the view options, so the zoom starts again from
  // those.
  view.ResetZoom();

  inf.TreeViewRootNodeName = EditRootNodeName->text();
  // The root's caption is part of the tree already built, so it is changed on the spot. There may
  // be no tree, or a tree without nodes, and then only the setting changes.
  if (QTreeWidget *tree = FormLink()->TreeView())
    if (QTreeWidgetItem *root = tree->topLevelItem(0)) {
      root->setText(0, inf.TreeViewRootNodeName);
      // The caption over the tree names the root while the root is current.
      if (inf.BookID == -1 && tree->currentItem() == root)
        FormLink()->UpdateStatusInfo(-1, QString(), QString());
    }

  TreeViewFont.Store(settings_.TreeViewFont);
  settings_.TreeViewShowButtons = CheckBoxTreeViewShowButtons->isChecked();
  settings_.TreeViewShowLines = CheckBoxTreeViewShowLines->isChecked();

  settings_.TagCloudFontName = ZyFontNameComboTag->FontName();
  settings_.TagCloudVisibleCount = CheckBoxTagVisibleCount->isChecked();
  // Keeps a stored number that has no row here, which FormShow shows as no selection.
  if (ComboBoxTagColor->currentIndex() >= 0)
    settings_.TagCloudColor = ComboBoxTagColor->currentIndex();

  KwdWinFont.Store(settings_.KeywordWinFont);
  settings_.KeywordWinWordWrap = CheckBoxKwdWinWordWrap->isChecked();

  // Fonts, colours and switches go to the controls that hold them; the
  // window's place, panes and bars are not this dialog's.
  TQVMainControls controls = FormLink()->MainControls();
  controls.Window = controls.PanelTree = controls.ControlBar = controls.StatusBar = nullptr;
  zy::TImageListView *list = controls.ListView;
  // The list view is held back from the general applying and just takes over the tree's font,
  // which is why that happens after the tree has got its new one.
  controls.ListView = nullptr;
  ApplyControlSettings(inf, settings_, controls);
  if (list && controls.TreeView)
    list->setFont(controls.TreeView->font());
  // The settings are stored once the controls have been given them; from here on the next FormShow
  // starts from these values.
  if (TQVControlSettings *stored = FormLink()->ControlSettings())
    *stored = settings_;

  // The page is drawn again only if an edit affects it and a scrap is shown; a ScrapIndex of 0 or
  // less means there is nothing to redraw. It has to follow the applying above, or the scrap would
  // be drawn with the old settings.
  if (ShowSettingChanged == 1 && inf.ScrapIndex > 0)
    FormLink()->ShowPage(inf.BookID, inf.PageID, inf.ScrapIndex, false);
  accept();
}

// OK, Cancel, Escape and the window's close button all end here, so the status text is cleared
// whichever way the dialog goes.
void TFormOption::done(int result) {
  FormCloseQuery();
  QDialog::done(result);
}

void TFormOption::FormCloseQuery() {
  ClearStatusText();
}

// Signals sent while FormShow fills the controls do not count as changes.
void TFormOption::ChangeShowSetting() {
  if (!loading_)
    ShowSettingChanged = 1;
}

void TFormOption::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  // Enter alone, on the main keys or the keypad, means OK; with Shift, Ctrl or Alt it goes to
  // QDialog. It is accepted here so that QDialog does not act on it as well.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    event->accept();
    QWidget *focus = focusWidget();
    // In these fields Enter ends the typing and must not close the dialog. The focus can be on an
    // inner part of such a field, such as the line edit of a combo box, hence the test for an
    // ancestor.
    for (QWidget *keep : std::initializer_list<QWidget *>{
             EditScrapPath, SpinEditTextTabStop, ZyFontSizeComboTreeView, ZyFontSizeComboText,
             ZyFontSizeComboHlpCnt})
      if (focus && (focus == keep || keep->isAncestorOf(focus)))
        return;
    ButtonOkClick();
    return;
  }
  // Other keys keep their usual effect, among them Escape, which rejects the dialog.
  QDialog::keyPressEvent(event);
}

bool TFormOption::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ListBoxScrapPath && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
    if (ButtonDelScrapPath->isEnabled())
      ButtonDelScrapPathClick();
    // The key is used up even when the delete button is disabled, so the list itself gets no
    // Delete key.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormOption::ButtonInitAssocIconClick() {
  TQVWaitCursor wait;
  FormLink()->SetStatusText(QVMessage(65102), false);
  // Painted at once, because the rebuild below keeps the event loop from running and the message
  // would otherwise appear only when the work is over.
  if (QWidget *main = FormLink()->MainWindow())
    main->repaint();
  if (DM && DM->AssocIcon)
    DM->AssocIcon->RebuildIcons();
  // Comes after the rebuild, so that the items are given the new icons.
  FormLink()->AddItemIcons();
  ClearStatusText();
}

// ---- scrap search folders

int TFormOption::SelectedFolder() const {
  return SelectedListRow(ListBoxScrapPath);
}

void TFormOption::SelectFolder(int row) {
  SelectListRow(ListBoxScrapPath, row);
}

// With three folders, row 0 can only go down, row 1 both ways and row 2 only up. A single folder
// or no selection (-1) disables both buttons.
void TFormOption::UpdateMoveButtons(int row) {
  const int count = ListBoxScrapPath->count();
  ZyRepeatBtnScrapPathUp->setEnabled(count >= 2 && row > 0);
  ZyRepeatBtnScrapPathDown->setEnabled(count >= 2 && row >= 0 && row < count - 1);
}

void TFormOption::ButtonBrowseClick() {
  BrowseFolderInto(SelectFolderDialog, EditScrapPath);
}

void TFormOption::EditScrapPathChange() {
  if (EditScrapPath->text().isEmpty()) {
    ButtonAddScrapPath->setEnabled(false);
    ButtonModScrapPath->setEnabled(false);
    // The field and the selected row belong together: emptying the field also gives up the
    // selection, and with it everything that works on a row.
    SelectFolder(-1);
    ZyRepeatBtnScrapPathUp->setEnabled(false);
    ZyRepeatBtnScrapPathDown->setEnabled(false);
    ButtonDelScrapPath->setEnabled(false);
  } else {
    ButtonAddScrapPath->setEnabled(true);
    // A text typed while a row is selected may replace that row or be added as a new one; without
    // a selection it can only be added.
    if (SelectedFolder() >= 0) {
      ButtonModScrapPath->setEnabled(true);
    } else {
      ButtonModScrapPath->setEnabled(false);
      ZyRepeatBtnScrapPathUp->setEnabled(false);
      ZyRepeatBtnScrapPathDown->setEnabled(false);
      ButtonDelScrapPath->setEnabled(false);
    }
  }
  ChangeShowSetting();
}

// Gives the folder in the form the list keeps, or an empty text when the field is blank, the
// folder is listed already or the user declines. Callers then leave the list alone.
QString TFormOption::CheckedFolder(int keepRow) {
  QString folder = zy::TrimBlanks(EditScrapPath->text());
  if (folder.isEmpty())
    return {};
  // Every folder is listed with a slash at its end: "/data/scraps" becomes "/data/scraps/".
  if (!folder.endsWith('/'))
    folder += '/';
  for (int i = 0; i < ListBoxScrapPath->count(); ++i) {
    // A row being changed is not compared with itself, so it may keep its folder. Adding passes
    // -1, which skips no row.
    if (i != keepRow && SameFolder(ListBoxScrapPath->item(i)->text(), folder)) {
      const QString message = QVMessage(65101);
      FormLink()->SetStatusText(message, true);
      zy::FormMessageDlg(this, message, zy::mtWarning, 0, zy::mbOK);
      return {};
    }
  }
  // A folder that does not exist, such as one on a drive not connected now, can still be listed if
  // the user says yes.
  if (!QFileInfo(folder).isDir() &&
      zy::FormMessageDlg(this, QVMessage(65111, {folder}), zy::mtConfirmation, 0,
                         zy::mbYes | zy::mbCancel) != zy::mrYes)
    return {};
  return folder;
}

void TFormOption::ButtonAddScrapPathClick() {
  const QString folder = CheckedFolder(-1);
  if (folder.isEmpty())
    return;
  {
    // Keeps the new row from running ListBoxScrapPathClick, which would change the field and the
    // buttons in the middle of this step.
    const QSignalBlocker block(ListBoxScrapPath);
    ListBoxScrapPath->addItem(folder);
  }
  // The new row is selected and painted at once, then the selection is dropped again. So the user
  // sees where the folder went, while the dialog ends up with no row selected.
  SelectFolder(ListBoxScrapPath->count() - 1);
  ListBoxScrapPath->repaint();
  SelectFolder(-1);
  ButtonDelScrapPath->setEnabled(false);
  ZyRepeatBtnScrapPathUp->setEnabled(false);
  ZyRepeatBtnScrapPathDown->setEnabled(false);
  CheckBoxScrapPathAutoEdit->setEnabled(ListBoxScrapPath->count() > 0);
  // Emptying the field runs EditScrapPathChange, which disables the add and change buttons; they
  // are therefore not set here.
  EditScrapPath->clear();
  ChangeShowSetting();
}

void TFormOption::ButtonModScrapPathClick() {
  const int row = SelectedFolder();
  if (row < 0)
    return;
  // The row's own number is passed, so that its present folder does not count as a duplicate.
  const QString folder = CheckedFolder(row);
  if (folder.isEmpty())
    return;
  ListBoxScrapPath->item(row)->setText(folder);
  ChangeShowSetting();
}

void TFormOption::ListBoxScrapPathClick() {
  const int row = SelectedFolder();
  if (row < 0)
    return;
  // This must come first: a changed text runs EditScrapPathChange, which enables adding and
  // changing. Both are disabled again below, since the field now equals the row and there is
  // nothing to add or change until the user edits it.
  EditScrapPath->setText(ListBoxScrapPath->item(row)->text());
  EditScrapPath->selectAll();
  ButtonAddScrapPath->setEnabled(false);
  ButtonModScrapPath->setEnabled(false);
  ButtonDelScrapPath->setEnabled(true);
  UpdateMoveButtons(row);
}

void TFormOption::ButtonDelScrapPathClick() {
  const int row = SelectedFolder();
  if (row >= 0) {
    // Taking out the current row makes a neighbour current. Unblocked, that would run
    // ListBoxScrapPathClick and load the neighbour's folder into the field.
    const QSignalBlocker block(ListBoxScrapPath);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBoxScrapPath->takeItem(row);
  }
  SelectFolder(-1);
  CheckBoxScrapPathAutoEdit->setEnabled(ListBoxScrapPath->count() > 0);
  ButtonDelScrapPath->setEnabled(false);
  ZyRepeatBtnScrapPathUp->setEnabled(false);
  ZyRepeatBtnScrapPathDown->setEnabled(false);
  EditScrapPath->clear();
  ChangeShowSetting();
}

void TFormOption::ZyRepeatBtnScrapPathUpMouseDown(QObject *sender) {
  const int row = SelectedFolder();
  if (row < 0)
    return;
  const int tag = sender ? sender->property("Tag").toInt() : 0;
  // From row 2, tag 1 gives row 1 and tag 2 gives row 3. Any other tag gives -1, and nothing
  // moves.
  const int other = tag == 1 ? row - 1 : tag == 2 ? row + 1 : -1;
  if (other >= 0 && other < ListBoxScrapPath->count()) {
    QListWidgetItem *a = ListBoxScrapPath->item(row);
    QListWidgetItem *b = ListBoxScrapPath->item(other);
    // Only the texts change places. The items stay in the list, so no row is removed or inserted
    // on the way.
    const QString text = a->text();
    a->setText(b->text());
    b->setText(text);
    // The selection follows the folder that moved, so pressing again moves the same folder one row
    // further.
    SelectFolder(other);
  }
  // At the first or last row this disables the button that has nowhere left to go.
  UpdateMoveButtons(SelectedFolder());
  ChangeShowSetting();
}

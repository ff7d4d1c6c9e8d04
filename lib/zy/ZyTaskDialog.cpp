/*
 * Builds a modal message box from a bit set of buttons, an icon type and one or two plain texts,
 * and turns the way it is closed into a button id. The constructor does nearly all the work: it
 * settles the button set, derives from it the answer for closing without a button, then lays out
 * icon, texts, button row and a spacer for the title. Button clicks, Esc and the close box all end
 * in done(), whose value exec() returns. TaskDialogMessage runs one such box on the stack.
 */
#include "ZyTaskDialog.h"

#include "ZyTitleRoom.h"
#include "ZyUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zy {

namespace {

// Captions are UTF-8 bytes and must be decoded with fromUtf8. Row order is also the order on
// screen, so moving a row changes both its bit and its place.
struct ButtonRow {
  const char *caption;
  int id;
};

// Row i is bit i of a button set.
const ButtonRow kButtonRows[] = {
    {"はい(&Y)", mrYes},
    {"いいえ(&N)", mrNo},
    {"OK", mrOk},
    {"キャンセル", mrCancel},
    {"中止(&A)", mrAbort},
    {"再試行(&R)", mrRetry},
    {"無視(&I)", mrIgnore},
    {"すべて(&A)", mrAll},
    {"すべていいえ(&O)", mrNoToAll},
    {"すべてはい(&A)", mrYesToAll},
    {"ヘルプ(&H)", kHelpButtonId},
};

QIcon TypeIcon(TMsgDlgType type, const QStyle *style) {
  switch (type) {
  case mtWarning:
    return style->standardIcon(QStyle::SP_MessageBoxWarning);
  case mtError:
    return style->standardIcon(QStyle::SP_MessageBoxCritical);
  case mtInformation:
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
  case mtConfirmation:
    return style->standardIcon(QStyle::SP_MessageBoxQuestion);
  case mtCustom:
    break;
  }
  // Custom boxes, and type values outside the enum, show the program's own window icon, or the
  // desktop icon when none is set.
  const QIcon app = QApplication::windowIcon();
  return app.isNull() ? style->standardIcon(QStyle::SP_DesktopIcon) : app;
}

// Texts are cut at this many characters, the last one an ellipsis.
constexpr qsizetype kMaxTextChars = 2049;
// Texts wrap at this width.
constexpr int kMaxTextWidth = 640;

QString DisplayText(const QString &text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // Counted in UTF-16 units after the line breaks are shortened. 3000 units keep 2048 plus the
  // ellipsis, 2049 in all. If the last kept unit opens a surrogate pair, one less is kept so that
  // the pair is not split.
  if (t.size() > kMaxTextChars) {
    qsizetype keep = kMaxTextChars - 1;
    if (t[keep - 1].isHighSurrogate())
      --keep;
    t = t.left(keep) + QChar(0x2026);
  }
  return t;
}

QLabel *TextLabel(const QString &text, const char *name, QWidget *parent) {
  auto *label = new QLabel(DisplayText(text), parent);
  label->setObjectName(QLatin1String(name));
  // Without this, QLabel guesses the format and would render a message that looks like HTML as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A line that fits the widest text is not wrapped early: word wrap would
  // otherwise break short Japanese sentences after a few characters.
  int longest = 0;
  for (const QString &line : label->text().split(QLatin1Char('\n')))
    longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
  // A longest line of 300 pixels gives a minimum of 301; one of 900 gives 640, equal to the
  // maximum, so the label is exactly that wide and wraps.
  label->setMinimumWidth(std::min(longest + 1, kMaxTextWidth));
  label->setMaximumWidth(kMaxTextWidth);
  return label;
}

// The height the texts may take before they scroll, so that the buttons stay
// on the screen.
int MaxTextHeight(const QWidget *owner) {
  const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().height() * 2 / 3 : 480;
}

bool AnyWindowStaysOnTop(const QWidget *except) {
  for (const QWidget *w : QApplication::topLevelWidgets())
    if (w != except && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
      return true;
  return false;
}

} // namespace

// Bits without a row are dropped. The set mbYes | mbNo | mbCancel gives the ids 6, 7, 2 in that
// order.
QList<TTaskButton> TaskDialogButtons(TMsgDlgButtons buttons) {
  QList<TTaskButton> out;
  for (std::size_t i = 0; i < std::size(kButtonRows); ++i)
    if (buttons & (1u << i))
      out.append({QString::fromUtf8(kButtonRows[i].caption), kButtonRows[i].id});
  return out;
}

// The list order is the priority: yes and no together answer mrNo, while yes and retry answer
// mrNone, which leaves the box closable by its buttons only.
int SafeAnswer(TMsgDlgButtons buttons) {
  for (const auto &[button, answer] : {std::pair{mbCancel, mrCancel},
                                       {mbNo, mrNo},
                                       {mbAbort, mrAbort},
                                       {mbNoToAll, mrNoToAll},
                                       {mbOK, mrOk}})
    if (buttons & button)
      return answer;
  return mrNone;
}

TTaskDialog::TTaskDialog(QWidget *owner, const QString &title, const QString &mainInstruction,
                         TMsgDlgButtons buttons, TMsgDlgType type, const QString &content)
    : QDialog(owner ? owner->window() : nullptr), type_(type) {
  // A dialog without buttons could not be closed: it gets OK.
  if (TaskDialogButtons(buttons).isEmpty())
    buttons = mbOK;
  // Taken after the fallback above, so an empty set answers mrOk here and not mrNone.
  safeAnswer_ = SafeAnswer(buttons);
  setObjectName(QStringLiteral("TaskDialog"));
  setWindowTitle(title);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The box holds up every window of the program: one that stays on top (the
  // search window) must not cover it.
  if (AnyWindowStaysOnTop(this))
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

  auto *iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("MainIcon"));
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  iconLabel->setPixmap(TypeIcon(type, style()).pixmap(iconSize, iconSize));
  iconLabel->setAlignment(Qt::AlignTop);
  iconLabel->setFixedWidth(iconLabel->sizeHint().width());

  auto *textBox = new QWidget(this);
  auto *texts = new QVBoxLayout(textBox);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->addWidget(TextLabel(mainInstruction, "MainInstruction", textBox));
  if (!content.isEmpty())
    texts->addWidget(TextLabel(content, "Content", textBox));
  // Takes up spare height, so short texts stay at the top beside a taller icon.
  texts->addStretch();

  auto *top = new QHBoxLayout;
  top->addWidget(iconLabel);
  const int maxHeight = MaxTextHeight(owner);
  const QSize want = textBox->sizeHint();
  if (want.height() > maxHeight) {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("TextScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(textBox);
    // The horizontal bar is off, so the width of the vertical bar is added here; otherwise it
    // would take its room from the texts.
    scroll->setMinimumWidth(want.width() + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setFixedHeight(maxHeight);
    top->addWidget(scroll, 1);
  } else {
    top->addWidget(textBox, 1);
  }

  auto *row = new QHBoxLayout;
  row->addStretch();
  bool first = true;
  for (const TTaskButton &b : TaskDialogButtons(buttons)) {
    auto *button = new QPushButton(b.caption, this);
    button->setObjectName(QStringLiteral("TaskButton%1").arg(b.id));
    // Enter presses the focused button if there is one, not just the default.
    button->setAutoDefault(true);
    if (first) {
      button->setDefault(true);
      button->setFocus();
      first = false;
    }
    // The id is copied into the lambda, because b refers to an element of a list that is gone
    // after the loop.
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
    row->addWidget(button);
  }

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(row);
  // As wide as the title the window manager draws.
  const QMargins margins = layout->contentsMargins();
  // The layout adds its margins again around the spacer: a title width of 400 with margins of 9
  // and 9 needs 382 here.
  layout->addItem(new QSpacerItem(TitleBarWidth(title) - margins.left() - margins.right(), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed));
  // Ties the dialog to its layout's size hint, so the user cannot resize it. adjustSize() then
  // gives Place() a real size to work with.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  Place();
}

// Over a parent the position is kept inside the work area by CenterFormOnForm. Without a parent
// the primary screen is used, and with no screen the dialog stays where it is.
void TTaskDialog::Place() {
  if (QWidget *owner = parentWidget()) {
    CenterFormOnForm(owner, this);
  } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
  }
}

// Placed once before and once after the window exists: only then is the size
// of its frame known.
void TTaskDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  Place();
}

// QDialog calls this for Esc. The base version would answer 0; this one answers a button's id, or
// keeps the box open when there is none to give.
void TTaskDialog::reject() {
  if (safeAnswer_ != mrNone)
    done(safeAnswer_);
}

void TTaskDialog::closeEvent(QCloseEvent *event) {
  if (safeAnswer_ != mrNone) {
    event->accept();
    done(safeAnswer_);
  } else {
    event->ignore();
  }
}

int TaskDialogMessage(QWidget *owner, const QString &title, const QString &mainInstruction,
                      int /*helpContext*/, TMsgDlgButtons buttons, TMsgDlgType type,
                      const QString &content) {
  TTaskDialog dlg(owner, title, mainInstruction, buttons, type, content);
  const int id = dlg.exec();
  // Help closes the box like the other buttons. Its id 100 becomes 0, the same value as mrNone.
  return id == kHelpButtonId ? 0 : id;
}

} // namespace zy

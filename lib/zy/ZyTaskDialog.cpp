#include "ZyTaskDialog.h"

#include "ZyUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace zy {

namespace {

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
  const QIcon app = QApplication::windowIcon();
  return app.isNull() ? style->standardIcon(QStyle::SP_DesktopIcon) : app;
}

QString DisplayText(const QString &text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return t;
}

} // namespace

QList<TTaskButton> TaskDialogButtons(TMsgDlgButtons buttons) {
  QList<TTaskButton> out;
  for (std::size_t i = 0; i < std::size(kButtonRows); ++i)
    if (buttons & (1u << i))
      out.append({QString::fromUtf8(kButtonRows[i].caption), kButtonRows[i].id});
  return out;
}

TTaskDialog::TTaskDialog(QWidget *owner, const QString &title, const QString &mainInstruction,
                         TMsgDlgButtons buttons, TMsgDlgType type, const QString &content)
    : QDialog(owner ? owner->window() : nullptr), type_(type),
      hasCancel_((buttons & mbCancel) != 0) {
  // A dialog without buttons could not be closed: it gets OK.
  if (TaskDialogButtons(buttons).isEmpty())
    buttons = mbOK;
  setObjectName(QStringLiteral("TaskDialog"));
  setWindowTitle(title);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto *iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("MainIcon"));
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  iconLabel->setPixmap(TypeIcon(type, style()).pixmap(iconSize, iconSize));
  iconLabel->setAlignment(Qt::AlignTop);

  auto *texts = new QVBoxLayout;
  auto *instruction = new QLabel(DisplayText(mainInstruction), this);
  instruction->setObjectName(QStringLiteral("MainInstruction"));
  instruction->setTextFormat(Qt::PlainText);
  instruction->setWordWrap(true);
  instruction->setTextInteractionFlags(Qt::TextSelectableByMouse);
  instruction->setMaximumWidth(640);
  texts->addWidget(instruction);
  if (!content.isEmpty()) {
    auto *contentLabel = new QLabel(DisplayText(content), this);
    contentLabel->setObjectName(QStringLiteral("Content"));
    contentLabel->setTextFormat(Qt::PlainText);
    contentLabel->setWordWrap(true);
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLabel->setMaximumWidth(640);
    texts->addWidget(contentLabel);
  }
  texts->addStretch();

  auto *top = new QHBoxLayout;
  top->addWidget(iconLabel);
  top->addLayout(texts, 1);

  auto *row = new QHBoxLayout;
  row->addStretch();
  bool first = true;
  for (const TTaskButton &b : TaskDialogButtons(buttons)) {
    auto *button = new QPushButton(b.caption, this);
    button->setObjectName(QStringLiteral("TaskButton%1").arg(b.id));
    button->setAutoDefault(true);
    if (first) {
      button->setDefault(true);
      button->setFocus();
      first = false;
    }
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
    row->addWidget(button);
  }

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  Place();
}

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

void TTaskDialog::reject() {
  if (hasCancel_)
    done(mrCancel);
}

void TTaskDialog::closeEvent(QCloseEvent *event) {
  if (hasCancel_) {
    event->accept();
    done(mrCancel);
  } else {
    event->ignore();
  }
}

int TaskDialogMessage(QWidget *owner, const QString &title, const QString &mainInstruction,
                      int /*helpContext*/, TMsgDlgButtons buttons, TMsgDlgType type,
                      const QString &content) {
  TTaskDialog dlg(owner, title, mainInstruction, buttons, type, content);
  const int id = dlg.exec();
  return id == kHelpButtonId ? 0 : id;
}

} // namespace zy

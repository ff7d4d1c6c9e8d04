/*
 * Builds one fixed-size dialog that acts as splash or about box, depending on whether ButtonOk is
 * hidden. The constructor lays out everything and hides the button; a caller wanting the about box
 * must show the button before the dialog, because showEvent picks size and position from that
 * state. Clicks on the two address fields arrive through the event filter and open the address, in
 * the about box only.
 */
#include "QVAbout.h"

#include "ShellOpen.h"
#include "ZyUtils.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

TFormAbout *FormAbout = nullptr;

namespace {

const char kTitle[] = "Zy's PANDREL";
constexpr int kClientWidth = 409;
constexpr int kClientHeight = 235;

// The picture at the left: a stack of pages, drawn rather than shipped.
QPixmap aboutPicture() {
  QPixmap pix(120, 150);
  pix.fill(Qt::white);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colours[] = {QColor(0x2e, 0x6d, 0xb4), QColor(0x4f, 0x9a, 0x3c),
                            QColor(0xd8, 0x8a, 0x1e)};
  for (int i = 0; i < 3; ++i) {
    // Each page is shifted 14 pixels right and down and covers part of the one before. The last
    // starts at 38, 38 and reaches 108 by 133, inside the 120 by 150 picture.
    QRect r(10 + i * 14, 10 + i * 14, 70, 95);
    p.setPen(QPen(colours[i].darker(130), 2));
    p.setBrush(colours[i].lighter(160));
    p.drawRoundedRect(r, 4, 4);
  }
  return pix;
}

QLineEdit *addressEdit(QWidget *parent, const QString &text, int tag, const QString &hint) {
  auto *edit = new QLineEdit(text, parent);
  edit->setReadOnly(true);
  edit->setFrame(false);
  edit->setCursor(Qt::PointingHandCursor);
  edit->setProperty("Tag", tag);
  // The hint has the form "tool tip|status tip". Both callers end theirs with "|", so the status
  // tip is empty.
  edit->setStatusTip(hint.section('|', 1));
  edit->setToolTip(hint.section('|', 0, 0));
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::blue);
  edit->setPalette(pal);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

} // namespace

TFormAbout::TFormAbout(QWidget *owner) : QDialog(owner) {
  setObjectName("FormAbout");
  setWindowTitle(kTitle);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  setFixedSize(kClientWidth, kClientHeight);

  auto *picture = new QLabel(this);
  picture->setObjectName("Image1");
  picture->setPixmap(aboutPicture());
  picture->setGeometry(8, 8, 120, 150);

  auto *title = new QLabel(kTitle, this);
  title->setObjectName("LabelTitle");
  QFont big = title->font();
  big.setPointSize(20);
  big.setBold(true);
  title->setFont(big);
  title->setGeometry(140, 16, 260, 40);
  title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  LabelVersion = new QLabel("version 3.0.0", this);
  LabelVersion->setObjectName("LabelVersion");
  LabelVersion->setGeometry(140, 60, 260, 20);
  LabelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  EditURL = addressEdit(this, kHomePageUrl, 1, QString::fromUtf8("ホームページ|"));
  EditURL->setObjectName("EditURL");
  EditURL->setGeometry(140, 120, 260, 20);
  EditMailAdr = addressEdit(this, kMailAddress, 2, QString::fromUtf8("メールアドレス|"));
  EditMailAdr->setObjectName("EditMailAdr");
  EditMailAdr->setGeometry(140, 144, 260, 20);
  // A QLineEdit has no clicked signal, so the dialog watches the mouse events of both fields
  // itself.
  EditURL->installEventFilter(this);
  EditMailAdr->installEventFilter(this);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 190, kClientWidth - 16, 2);

  ButtonOk = new QPushButton("&OK", this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setGeometry(kClientWidth - 88, 200, 80, 26);
  ButtonOk->setDefault(true);
  ButtonOk->hide();
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Asks isHidden rather than isVisible: a child of a dialog not yet shown is never visible, but it
// counts as hidden only after an explicit hide.
bool TFormAbout::isSplash() const {
  return ButtonOk->isHidden();
}

QString TFormAbout::addressOf(const QLineEdit *edit) const {
  if (edit->property("Tag").toInt() == 1)
    return edit->text();
  return "mailto:" + edit->text();
}

void TFormAbout::showEvent(QShowEvent *event) {
  if (isSplash()) {
    // The bottom row is cut off and the window centred on the screen.
    setFixedSize(kClientWidth, ButtonOk->y() + 15);
    Bevel1->hide();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
      QRect s = screen->geometry();
      // On a 1920 by 1080 screen at 0, 0 the 409 by 215 splash goes to 755, 432. The screen's own
      // origin is added because it need not be 0, 0.
      move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
  } else {
    setFixedSize(kClientWidth, kClientHeight);
    Bevel1->show();
    zy::CenterFormOnForm(parentWidget(), this);
  }
  QDialog::showEvent(event);
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event) {
  if ((event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseButtonDblClick) &&
      (watched == EditURL || watched == EditMailAdr)) {
    INetAccessClick(static_cast<QLineEdit *>(watched));
    // The field does not see the event itself, even on the splash, where the click opens nothing.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormAbout::INetAccessClick(QLineEdit *edit) {
  if (isSplash())
    return;
  QPalette pal = edit->palette();
  // The text takes the button colour while the address is being opened and turns blue again
  // afterwards. repaint draws at once; update would wait for the event loop, after the colour is
  // already back.
  pal.setColor(QPalette::Text, palette().color(QPalette::Button));
  edit->setPalette(pal);
  edit->repaint();
  const QString url = addressOf(edit);
  emit addressOpened(url);
  zy::OpenWithDesktop(QUrl(url));
  pal.setColor(QPalette::Text, Qt::blue);
  edit->setPalette(pal);
  edit->repaint();
}

void SetSplashMessage(const QString &text) {
  if (!FormAbout)
    return;
  // The two-argument arg fills both places in one pass, so a "%1" inside text is shown as it
  // stands.
  FormAbout->setWindowTitle(text.isEmpty() ? QString(kTitle)
                                           : QString("%1 ( %2 )").arg(kTitle, text));
  QCoreApplication::processEvents();
}

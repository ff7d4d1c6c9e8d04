#include "QVDialogHost.h"

#include "lib/platform/FontSubstitutes.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVCommon.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

namespace {
IQVMainWindow *mainWindow = nullptr;
} // namespace

IQVMainWindow *MainWindow() {
  return mainWindow;
}

void SetMainWindow(IQVMainWindow *window) {
  mainWindow = window;
}

QWidget *MainForm() {
  return mainWindow ? mainWindow->Form() : nullptr;
}

void ShowDialogHelp(int helpContext) {
  if (mainWindow)
    mainWindow->ShowHelpTopic(0, helpContext);
}

void InstallHelpKey(QDialog *dialog, int helpContext) {
  auto *key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  key->setObjectName(QStringLiteral("HelpKey"));
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, dialog,
                   [helpContext] { ShowDialogHelp(helpContext); });
}

void SetDesignFont(QWidget *widget, const QString &family, int pixelHeight) {
  QFont font(family);
  font.setPixelSize(pixelHeight);
  widget->setFont(font);
}

void SetDialogFont(QWidget *widget) {
  SetDesignFont(widget, QString::fromUtf8(zy::kPGothicName), 12);
}

void SetReadOnlyLook(QLineEdit *edit) {
  edit->setReadOnly(true);
  edit->setFrame(false);
  edit->setFocusPolicy(Qt::ClickFocus);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  edit->setPalette(pal);
}

void KeepSelectionVisible(QWidget *view) {
  QPalette pal = view->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  view->setPalette(pal);
}

QString ExceptionText() {
  try {
    throw;
  } catch (const EQVError &e) {
    return e.message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void ShowErrorReport(QWidget *owner, const QString &message) {
  if (QWidget *form = owner ? owner : MainForm())
    zy::FormMessageDlg(form, message, zy::mtError, 0, zy::mbOK);
  else
    zy::TaskDialogMessage(nullptr, QGuiApplication::applicationDisplayName(), message, 0, zy::mbOK,
                          zy::mtError);
}

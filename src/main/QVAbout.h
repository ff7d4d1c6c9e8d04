#pragma once

// One window serves as the start-up splash (OK button hidden) and as the
// modal about box (OK button shown).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

inline constexpr char kHomePageUrl[] = "https://pandrel.example.org/";
inline constexpr char kMailAddress[] = "support@pandrel.example.org";

class TFormAbout : public QDialog {
  Q_OBJECT
public:
  explicit TFormAbout(QWidget *owner = nullptr);

  QPushButton *ButtonOk = nullptr;
  QLabel *LabelVersion = nullptr;
  QLineEdit *EditURL = nullptr;
  QLineEdit *EditMailAdr = nullptr;
  QFrame *Bevel1 = nullptr;

  bool isSplash() const;

  // The address an edit opens: the home page for the URL edit, "mailto:" and
  // the address for the mail edit.
  QString addressOf(const QLineEdit *edit) const;

signals:
  // Emitted before the address is handed to the desktop (tests observe it).
  void addressOpened(const QString &url);

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void INetAccessClick(QLineEdit *edit);
};

// The splash of the running start-up, or nullptr.
extern TFormAbout *FormAbout;

// Caption "Zy's PANDREL ( text )", or "Zy's PANDREL" for an empty text, on
// the splash; pending events run so that it is painted at once.
void SetSplashMessage(const QString &text);

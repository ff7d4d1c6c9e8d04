#pragma once

// The main window on a database folder of its own: application state, the
// command controller, the data module and the window made as the program's
// main block makes them, the settings file removed first. Modal dialogs that
// start-up or closing show are answered by a DialogAnswerer.

#include "QVMain.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal dialogs that open while it lives, in order: a message
// dialog with the button of the next id (zy::mrYes, zy::mrAbort, ...), any
// other dialog by accepting it; or each dialog by the next of the steps
// given. Records each dialog's title and texts.
class DialogAnswerer : public QObject {
public:
  using Step = std::function<void(QDialog *)>;
  explicit DialogAnswerer(QList<int> answers = {});
  explicit DialogAnswerer(std::initializer_list<Step> steps);
  // The step of an id: a message dialog's button, any other dialog accepted.
  static Step Answer(int id);
  QStringList Titles;
  QStringList Texts; // every label of the dialog joined with "\n"

private:
  void Poll();
  QList<Step> steps_;
  QTimer timer_;
  QObject *last_ = nullptr;
};

class MainFixture : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // FormCreate with these command-line arguments.
  bool Start(const QStringList &arguments);
  // Start with "/DB" and the test's database folder, then show the window.
  bool StartShown(const QStringList &more = {});
  // Stores the test's database folder in the settings as the user's own
  // (not from the command line), so that start-up may use the tree cache.
  void StoreFolderInSettings(const QString &version = {});
  // Closes the window (when shown) and makes everything anew, as a second
  // run of the program would.
  void Restart();
  QString LogText() const;
  QString DbFile(const char *name) const;
  // Books and pages through the data module (the database is open).
  int AddBook(const QString &name, int parent = -1);
  int AddPage(int book, const QString &name);

  QString dbFolder_;
};

// "caption:image[child ...]" of a node and its subtree; "+" after the image
// of an expanded node.
std::string DumpNode(const QTreeWidgetItem *node);

void WriteBytes(const QString &path, const QByteArray &bytes);
QByteArray ReadBytes(const QString &path);

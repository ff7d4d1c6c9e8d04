// The help contents viewer over a set of contents files: the input is split
// at lines "--next--" into main.cnt, a.cnt, b.cnt and c.cnt of one folder, so
// that :INCLUDE lines find each other. The main file is loaded, every node is
// searched for and every topic opened through a launcher that only records.
#include "FuzzSupport.h"
#include "lib/platform/WinHelp.h"
#include "lib/viewers/ZyHelpCntView.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTreeWidgetItem>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QString folder() {
  static const QString dir = QString::fromStdString(zyfuzz::tempDir()) + "/work/cnt";
  return dir;
}

// The tree is as deep as the file's levels: walked without recursion.
int countItems(QTreeWidgetItem *item) {
  std::vector<QTreeWidgetItem *> todo{item};
  int n = 0;
  while (!todo.empty()) {
    QTreeWidgetItem *at = todo.back();
    todo.pop_back();
    ++n;
    for (int i = 0; i < at->childCount(); ++i)
      todo.push_back(at->child(i));
  }
  return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  // No wine prefix of the user: registered help folders come from nowhere.
  const QByteArray wine = QFile::encodeName(QString::fromStdString(zyfuzz::tempDir()) + "/wine");
  setenv("WINEPREFIX", wine.constData(), 1);
  zy::SetWinHelpLauncher([](const zy::TWinHelpCall &call) {
    if (call.command != zy::HELP_COMMAND && call.command != zy::HELP_QUIT)
      __builtin_trap();
    return true;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zyfuzz::resetDir(folder().toStdString());
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  static const char *const names[] = {"main.cnt", "a.cnt", "b.cnt", "c.cnt"};
  const QList<QByteArray> parts = bytes.split('\n');
  QByteArray files[4];
  int file = 0;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts[i] == "--next--" || parts[i] == "--next--\r") {
      if (++file == 4)
        break;
      continue;
    }
    files[file] += parts[i];
    if (i + 1 < parts.size())
      files[file] += '\n';
  }
  for (int i = 0; i <= std::min(file, 3); ++i) {
    QFile f(folder() + u'/' + QLatin1String(names[i]));
    if (!f.open(QIODevice::WriteOnly) || f.write(files[i]) != files[i].size())
      __builtin_trap();
  }

  static zy::TZyHelpCntView *view = new zy::TZyHelpCntView;
  bool loaded = false;
  try {
    loaded = view->LoadFromFile(folder() + "/main.cnt");
  } catch (const zy::EInOutError &) {
    // A missing included file: the view is left empty.
    if (view->NodeCount() != 0 || view->topLevelItemCount() != 0)
      __builtin_trap();
    return 0;
  }
  if (!loaded)
    __builtin_trap(); // the file exists and is named .cnt

  // Every node is in the tree once, and the tree holds nothing else.
  int inTree = 0;
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    inTree += countItems(view->topLevelItem(i));
  if (inTree != view->NodeCount())
    __builtin_trap();
  const int n = std::min(view->NodeCount(), 64);
  for (int i = 0; i < n; ++i) {
    QTreeWidgetItem *node = view->Node(i);
    if (view->IndexOfNode(node) != i)
      __builtin_trap();
    const zy::TZyHelpCntInfo &info = view->NodeInfo(i);
    const bool topic = !info.TopicID.isEmpty() || !info.Macro.isEmpty();
    // A book without anything in it is dropped.
    if (!topic && node->childCount() == 0)
      __builtin_trap();
    const int found = view->FindNode(i, node->text(0).left(8), i % 2 == 0);
    if (found != -1 && (found < i || found >= view->NodeCount()))
      __builtin_trap();
    if (node->childCount() == 0)
      view->OpenTopic(node);
  }
  return 0;
}

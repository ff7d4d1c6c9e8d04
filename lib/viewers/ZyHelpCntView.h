#pragma once

// The table of contents of a WinHelp file (".CNT") as a tree: books and
// topic pages. A double click or Enter on a topic shows it in the help viewer
// (WinHelp of lib/platform). The contents file is parsed as Shift-JIS bytes,
// as the format was written; a file that is UTF-8 text is converted first.

#include "lib/platform/SjisCodec.h"

#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zy {

// A contents file (or one it includes) that cannot be found or read.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What one node opens; a book has everything empty but perhaps BaseFile.
struct TZyHelpCntInfo {
  QString BaseFile; // the help file of the :BASE line in force
  QString TopicID;
  QString HelpFile;
  QString Macro; // with its leading "!"
  QString Window;
};

class TZyHelpCntView : public QTreeWidget {
  Q_OBJECT
public:
  explicit TZyHelpCntView(QWidget *parent = nullptr);
  ~TZyHelpCntView() override;

  // Closes the help file opened last, clears the view and loads the contents
  // file. False, leaving the view empty, for an empty name, a missing file or
  // an extension other than ".CNT" (any case). A contents or included file
  // that cannot be found raises EInOutError.
  bool LoadFromFile(const QString &fileName);
  void ClearContents();

  // From the node with absolute index start on, in tree order, the first
  // whose text contains text (ASCII letters without case unless
  // caseSensitive); it is selected. -1 when none, for an empty text or a
  // start outside the nodes.
  int FindNode(int start, const QString &text, bool caseSensitive);

  // Shows the node's topic through WinHelp: its macro, else a JumpID to its
  // topic; nothing for a book. False when nothing was shown.
  bool OpenTopic(QTreeWidgetItem *node);

  const QString &Title() const { return m_title; }
  const QString &CntFileName() const { return m_cntFileName; }
  const QString &CntFolder() const { return m_cntFolder; } // with a trailing "/"
  const QString &DefaultHelpFile() const { return m_defaultHelpFile; }
  const QString &OpenHelpFile() const { return m_openHelpFile; }
  // "name=path" of the registered help folders, read at creation.
  const QStringList &HelpPaths() const { return m_helpPaths; }

  // Nodes in tree order (absolute index).
  int NodeCount() const { return int(m_nodes.size()); }
  QTreeWidgetItem *Node(int index) const { return m_nodes.at(size_t(index)).item; }
  const TZyHelpCntInfo &NodeInfo(int index) const { return *m_nodes.at(size_t(index)).info; }
  int IndexOfNode(const QTreeWidgetItem *item) const;

signals:
  // A short result for the status bar (a help viewer that is missing).
  void StatusText(const QString &text, bool beep);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  // No buttons and no lines: books open by a double click.
  void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}

private:
  struct Entry {
    std::string text; // Shift-JIS, as in the file
    int level = 0;    // 0 at the top
    std::unique_ptr<TZyHelpCntInfo> info;
    QTreeWidgetItem *item = nullptr;
  };

  void parseCntFile(const QString &name, QString &title, int previousLevel);
  std::vector<std::string> loadCntLines(const QString &name, QString *path);
  QString findCntFile(const QString &name) const;
  bool parseCntLine(const std::string &line, const QString &baseFile, int &previousLevel);
  void buildTree();
  void setNodeImages();

  std::vector<Entry> m_nodes;
  QStringList m_helpPaths;
  QString m_cntFileName;
  QString m_cntFolder;
  QString m_defaultHelpFile;
  QString m_title;
  QString m_openHelpFile;
  QSet<QString> m_parsing; // contents files being read, against :INCLUDE cycles
  qint64 m_readLeft = 0;   // bytes the load in progress may still read
  // The user-defined codes of the contents file opened last, its included
  // files with it.
  TSjisUserTable m_codes;
  QIcon m_bookIcon;
  QIcon m_topicIcon;
};

} // namespace zy

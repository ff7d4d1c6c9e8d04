// The scrap list's thumbnails of files its own picture readers cannot read:
// the desktop's thumbnail first, then pictures drawn for text, HTML and
// cursor files.

#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVThumbMakers.h"
#include "lib/viewers/ImageExtract.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFileUtils.h"

#include <QFileInfo>

void TFormMain::ListViewLoadImage(zy::TImageListView *, zy::TImageListItem *item, QImage &bitmap,
                                  bool &handled) {
  const QString file = item->FileName();
  if (!QFileInfo(file).isFile() || zy::IsInternetShortcut(file))
    return;
  QImage shell(kThumbnailSize, kThumbnailSize, QImage::Format_RGB888);
  if (zy::GetShellThumbnail(file, shell)) {
    bitmap = shell;
    handled = true;
    return;
  }
  // The work pictures are local: the HTML maker lets other thumbnail steps
  // run while it waits.
  QImage image1, image2;
  bool made = false;
  switch (DM->GetFileTypeByName(file)) {
  case cFTYPE_ID_TXT:
    made = MakeTextThumbnail(image1, &image2, file);
    break;
  case cFTYPE_ID_HTM:
    made = MakeHtmlThumbnail(image1, image2, file);
    break;
  case cFTYPE_ID_CUR:
    made = MakeIconThumbnail(image1, image2, file);
    break;
  default:
    break;
  }
  if (made) {
    bitmap = image2;
    handled = true;
  }
}

#pragma once

// The view area of the main window: which viewer shows the current scrap.
// The viewers themselves plug in here: ShowPage picks one by scrap type.

// Shows that scrap of the page in the viewer for its type; true when a
// viewer of the program shows it. The caller has made it current
// (TQVAppInf::SetCurrent) first.
bool ShowPage(int bookId, int pageId, int scrapIndex, bool reExtract);

// ShowPage for the current scrap while the scrap list is hidden.
void ShowCurrentScrap();

// Zooms the shown scrap: 0 applies the current steps, 1 one step larger, 2
// one step smaller, 3 back to its own size. (A stand-in that does nothing
// until the viewers land.)
void ZoomView(int mode);

// Hides every viewer of the view area; the scrap list is left alone.
void HideViewers();

// The caption labels and the status counts after the current item changed.
void UpdateViewCaption();

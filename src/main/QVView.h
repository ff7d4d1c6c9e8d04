#pragma once

// The view area of the main window: which viewer shows the current scrap,
// loading a scrap's file into it, and zooming and fitting what it shows.

#include <QString>

// Shows that scrap of the page in the viewer for its type; true when a
// viewer of the program shows it. The caller has made it current
// (TQVAppInf::SetCurrent) first; the type is taken from there. With
// reExtract an archive member is extracted again. An archive member not yet
// extracted is extracted, and a large text read, in the background
// (progress in status panel 0, Escape stops it) and shown when ready, while
// it is still the current scrap; ShowPage then answers false and
// ShowPending true. A missing file
// or a member that cannot be had is reported in status panel 0; errors of
// the viewers pass to the caller, with every viewer hidden.
bool ShowPage(int bookId, int pageId, int scrapIndex, bool reExtract);
// Whether what ShowPage is to show is still being extracted or read.
bool ShowPending();

// ShowPage for the current scrap while the scrap list is hidden; the viewer
// that then shows it gets the focus.
void ShowCurrentScrap();
// The viewer of the current scrap type gets the focus when it is visible;
// while ShowPending, once the member is shown.
void FocusCurrentViewer();

// Hides every viewer of the view area (a loading page stops, a converting
// office document is given up); the scrap list is left alone.
void HideViewers();

// The caption labels and the status counts after the current item changed.
void UpdateViewCaption();

// Zooms the viewer of the current scrap type: 0 applies the zoom steps of
// the view options, 1 one step larger, 2 one step smaller, 3 back to the
// picture's own size. A step past the smallest size beeps and is taken back
// from the view options.
void ZoomView(int mode);

// Fits the shown picture into the view area (ViewSize 2) or to its width
// (ViewSize 3); nothing for other sizes.
void StretchImageView();

// The browser's text size level (0..4) for the shown page.
void SetBrowserZoom(int level);

// The viewer routines: each answers whether it showed the file. An empty
// name shows nothing; a file that cannot be opened is reported in status
// panel 0 with a beep. A text of 1 MiB or more is read in the background
// (false, and ShowPending true, meanwhile).
bool ShowTextScrap(const QString &fileName);
bool ShowRtfScrap(const QString &fileName);
bool ShowImageScrap(int scrapType, const QString &fileName);
bool ShowHtmlScrap(const QString &fileName);
bool ShowPdfScrap(const QString &fileName);
// An SVG drawing in the web browser; a file the engine would show its own
// error page for is reported in status panel 0 instead.
bool ShowSvgScrap(const QString &fileName);
bool ShowHelpScrap(const QString &fileName);
bool ShowOfficeDoc(const QString &fileName);
bool ShowDwfScrap(const QString &fileName);

// Opens a document with the program the desktop associates with it. Never
// runs a program: executable files and ".desktop" launchers are refused
// (false), as is a file that does not exist.
bool ShellOpenFile(const QString &fileName);

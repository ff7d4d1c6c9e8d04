/*
 * Paints a fixed set of small pictures with QPainter and hands them out by name as pixmaps or
 * icons. The drawing functions work in a square of 16 x 16 units and know nothing of the pixel
 * size; ResourceImage() looks the name up in the table of drawings(), scales the painter to the
 * wanted size and runs the function on a transparent image. The functions set their own pen and
 * brush and paint later parts over earlier ones, so the order of calls within them decides what
 * stays visible. A name ending in "_D" gives a greyed copy of the same drawing, and ResourceIcon()
 * bundles two sizes of one drawing.
 */
#include "QVResImages.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace {

// Colours of the set.
const QColor kInk(0x40, 0x40, 0x48);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kPaperEdge(0x7a, 0x86, 0x94);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kLightBlue(0xa8, 0xc8, 0xf0);
const QColor kGreen(0x3c, 0x9a, 0x3c);
const QColor kRed(0xd0, 0x34, 0x2c);
const QColor kOrange(0xe0, 0x8a, 0x1c);
const QColor kYellow(0xf4, 0xd0, 0x4c);
const QColor kBrown(0x9a, 0x62, 0x2c);
const QColor kCover(0x3a, 0x6e, 0xa8);
const QColor kCoverDark(0x24, 0x4a, 0x78);

using Draw = std::function<void(QPainter &)>;

// Round caps lengthen a stroke by half its width at both ends. Most shapes sit on half units
// because a stroke of width 1 is centred on its coordinate: at 16 pixels a vertical line at x =
// 2.5 covers 2 to 3, one full pixel column, while one at x = 8 covers 7.5 to 8.5 and is smeared
// over two by antialiasing.
QPen pen(const QColor &c, qreal w = 1.0) {
  QPen p(c, w);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

// A sheet with a folded top-right corner inside the rectangle.
void sheet(QPainter &p, const QRectF &r, const QColor &fill = kPaper) {
  // Size of the fold in units, whatever the rectangle, so r has to be clearly wider and taller
  // than this. For page() the right edge is 13.5 and the top 1.5: the cut runs from (10, 1.5) to
  // (13.5, 5).
  const qreal f = 3.5;
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - f, r.top());
  path.lineTo(r.right(), r.top() + f);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(pen(kPaperEdge));
  p.setBrush(fill);
  p.drawPath(path);
  // The outline already holds the slanted edge; these two strokes add the inner sides of the
  // folded flap.
  p.drawLine(QPointF(r.right() - f, r.top()), QPointF(r.right() - f, r.top() + f));
  p.drawLine(QPointF(r.right() - f, r.top() + f), QPointF(r.right(), r.top() + f));
}

// Lines of mock text, the second, fourth and so on ending 1.5 units earlier for a ragged margin.
// For page() (4.5, 11, 6, 4) they lie at y = 6, 8, 10 and 12 and end at x = 11, 9.5, 11 and 9.5.
// The caller keeps the last line inside its sheet; nothing is clipped here.
void textLines(QPainter &p, qreal left, qreal right, qreal top, int count, qreal step = 2.0) {
  p.setPen(pen(kLightBlue.darker(130), 1.0));
  for (int i = 0; i < count; ++i)
    p.drawLine(QPointF(left, top + i * step), QPointF(right - (i % 2) * 1.5, top + i * step));
}

void page(QPainter &p) {
  sheet(p, QRectF(2.5, 1.5, 11, 13));
  textLines(p, 4.5, 11, 6, 4);
}

// Several pages stacked: the page node.
void pages(QPainter &p) {
  // The rear sheet goes first and is tinted, so that it stays distinct where the white front sheet
  // overlaps it.
  sheet(p, QRectF(4.5, 0.5, 10, 12), QColor(0xe8, 0xee, 0xf6));
  sheet(p, QRectF(1.5, 3.5, 10, 12));
  textLines(p, 3.5, 9.5, 8, 3);
}

// The page block is painted first, two units right of and one unit below the cover. The cover then
// hides all but a strip of paper at the right (x 11.5 to 13.5) and at the bottom (y 13.5 to 14.5).
void closedBook(QPainter &p, const QColor &cover, const QColor &dark) {
  p.setPen(pen(dark));
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 2.5, 9, 12));
  p.setBrush(cover);
  p.drawRect(QRectF(2.5, 1.5, 9, 12));
  p.setBrush(dark);
  p.drawRect(QRectF(2.5, 1.5, 2, 12));
  p.setPen(pen(kPaper, 1.0));
  p.drawLine(QPointF(6.5, 5), QPointF(9.5, 5));
}

void book(QPainter &p) {
  closedBook(p, kCover, kCoverDark);
}
void bookClosed(QPainter &p) {
  closedBook(p, QColor(0x5a, 0x8c, 0x3c), QColor(0x36, 0x5c, 0x22));
}

// The cover goes down first and shows around the two pages painted over it. The halves mirror each
// other about x = 8, so a change to one x needs 16 - x in the other: 1.5 and 14.5, 5 and 11.
void bookOpen(QPainter &p) {
  p.setPen(pen(kCoverDark));
  p.setBrush(kCover);
  QPainterPath cover;
  cover.moveTo(0.5, 4.5);
  cover.lineTo(8, 6);
  cover.lineTo(15.5, 4.5);
  cover.lineTo(15.5, 13.5);
  cover.lineTo(8, 15);
  cover.lineTo(0.5, 13.5);
  cover.closeSubpath();
  p.drawPath(cover);
  p.setPen(pen(kPaperEdge));
  p.setBrush(kPaper);
  QPainterPath left;
  left.moveTo(1.5, 3);
  left.quadTo(5, 2, 8, 4);
  left.lineTo(8, 13.5);
  left.quadTo(5, 11.5, 1.5, 12.5);
  left.closeSubpath();
  p.drawPath(left);
  QPainterPath right;
  right.moveTo(14.5, 3);
  right.quadTo(11, 2, 8, 4);
  right.lineTo(8, 13.5);
  right.quadTo(11, 11.5, 14.5, 12.5);
  right.closeSubpath();
  p.drawPath(right);
  p.setPen(pen(kLightBlue.darker(130)));
  for (qreal y : {6.0, 8.0, 10.0}) {
    p.drawLine(QPointF(3, y - 0.5), QPointF(6.5, y));
    p.drawLine(QPointF(9.5, y), QPointF(13, y - 0.5));
  }
}

// A small scrap: a clipped note.
void scrap(QPainter &p) {
  sheet(p, QRectF(3.5, 2.5, 10, 12), QColor(0xff, 0xf8, 0xd8));
  textLines(p, 5.5, 11, 7, 3);
  p.setPen(pen(kInk, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 0.5, 3, 6), 1.5, 1.5);
}

// Overlays in the lower right quarter.
void plusBadge(QPainter &p) {
  // The circle spans 9 to 15.5 both ways, so its centre is 12.25, where the two strokes of the
  // plus cross. It is meant to go over a finished base picture and covers what lies there.
  p.setPen(pen(kGreen.darker(140)));
  p.setBrush(kGreen);
  p.drawEllipse(QRectF(9, 9, 6.5, 6.5));
  p.setPen(pen(kPaper, 1.4));
  p.drawLine(QPointF(12.25, 10.5), QPointF(12.25, 14));
  p.drawLine(QPointF(10.5, 12.25), QPointF(14, 12.25));
}

// The pencil is laid out along the x axis with its point at the origin, then moved to tip and
// turned by -45 degrees, which with y growing downwards makes it rise to the right. From tip (8,
// 15) with length 9 the eraser ends 9.5 units along, near (14.7, 8.3). The length must exceed the
// 2.5 units of the sharpened cone.
void pencil(QPainter &p, const QPointF &tip, qreal length) {
  p.save();
  p.translate(tip);
  p.rotate(-45);
  p.setPen(pen(kBrown.darker(130), 0.8));
  p.setBrush(kOrange);
  p.drawRect(QRectF(2.5, -1.5, length - 2.5, 3));
  p.setBrush(QColor(0xf0, 0xd8, 0xb0));
  QPolygonF cone;
  cone << QPointF(0, 0) << QPointF(2.5, -1.5) << QPointF(2.5, 1.5);
  p.drawPolygon(cone);
  p.setBrush(kRed.lighter(130));
  p.drawRect(QRectF(length - 1, -1.5, 1.5, 3));
  // Brings back the caller's unrotated coordinates; without it anything drawn after the pencil
  // would be shifted and tilted.
  p.restore();
}

void editBadge(QPainter &p) {
  pencil(p, QPointF(8, 15), 9);
}

// The point at is the left end of the tick, not its corner. With (9, 12) and size 6 the stroke
// goes down to (11.1, 14.1) and up to (15, 9).
void checkMark(QPainter &p, const QPointF &at, qreal size, const QColor &c) {
  p.setPen(pen(c, 1.8));
  p.setBrush(Qt::NoBrush);
  QPolygonF tick;
  tick << at << at + QPointF(size * 0.35, size * 0.35) << at + QPointF(size, -size * 0.5);
  p.drawPolyline(tick);
}

void cross(QPainter &p) {
  p.setPen(pen(kRed.darker(120), 3.0));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  // Thin light strokes over the wide dark ones leave a dark rim; in the other order they would be
  // hidden.
  p.setPen(pen(kRed.lighter(140), 1.0));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void rename(QPainter &p) {
  p.setPen(pen(kPaperEdge));
  p.setBrush(kPaper);
  p.drawRect(QRectF(0.5, 5.5, 13, 6));
  p.setPen(pen(kInk, 1.0));
  p.drawLine(QPointF(2.5, 8.5), QPointF(7, 8.5));
  // The text cursor reaches from 4 to 13, beyond the field (5.5 to 11.5), so that it reads as a
  // cursor and not as part of the frame.
  p.drawLine(QPointF(9.5, 4), QPointF(9.5, 13));
  p.drawLine(QPointF(8.5, 4), QPointF(10.5, 4));
  p.drawLine(QPointF(8.5, 13), QPointF(10.5, 13));
}

void scissors(QPainter &p) {
  p.setPen(pen(kInk, 1.3));
  p.setBrush(Qt::NoBrush);
  // The blades cross at x = 8, so the one starting at the upper left ends in the right ring and
  // the other in the left ring. The rings have no fill, which keeps the blade ends visible inside
  // them.
  p.drawLine(QPointF(4, 1), QPointF(10.5, 10.5));
  p.drawLine(QPointF(12, 1), QPointF(5.5, 10.5));
  p.setPen(pen(kRed, 1.4));
  p.drawEllipse(QRectF(2, 10, 4.5, 4.5));
  p.drawEllipse(QRectF(9.5, 10, 4.5, 4.5));
}

void copySheets(QPainter &p) {
  sheet(p, QRectF(1.5, 0.5, 8.5, 10.5));
  textLines(p, 3, 7.5, 4.5, 3);
  // Painted after the first sheet and its text, so it hides their lower right part.
  sheet(p, QRectF(6, 5, 8.5, 10.5));
  textLines(p, 7.5, 12.5, 9, 3);
}

void clipboard(QPainter &p) {
  p.setPen(pen(kBrown.darker(140)));
  p.setBrush(kBrown);
  p.drawRoundedRect(QRectF(1.5, 1.5, 11, 13.5), 1, 1);
  p.setPen(pen(kInk));
  p.setBrush(QColor(0xc0, 0xc0, 0xc8));
  p.drawRect(QRectF(4.5, 0.5, 5, 2.5));
  sheet(p, QRectF(7, 6.5, 8, 9));
  textLines(p, 8.5, 13, 10, 3);
}

// The arrow is defined around the origin pointing right and the origin is moved to the middle of
// the picture first, so it turns about (8, 8). Positive angles turn clockwise on screen; 180 gives
// the left arrow of prevScrap().
void arrow(QPainter &p, qreal angle, const QColor &c) {
  p.save();
  p.translate(8, 8);
  p.rotate(angle);
  QPolygonF shape;
  shape << QPointF(6.5, 0) << QPointF(0.5, -5.5) << QPointF(0.5, -2.5) << QPointF(-6, -2.5)
        << QPointF(-6, 2.5) << QPointF(0.5, 2.5) << QPointF(0.5, 5.5);
  p.setPen(pen(c.darker(150)));
  p.setBrush(c);
  p.drawPolygon(shape);
  p.restore();
}

void prevScrap(QPainter &p) {
  arrow(p, 180, kGreen);
}
void nextScrap(QPainter &p) {
  arrow(p, 0, kGreen);
}

// The back of the folder rises by two units from 40 to 50 percent of the width and stays high to
// the right edge. The front panel then covers everything from 3.5 units below the top, so r must
// be higher than that. In upFolder() the top is 4.5 and the front begins at 8.
void folder(QPainter &p, const QRectF &r) {
  p.setPen(pen(kOrange.darker(150)));
  p.setBrush(kYellow.darker(105));
  QPainterPath path;
  path.moveTo(r.left(), r.top() + 2);
  path.lineTo(r.left() + r.width() * 0.4, r.top() + 2);
  path.lineTo(r.left() + r.width() * 0.5, r.top());
  path.lineTo(r.right(), r.top());
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.drawPath(path);
  p.setBrush(kYellow);
  p.drawRect(QRectF(r.left(), r.top() + 3.5, r.width(), r.height() - 3.5));
}

void upFolder(QPainter &p) {
  folder(p, QRectF(0.5, 4.5, 13, 10));
  p.setPen(pen(kGreen.darker(150), 1));
  p.setBrush(kGreen);
  QPolygonF up;
  up << QPointF(11, 0.5) << QPointF(15.5, 5) << QPointF(12.5, 5) << QPointF(12.5, 10)
     << QPointF(9.5, 10) << QPointF(9.5, 5) << QPointF(6.5, 5);
  p.drawPolygon(up);
}

// A magnifier whose lens is centred at c.
void magnifier(QPainter &p, const QPointF &c = QPointF(6.5, 6.5), qreal radius = 4.5) {
  p.setPen(pen(kInk, 2.4));
  // The handle starts on the rim at 45 degrees (0.7 is about the cosine) and is painted before the
  // lens, which covers its inner end. Its outer end is fixed at (14.5, 14.5), so the centre should
  // lie on the diagonal for a straight continuation: the default lens gives a start of (9.65,
  // 9.65), the one in findText() (11.66, 11.66).
  p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), QPointF(14.5, 14.5));
  p.setPen(pen(kInk, 1.2));
  p.setBrush(QColor(0xdc, 0xec, 0xfc));
  p.drawEllipse(c, radius, radius);
}

void find(QPainter &p) {
  magnifier(p);
}

void findText(QPainter &p) {
  page(p);
  magnifier(p, QPointF(9, 9), 3.8);
}

void bookmark(QPainter &p) {
  closedBook(p, kCover, kCoverDark);
  p.setPen(pen(kRed.darker(140)));
  p.setBrush(kRed);
  QPolygonF ribbon;
  ribbon << QPointF(8.5, 0.5) << QPointF(12.5, 0.5) << QPointF(12.5, 10) << QPointF(10.5, 8)
         << QPointF(8.5, 10);
  p.drawPolygon(ribbon);
}

// Centres a grid of per x per cells in the 16 units. Two cells of 6 with a gap of 2 take 14, so
// they start at 1 and 9; three of 3.5 with gaps of 1.5 take 13.5 and start at 1.25, 6.25 and
// 11.25.
void squares(QPainter &p, int per, qreal cell, qreal gap) {
  p.setPen(pen(kCoverDark));
  p.setBrush(kLightBlue);
  const qreal total = per * cell + (per - 1) * gap;
  const qreal origin = (16 - total) / 2;
  for (int r = 0; r < per; ++r)
    for (int c = 0; c < per; ++c)
      p.drawRect(QRectF(origin + c * (cell + gap), origin + r * (cell + gap), cell, cell));
}

void largeIcons(QPainter &p) {
  squares(p, 2, 6, 2);
}
void smallIcons(QPainter &p) {
  squares(p, 3, 3.5, 1.5);
}

void listStyle(QPainter &p) {
  for (int i = 0; i < 4; ++i) {
    const qreal y = 2.5 + i * 3.5;
    p.setPen(pen(kCoverDark));
    p.setBrush(kLightBlue);
    p.drawRect(QRectF(1.5, y - 1, 2.5, 2.5));
    p.setPen(pen(kInk, 1));
    // The marker runs from y - 1 to y + 1.5, so y + 0.25 is its middle.
    p.drawLine(QPointF(6, y + 0.25), QPointF(14.5, y + 0.25));
  }
}

void detailStyle(QPainter &p) {
  p.setPen(pen(kPaperEdge));
  p.setBrush(kPaper);
  p.drawRect(QRectF(0.5, 1.5, 15, 13));
  p.setBrush(kLightBlue);
  p.drawRect(QRectF(0.5, 1.5, 15, 3));
  p.setPen(pen(kInk, 1));
  for (int i = 0; i < 3; ++i) {
    const qreal y = 7 + i * 2.7;
    p.drawLine(QPointF(2, y), QPointF(7, y));
    p.drawLine(QPointF(9, y), QPointF(14, y));
  }
  // The column divider comes last, because the header's fill would otherwise cover its upper part.
  p.setPen(pen(kPaperEdge));
  p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
}

void sort(QPainter &p) {
  p.setPen(pen(kInk, 1.1));
  for (int i = 0; i < 4; ++i)
    p.drawLine(QPointF(1.5, 2.5 + i * 3.5), QPointF(4 + i * 1.8, 2.5 + i * 3.5));
  p.setPen(pen(kBlue.darker(130), 1.4));
  p.drawLine(QPointF(12.5, 1.5), QPointF(12.5, 14.5));
  p.drawLine(QPointF(12.5, 14.5), QPointF(10, 12));
  p.drawLine(QPointF(12.5, 14.5), QPointF(15, 12));
}

// The outline has 16 points, 22.5 degrees apart, alternating between the full radius and 72
// percent of it; straight lines between them make eight pointed teeth. With r = 7 the notches lie
// at 5.04 and the hole has a radius of 2.1.
void gear(QPainter &p, const QPointF &c, qreal r, const QColor &fill) {
  QPainterPath path;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const qreal a = i * M_PI / teeth;
    const qreal rr = (i % 2) ? r * 0.72 : r;
    const QPointF pt = c + QPointF(rr * std::cos(a), rr * std::sin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(c, r * 0.3, r * 0.3);
  p.setPen(pen(fill.darker(170)));
  p.setBrush(fill);
  // Subtracting the hole leaves it unpainted, so whatever is beneath shows through, as the
  // database does in dbGear().
  p.drawPath(path.subtracted(hole));
}

void option(QPainter &p) {
  gear(p, QPointF(8, 8), 7, QColor(0x9a, 0xa4, 0xb0));
}

void roundBadge(QPainter &p, const QColor &c, const QString &glyph) {
  p.setPen(pen(c.darker(150)));
  p.setBrush(c);
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  QFont f;
  f.setBold(true);
  // Font pixels count in the painter's units and grow with its scale: in a picture of 32 pixels
  // the glyph gets 24 pixels. A size fitted to the device would be scaled twice.
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(kPaper);
  p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, glyph);
}

void help(QPainter &p) {
  roundBadge(p, kBlue, QStringLiteral("?"));
}
void information(QPainter &p) {
  roundBadge(p, kBlue.lighter(115), QStringLiteral("i"));
}

// The tail hangs at the left and ends at x = 7, which leaves the lower right for the mark that
// commentCheck() and commentDisk() paint over the bubble.
void bubble(QPainter &p) {
  QPainterPath path;
  path.addRoundedRect(QRectF(0.5, 1.5, 13, 9), 2.5, 2.5);
  QPolygonF tail;
  tail << QPointF(3, 10) << QPointF(2.5, 14) << QPointF(7, 10);
  path.addPolygon(tail);
  path = path.simplified();
  p.setPen(pen(kPaperEdge.darker(120)));
  p.setBrush(QColor(0xff, 0xfa, 0xe0));
  p.drawPath(path);
  textLines(p, 3, 11, 4.5, 3);
}

void commentCheck(QPainter &p) {
  bubble(p);
  checkMark(p, QPointF(9, 12), 6, kGreen);
}

// The light shutter and the dark label are fractions of r, so the disk works at any size; the 7 x
// 7 one of commentDisk() gets a shutter of 4.2 x 2.8.
void disk(QPainter &p, const QRectF &r) {
  p.setPen(pen(kCoverDark));
  p.setBrush(kCover);
  p.drawRect(r);
  p.setBrush(kPaper);
  p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.4));
  p.setBrush(kCoverDark);
  p.drawRect(QRectF(r.left() + r.width() * 0.25, r.bottom() - r.height() * 0.35, r.width() * 0.5,
                    r.height() * 0.35));
}

void commentDisk(QPainter &p) {
  bubble(p);
  disk(p, QRectF(8.5, 8.5, 7, 7));
}

// Plus shares its horizontal bar with minus and adds a vertical one, hence separate tests and no
// else. "1" is a single, slightly longer vertical bar; another glyph would leave the lens empty.
void zoomGlyph(QPainter &p, const QString &glyph) {
  magnifier(p);
  p.setPen(pen(kInk, 1.4));
  // Has to match the default centre of magnifier(), which is called without one.
  const QPointF c(6.5, 6.5);
  if (glyph == QLatin1String("+") || glyph == QLatin1String("-"))
    p.drawLine(c - QPointF(2.2, 0), c + QPointF(2.2, 0));
  if (glyph == QLatin1String("+"))
    p.drawLine(c - QPointF(0, 2.2), c + QPointF(0, 2.2));
  if (glyph == QLatin1String("1"))
    p.drawLine(c - QPointF(0, 2.4), c + QPointF(0, 2.4));
}

void zoomIn(QPainter &p) {
  zoomGlyph(p, QStringLiteral("+"));
}
void zoomOut(QPainter &p) {
  zoomGlyph(p, QStringLiteral("-"));
}
void zoomOriginal(QPainter &p) {
  zoomGlyph(p, QStringLiteral("1"));
}

void frame(QPainter &p) {
  p.setPen(pen(kPaperEdge.darker(120)));
  p.setBrush(kPaper);
  p.drawRect(QRectF(0.5, 1.5, 15, 13));
}

void fitWindow(QPainter &p) {
  frame(p);
  p.setPen(pen(kBlue, 1.3));
  const QPointF corners[4] = {{3, 4}, {13, 4}, {3, 12}, {13, 12}};
  for (const QPointF &c : corners) {
    // Points from a corner towards the middle: (2.2, 2.2) at (3, 4), (-2.2, -2.2) at (13, 12). The
    // diagonal and the two straight strokes from the corner then form an arrow head pointing
    // outwards.
    const QPointF in((c.x() < 8 ? 1 : -1) * 2.2, (c.y() < 8 ? 1 : -1) * 2.2);
    p.drawLine(c, c + in);
    p.drawLine(c, c + QPointF(in.x(), 0));
    p.drawLine(c, c + QPointF(0, in.y()));
  }
}

void fitWidth(QPainter &p) {
  frame(p);
  p.setPen(pen(kBlue, 1.3));
  p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
  p.drawLine(QPointF(2.5, 8), QPointF(5, 5.5));
  p.drawLine(QPointF(2.5, 8), QPointF(5, 10.5));
  p.drawLine(QPointF(13.5, 8), QPointF(11, 5.5));
  p.drawLine(QPointF(13.5, 8), QPointF(11, 10.5));
}

void picture(QPainter &p, const QRectF &r) {
  p.setPen(pen(kPaperEdge.darker(120)));
  p.setBrush(QColor(0xd8, 0xec, 0xff));
  p.drawRect(r);
  // Sun and hills have no outline; a pen left over from the frame would draw one.
  p.setPen(Qt::NoPen);
  p.setBrush(kYellow);
  p.drawEllipse(QPointF(r.right() - r.width() * 0.28, r.top() + r.height() * 0.3), r.width() * 0.12,
                r.width() * 0.12);
  p.setBrush(kGreen);
  QPolygonF hills;
  // The hills keep half a unit away from the sides and the bottom, where the inner half of the
  // frame's stroke lies; without the inset they would paint over it.
  hills << QPointF(r.left() + 0.5, r.bottom() - 0.5)
        << QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45)
        << QPointF(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.3)
        << QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.6)
        << QPointF(r.right() - 0.5, r.bottom() - 0.5);
  p.drawPolygon(hills);
}

void showImage(QPainter &p) {
  picture(p, QRectF(0.5, 2.5, 15, 11));
}

void thumbnails(QPainter &p) {
  // Four pictures of 7 units starting at 0.5 and 8.5, which leaves a gap of one unit between them.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      picture(p, QRectF(0.5 + c * 8, 0.5 + r * 8, 7, 7));
}

void tag(QPainter &p) {
  QPolygonF shape;
  shape << QPointF(1, 7) << QPointF(7, 1) << QPointF(13, 1) << QPointF(13, 7) << QPointF(7, 13);
  p.setPen(pen(kOrange.darker(150)));
  p.setBrush(kOrange.lighter(120));
  p.drawPolygon(shape);
  // The eyelet is filled with the paper colour, not cut out, so it stays white on any background.
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(10.5, 3.5), 1.2, 1.2);
}

void tagEdit(QPainter &p) {
  tag(p);
  editBadge(p);
}

void database(QPainter &p) {
  p.setPen(pen(kCoverDark));
  p.setBrush(kLightBlue);
  QPainterPath body;
  body.moveTo(1.5, 3);
  body.lineTo(1.5, 12);
  // QPainterPath counts in whole degrees, counterclockwise: from the left end at 180 through the
  // bottom to the right end. The ellipse is centred on y = 12, where the left side stops, so the
  // arc joins it without an extra line.
  body.arcTo(QRectF(1.5, 10, 10, 4), 180, 180);
  body.lineTo(11.5, 3);
  p.drawPath(body);
  // The lid closes the open top of the body and hides the upper edge of its fill.
  p.drawEllipse(QRectF(1.5, 1, 10, 4));
  p.setBrush(Qt::NoBrush);
  // drawArc(), unlike arcTo(), takes sixteenths of a degree, hence the factors of 16.
  p.drawArc(QRectF(1.5, 5, 10, 4), 180 * 16, 180 * 16);
}

void dbGear(QPainter &p) {
  database(p);
  gear(p, QPointF(11.5, 11.5), 4.2, QColor(0x9a, 0xa4, 0xb0));
}

void refresh(QPainter &p) {
  p.setPen(pen(kGreen.darker(120), 2.0));
  p.setBrush(Qt::NoBrush);
  // Starts at 60 degrees and runs 280 counterclockwise to 340, leaving a gap of 80 degrees on the
  // right. The arrow head sits over the start, near (10.75, 3.2).
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
  p.setPen(pen(kGreen.darker(140)));
  p.setBrush(kGreen);
  QPolygonF head;
  head << QPointF(9.5, 0.5) << QPointF(14, 2.5) << QPointF(10, 6);
  p.drawPolygon(head);
}

void dropDown(QPainter &p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  QPolygonF tri;
  tri << QPointF(10.5, 11.5) << QPointF(15.5, 11.5) << QPointF(13, 14.5);
  p.drawPolygon(tri);
}

void showStyle(QPainter &p) {
  p.save();
  // Shrinks the base picture towards the upper left corner to make room for the triangle. The
  // restore has to come before dropDown(), or the triangle would shrink and move as well.
  p.scale(0.8, 0.8);
  largeIcons(p);
  p.restore();
  dropDown(p);
}

void zoomMode(QPainter &p) {
  p.save();
  p.scale(0.8, 0.8);
  magnifier(p);
  p.restore();
  dropDown(p);
}

void scrapImage(QPainter &p) {
  sheet(p, QRectF(1.5, 0.5, 13, 15));
  picture(p, QRectF(3.5, 5, 9, 8));
}

void home(QPainter &p) {
  p.setPen(pen(kRed.darker(150)));
  p.setBrush(kRed);
  QPolygonF roof;
  roof << QPointF(8, 0.5) << QPointF(15.5, 7.5) << QPointF(0.5, 7.5);
  p.drawPolygon(roof);
  p.setPen(pen(kBrown.darker(150)));
  p.setBrush(QColor(0xf4, 0xe8, 0xcc));
  p.drawRect(QRectF(2.5, 7.5, 11, 7.5));
  p.setBrush(kBrown);
  p.drawRect(QRectF(6.5, 9.5, 3, 5.5));
}

void treeGlyph(QPainter &p) {
  p.setPen(pen(kPaperEdge.darker(150), 1));
  // The connecting lines come first so that the boxes cover their ends; the trunk starts at y = 4,
  // inside the top box that reaches 4.5.
  p.drawLine(QPointF(3.5, 4), QPointF(3.5, 13));
  p.drawLine(QPointF(3.5, 8.5), QPointF(7, 8.5));
  p.drawLine(QPointF(3.5, 13), QPointF(7, 13));
  p.setPen(pen(kCoverDark));
  p.setBrush(kCover);
  p.drawRect(QRectF(1, 0.5, 5, 4));
  p.setBrush(kLightBlue);
  p.drawRect(QRectF(7.5, 6.5, 7, 4));
  p.drawRect(QRectF(7.5, 11, 7, 4));
}

void cloud(QPainter &p) {
  QPainterPath path;
  path.addEllipse(QRectF(1, 6, 7, 7));
  path.addEllipse(QRectF(4, 2, 8, 8));
  path.addEllipse(QRectF(8, 5, 7, 7));
  path.addRect(QRectF(4, 9, 8, 4));
  path = path.simplified();
  p.setPen(pen(kBlue.darker(130)));
  p.setBrush(QColor(0xe4, 0xf0, 0xff));
  p.drawPath(path);
}

// Built at the first call and constant from then on, so the reference stays valid for the rest of
// the run. Names are matched with their case, and inserting a name twice would keep the later
// drawing. A name ending in "_D" could not be reached here, since ResourceImage() strips that
// ending before the lookup.
const QHash<QString, Draw> &drawings() {
  static const QHash<QString, Draw> table = [] {
    QHash<QString, Draw> t;
    auto add = [&t](const char *name, Draw d) {
      t.insert(QString::fromLatin1(name), std::move(d));
    };
    // Combines two drawings on one painter, the badge over the base. Both are plain function
    // pointers copied into the closure, so the stored result does not depend on this lambda, which
    // is gone once the table is built.
    auto with = [](void (*base)(QPainter &), void (*badge)(QPainter &)) {
      return Draw([base, badge](QPainter &p) {
        base(p);
        badge(p);
      });
    };
    add("PAGES", pages);
    add("BOOK_OPEN", bookOpen);
    add("BOOK_CLOSE", bookClosed);
    add("BOOK", book);
    add("PAGE_ADD", with(page, plusBadge));
    add("PAGE_EDIT", with(page, editBadge));
    add("DELETE", cross);
    add("RENAME", rename);
    add("CUT_CLIPBOARD", scissors);
    add("COPY_CLIPBOARD", copySheets);
    add("PASTE_CLIPBOARD", clipboard);
    add("PREV_SCRAP", prevScrap);
    add("NEXT_SCRAP", nextScrap);
    add("FIND", find);
    add("FIND_TEXT", findText);
    add("UP_FOLDER", upFolder);
    add("BOOKMARK", bookmark);
    add("SHOW_LARGE_ICON", largeIcons);
    add("SHOW_SMALL_ICON", smallIcons);
    add("SHOW_LIST", listStyle);
    add("SHOW_DETAIL", detailStyle);
    add("SORT", sort);
    add("OPTION", option);
    add("HELP", help);
    add("COMMENT_CHECK", commentCheck);
    add("ZOOM_IN", zoomIn);
    add("ZOOM_OUT", zoomOut);
    add("SHOW_IMAGE", showImage);
    add("BOOK_ADD", with(book, plusBadge));
    add("TAG_EDIT", tagEdit);
    add("SHOW_THUMBNAIL", thumbnails);
    add("DB_GEAR", dbGear);
    add("COMMENT_DISK", commentDisk);
    add("INFORMATION", information);
    add("REFRESH", refresh);
    add("ZOOM_ORIGINAL", zoomOriginal);
    add("ZOOM_FIT_WINDOW", fitWindow);
    add("ZOOM_FIT_WIDTH", fitWidth);
    add("SCRAP_ADD", with(scrap, plusBadge));
    add("SHOW_STYLE", showStyle);
    add("ZOOM_MODE", zoomMode);
    add("SCRAP_IMAGE", scrapImage);
    add("HOME", home);
    add("TREE", treeGlyph);
    add("CLOUD", cloud);
    // The same drawings as PAGES and BOOK; the ending changes just the default size in
    // ResourceImage().
    add("PAGES_32", pages);
    add("BOOK_32", book);
    return t;
  }();
  return table;
}

// Grey, lightened towards the background, alpha kept.
QPixmap disabledLook(const QPixmap &source) {
  // Needs colours that are not premultiplied: there a colour value may not exceed its alpha, which
  // the lightening to 128 and more would break on translucent edge pixels.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(row[x]);
      // Maps grey 0 to 255 onto 128 to 255, so black becomes mid-grey and white stays white; kInk
      // has grey 65 and becomes 160.
      const int light = 128 + grey / 2;
      // Alpha drops to three quarters (255 becomes 191), while fully transparent pixels stay
      // transparent.
      row[x] = qRgba(light, light, light, qAlpha(row[x]) * 3 / 4);
    }
  }
  return QPixmap::fromImage(image);
}

} // namespace

// Answers a null pixmap for an unknown name. A size given by the caller wins over the one implied
// by the name. The drawing runs anew at each call, as no result is kept here.
QPixmap ResourceImage(const QString &name, int size) {
  const bool disabled = name.endsWith(QLatin1String("_D"));
  const QString base = disabled ? name.left(name.size() - 2) : name;
  const auto it = drawings().constFind(base);
  if (it == drawings().constEnd())
    return QPixmap();
  // Tests the base name, so that "PAGES_32_D" gets 32 pixels just like "PAGES_32".
  if (size <= 0)
    size = base.endsWith(QLatin1String("_32")) ? 32 : 16;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the drawings leave much of their area unpainted.
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is converted below.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps the 16 units of the drawings onto the image: at 32 pixels a unit is 2 pixels, and lines
    // and fonts grow along. Shapes are drawn anew at the larger size, not enlarged from a small
    // bitmap.
    p.scale(size / 16.0, size / 16.0);
    (*it)(p);
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  return disabled ? disabledLook(pixmap) : pixmap;
}

// Passes explicit sizes, so a "_32" ending has no effect here. An unknown name fails at the first
// size and gives an empty icon. With a "_D" name the greyed pictures become the icon's normal
// state.
QIcon ResourceIcon(const QString &name) {
  QIcon icon;
  for (int size : {16, 32}) {
    const QPixmap pixmap = ResourceImage(name, size);
    if (pixmap.isNull())
      return QIcon();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QStringList ResourceImageNames() {
  QStringList names = drawings().keys();
  // The hash returns its keys in no fixed order; sorting makes the list the same in every run. The
  // "_D" variants are not listed, as they are derived and not stored.
  names.sort();
  return names;
}

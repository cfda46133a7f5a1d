/*
 * Draws all of the program's pictures in code with QPainter. DrawerOf maps a command id to a
 * drawing function laid out on a 32-unit grid. Render scales that grid to the pixel size asked for
 * on a transparent image and calls the function. CommandIcon gathers renderings at four sizes into
 * one QIcon, and AppIcon does the same at seven sizes from the 64-unit DrawAppIcon.
 * ClientAreaPicture sets the program icon beside two lines of text on black, and AboutPicture is
 * that icon at 72 pixels. The helpers leave their pen and brush set on the painter, so each later
 * step sets what it needs first.
 */
#include "app/common/app_icons.h"

#include "app/common/commands.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace tintora {

namespace {

// Command icons are drawn on a 32-unit grid. Outlines are 2 units wide and run
// along odd coordinates, so that at 16 and 32 pixels they cover whole pixels.
constexpr qreal kGrid = 32.0;
// Default width of Outline. At 16 pixels the grid is scaled by 0.5, so a 2-unit line centred on x
// = 3 covers units 2 to 4, which is exactly pixels 1 to 2.
constexpr qreal kStroke = 2.0;

// Palette shared by every drawer. Outline, and through it Shape and Box, default to kInk for
// edges.
const QColor kInk(0x2b, 0x3a, 0x4d);
const QColor kBlue(0x2f, 0x7f, 0xdb);
const QColor kBlueDark(0x1b, 0x4f, 0x8f);
const QColor kBlueLight(0xd2, 0xe5, 0xfb);
const QColor kGreen(0x2b, 0x9a, 0x48);
const QColor kGreenDark(0x1a, 0x66, 0x2e);
const QColor kRed(0xd8, 0x3a, 0x3c);
const QColor kRedDark(0x8e, 0x1f, 0x21);
const QColor kFolder(0xe6, 0xa2, 0x1c);
const QColor kFolderLight(0xff, 0xd3, 0x5e);
const QColor kOrange(0xf0, 0x8c, 0x00);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kShade(0xdc, 0xe3, 0xeb);
const QColor kGrey(0x8a, 0x96, 0xa3);
const QColor kPurple(0x70, 0x48, 0xe8);
const QColor kPurpleDark(0x44, 0x2a, 0x96);
const QColor kWood(0xb0, 0x6a, 0x2c);

// Miter joins and square caps keep the corners of the grid-aligned outlines sharp and square. This
// pen is the default of Shape and Box.
QPen Outline(const QColor& colour = kInk, qreal width = kStroke)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Round joins and caps, for free-standing strokes whose ends show.
QPen Line(const QColor& colour, qreal width)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The pen and brush stay set on the painter after the call.
void Shape(QPainter& p, const QPolygonF& poly, const QColor& fill, const QPen& pen = Outline())
{
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPolygon(poly);
}

void Box(QPainter& p, const QRectF& r, const QColor& fill, const QPen& pen = Outline())
{
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRect(r);
}

// Has no default pen, so every caller chooses the edge colour.
void Disc(QPainter& p, QPointF centre, qreal radius, const QColor& fill, const QPen& pen)
{
    p.setPen(pen);
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

void Stroke(QPainter& p, const QPainterPath& path, const QPen& pen)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Translating by kGrid and then scaling x by -1 maps x to 32 - x, so a point at x = 3 lands at x =
// 29. This only suits drawers on the 32-unit grid. The save/restore keeps the flip from reaching
// later drawing.
void Mirrored(QPainter& p, void (*draw)(QPainter&))
{
    p.save();
    p.translate(kGrid, 0);
    p.scale(-1, 1);
    draw(p);
    p.restore();
}

// A small window: white client, blue caption strip.
void Window(QPainter& p, const QRectF& r)
{
    // Box fills the client area with its outline first. The caption is inset one unit and drawn
    // without a pen. The outline is then drawn again on top, so the caption strip cannot cover the
    // window's edge.
    Box(p, r, kPaper);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, 4));
    p.setPen(Outline());
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// Body with a cut top-right corner, the shutter with its slot, and a label carrying two grey
// lines.
void Floppy(QPainter& p)
{
    Shape(p, QPolygonF({{3, 3}, {24, 3}, {29, 8}, {29, 29}, {3, 29}}), kBlue);
    Box(p, QRectF(9, 3, 13, 9), kShade);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(16.5, 5, 3, 5));
    Box(p, QRectF(7, 17, 18, 12), kPaper);
    p.setPen(Line(kGrey, 1.5));
    p.drawLine(QPointF(10.5, 21.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(10.5, 25.5), QPointF(21.5, 25.5));
}

// Ruled lines start 4.5 units below the top, repeat every 4 units and stop 2 units above the
// bottom. For QRectF(3, 8, 13, 17) the bottom is 25, so lines fall at 12.5, 16.5 and 20.5, each
// running from x 6 to 13.
void Page(QPainter& p, const QRectF& r, bool lines = false)
{
    Box(p, r, kPaper);
    if (!lines)
        return;
    p.setPen(Line(kGrey, 1.5));
    for (qreal y = r.top() + 4.5; y < r.bottom() - 2; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// Back of the folder, then a sheet sticking out of it, then the front flap. The flap is drawn last
// so that it hides the lower part of the sheet.
void DrawOpen(QPainter& p)
{
    Shape(p, QPolygonF({{3, 27}, {3, 5}, {11, 5}, {14, 9}, {26, 9}, {26, 27}}), kFolder);
    Box(p, QRectF(7, 11, 15, 8), kPaper, Outline(kGrey, 1.5));
    Shape(p, QPolygonF({{3, 27}, {8, 15}, {30, 15}, {26, 27}}), kFolderLight);
}

void DrawSave(QPainter& p)
{
    Floppy(p);
}

// Shrinking the floppy to 0.8 keeps it within about 26 units, which leaves the lower right corner
// free for the pencil.
void DrawSaveAs(QPainter& p)
{
    p.save();
    p.scale(0.8, 0.8);
    Floppy(p);
    p.restore();
    // A pencil lying across the lower right corner, tip down to the left.
    p.save();
    // The pencil is drawn upright around its own origin and then turned 45 degrees about (24, 18).
    // From top to bottom it has a red end, an orange body, a wooden tip and a dark point.
    p.translate(24, 18);
    p.rotate(45);
    p.setPen(Outline(kInk, 1.75));
    p.setBrush(kOrange);
    p.drawRect(QRectF(-3, -9, 6, 14));
    p.setBrush(kRed);
    p.drawRect(QRectF(-3, -12, 6, 3));
    p.setBrush(QColor(0xf6, 0xdc, 0xb0));
    p.drawPolygon(QPolygonF({{-3, 5}, {3, 5}, {0, 11}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({{-1.2, 8.6}, {1.2, 8.6}, {0, 11}}));
    p.restore();
}

// Three pages are drawn from back to front, so only the front one, which carries the ruled lines,
// is seen whole. The arrow on top is raised one unit.
void DrawBatchConvert(QPainter& p)
{
    Page(p, QRectF(11, 2, 13, 17));
    Page(p, QRectF(7, 5, 13, 17));
    Page(p, QRectF(3, 8, 13, 17), true);
    Shape(p, QPolygonF({{13, 21}, {20, 21}, {20, 16}, {30, 24}, {20, 32}, {20, 27}, {13, 27}}).translated(0, -1),
          kGreen, Outline(kGreenDark, 1.75));
}

void DrawBatchDpi(QPainter& p)
{
    // A ruler above the letters "DPI".
    Box(p, QRectF(3, 3, 26, 8), kFolderLight);
    p.setPen(Outline(kInk, 1.5));
    // Ticks fall at x = 7.5 + 4.5 i, that is 7.5, 12, 16.5, 21 and 25.5. Those with odd i reach y
    // 9, and the others stop at 7.
    for (int i = 0; i < 5; ++i) {
        const qreal x = 7.5 + 4.5 * i;
        p.drawLine(QPointF(x, 4), QPointF(x, i % 2 ? 9 : 7));
    }
    QPen pen = Outline(kBlueDark, 2.6);
    pen.setJoinStyle(Qt::RoundJoin);
    // The three letters are stroked rather than filled, with round joins so the curves of D and P
    // meet their stems smoothly.
    QPainterPath d;
    d.moveTo(4, 15);
    d.lineTo(4, 29);
    d.lineTo(6.5, 29);
    d.cubicTo(11.5, 29, 11.5, 15, 6.5, 15);
    d.closeSubpath();
    QPainterPath pp;
    pp.moveTo(15, 29);
    pp.lineTo(15, 15);
    pp.lineTo(18, 15);
    pp.cubicTo(22.5, 15, 22.5, 23, 18, 23);
    pp.lineTo(15, 23);
    QPainterPath i;
    i.moveTo(26.5, 15);
    i.lineTo(26.5, 29);
    Stroke(p, d, pen);
    Stroke(p, pp, pen);
    Stroke(p, i, pen);
}

// Shared by DrawFirst and DrawPrev, and through Mirrored by DrawLast and DrawNext. It is
// initialised from kBlueDark, so it must stay defined below the colours.
const QPen kArrowPen = Outline(kBlueDark, 1.75);

void DrawFirst(QPainter& p)
{
    Box(p, QRectF(4, 6, 5, 20), kBlue, kArrowPen);
    Shape(p, QPolygonF({{28, 5}, {28, 27}, {12, 16}}), kBlue, kArrowPen);
}

void DrawPrev(QPainter& p)
{
    Shape(p, QPolygonF({{3, 16}, {15, 4}, {15, 11}, {29, 11}, {29, 21}, {15, 21}, {15, 28}}), kBlue, kArrowPen);
}

void DrawNext(QPainter& p)
{
    // The mirror of DrawPrev, so any change to DrawPrev also changes this icon.
    Mirrored(p, DrawPrev);
}
void DrawLast(QPainter& p)
{
    Mirrored(p, DrawFirst);
}

void DrawFullScreen(QPainter& p)
{
    Box(p, QRectF(10, 10, 12, 12), kBlueLight, Outline(kBlue, 1.5));
    QPen pen = Outline(kInk, 3);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Corner brackets sit at 3.5 and 28.5 with 8-unit arms. Flat caps end the arms exactly at 11.5
    // and 20.5.
    const qreal a = 3.5, b = 28.5, l = 8;
    p.drawPolyline(QPolygonF({{a, a + l}, {a, a}, {a + l, a}}));
    p.drawPolyline(QPolygonF({{b - l, a}, {b, a}, {b, a + l}}));
    p.drawPolyline(QPolygonF({{b, b - l}, {b, b}, {b - l, b}}));
    p.drawPolyline(QPolygonF({{a + l, b}, {a, b}, {a, b - l}}));
}

// The full-size outline (dashed), the fitted picture in its corner and the
// arrow that shrinks one into the other.
void DrawFitToWindow(QPainter& p)
{
    QPen dashed = Outline(kGrey, 2);
    dashed.setDashPattern({1.5, 1});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 3, 26, 26));
    Box(p, QRectF(3, 15, 14, 14), kBlueLight, Outline(kBlue, 2));
    p.setPen(Line(kBlueDark, 2.5));
    p.drawLine(QPointF(27, 5), QPointF(20, 12));
    Shape(p, QPolygonF({{17, 9}, {17, 15}, {23, 15}}), kBlueDark, Line(kBlueDark, 1.5));
}

// The white triangle is sized as a fraction of the radius, with s = r / 13. At r = 13 it spans x
// 12 to 23.5 around a centre of 16. At r = 10, s is about 0.77.
void DrawPlayDisc(QPainter& p, QPointF c, qreal r)
{
    Disc(p, c, r, kGreen, Outline(kGreenDark, 1.75));
    const qreal s = r / 13.0;
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawPolygon(
        QPolygonF({{c.x() - 4 * s, c.y() - 7 * s}, {c.x() - 4 * s, c.y() + 7 * s}, {c.x() + 7.5 * s, c.y()}}));
}

void DrawAutoPlay(QPainter& p)
{
    DrawPlayDisc(p, {16, 16}, 13);
}

// A smaller play disc at the top left, half covered by a clock face with two hands.
void DrawAutoPlaySetup(QPainter& p)
{
    DrawPlayDisc(p, {12, 12}, 10);
    Disc(p, {22, 22}, 8.5, kPaper, Outline(kInk, 2));
    p.setPen(Line(kInk, 2));
    p.drawLine(QPointF(22, 22), QPointF(22, 17));
    p.drawLine(QPointF(22, 22), QPointF(26, 22));
}

// Three slider tracks, each with its knob at a different place.
void DrawParamBar(QPainter& p)
{
    p.setPen(Line(kGrey, 2));
    for (qreal y : {7.0, 16.0, 25.0})
        p.drawLine(QPointF(4, y), QPointF(28, y));
    const qreal knobs[3][2] = {{10, 7}, {21, 16}, {14, 25}};
    for (const auto& k : knobs) {
        p.setPen(Outline(kBlueDark, 1.5));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(k[0] - 3, k[1] - 4.5, 6, 9), 1.5, 1.5);
    }
}

void DrawHistogram(QPainter& p)
{
    // Bars are 4 units wide, spaced every 5, and stand on y 28. The third bar, for example, runs
    // from y 5 to 28. The axes are drawn afterwards so they cross the bar bottoms.
    const qreal heights[5] = {9, 17, 23, 14, 7};
    for (int i = 0; i < 5; ++i)
        Box(p, QRectF(6 + 5 * i, 28 - heights[i], 4, heights[i]), kBlue, Outline(kBlueDark, 1));
    p.setPen(Outline(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{3, 3}, {3, 29}, {30, 29}}));
}

// Lines of growing length beside a downward arrow. The 4-unit strokes on
// even rows stay whole pixels at 16 and 32.
void DrawShowOrder(QPainter& p)
{
    QPen pen = Outline(kInk, 4);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const qreal lengths[4] = {6, 10, 14, 18};
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(2, 6 + 6 * i), QPointF(2 + lengths[i], 6 + 6 * i));
    QPen shaft = Outline(kBlue, 4);
    shaft.setCapStyle(Qt::FlatCap);
    p.setPen(shaft);
    p.drawLine(QPointF(26, 3), QPointF(26, 22));
    Shape(p, QPolygonF({{20, 20}, {32, 20}, {26, 29}}), kBlue, Outline(kBlue, 1));
}

void DrawWindowNew(QPainter& p)
{
    Window(p, QRectF(3, 3, 22, 20));
    // Wide white strokes first clear a halo behind the plus, so the green plus drawn over them
    // stands apart from the window's edge.
    p.setPen(Line(kPaper, 7.5));
    p.drawLine(QPointF(18, 24), QPointF(29, 24));
    p.drawLine(QPointF(23.5, 18.5), QPointF(23.5, 29.5));
    QPen plus = Outline(kGreen, 3.5);
    plus.setCapStyle(Qt::FlatCap);
    p.setPen(plus);
    p.drawLine(QPointF(17.5, 24), QPointF(29.5, 24));
    p.drawLine(QPointF(23.5, 18), QPointF(23.5, 30));
}

void DrawCascade(QPainter& p)
{
    Window(p, QRectF(3, 3, 16, 14));
    Window(p, QRectF(8, 9, 16, 14));
    Window(p, QRectF(13, 15, 16, 14));
}

void DrawTileHorz(QPainter& p)
{
    Window(p, QRectF(3, 3, 26, 12));
    Window(p, QRectF(3, 17, 26, 12));
}

void DrawTileVert(QPainter& p)
{
    Window(p, QRectF(3, 3, 12, 26));
    Window(p, QRectF(17, 3, 12, 26));
}

// Two stacked windows under a red disc with a white cross.
void DrawCloseAll(QPainter& p)
{
    Window(p, QRectF(3, 3, 18, 15));
    Window(p, QRectF(8, 9, 18, 15));
    Disc(p, {23, 23}, 7.5, kRed, Outline(kRedDark, 1.5));
    p.setPen(Line(kPaper, 2.5));
    p.drawLine(QPointF(20, 20), QPointF(26, 26));
    p.drawLine(QPointF(26, 20), QPointF(20, 26));
}

// A white dot and bar form an "i" on a blue disc.
void DrawAbout(QPainter& p)
{
    Disc(p, {16, 16}, 13, kBlue, Outline(kBlueDark, 1.75));
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
    p.drawRect(QRectF(14, 13.5, 4, 11));
}

void DrawHelp(QPainter& p)
{
    Disc(p, {16, 16}, 13, kPurple, Outline(kPurpleDark, 1.75));
    QPainterPath q;
    // The arc lies in a 9-unit circle centred on (16, 11.5). It starts at its left point and turns
    // 270 degrees clockwise, through the top and right, to end at (16, 16). The line then drops to
    // y 19, and a dot below finishes the question mark.
    q.arcMoveTo(QRectF(11.5, 7, 9, 9), 180);
    q.arcTo(QRectF(11.5, 7, 9, 9), 180, -270);
    q.lineTo(16, 19);
    QPen pen = Line(kPaper, 3);
    pen.setCapStyle(Qt::FlatCap);
    Stroke(p, q, pen);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(16, 23.5), 2, 2);
}

// A wooden door with a window and a knob, and a red arrow leaving it.
void DrawExit(QPainter& p)
{
    Box(p, QRectF(4, 3, 14, 26), kWood);
    Box(p, QRectF(7, 6, 8, 8), QColor(0xc9, 0x8a, 0x4c), Outline(kInk, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(kFolderLight);
    p.drawEllipse(QPointF(14.5, 18), 1.5, 1.5);
    Shape(p, QPolygonF({{12, 19}, {20, 19}, {20, 14}, {30, 21.5}, {20, 29}, {20, 24}, {12, 24}}).translated(0, -0.5),
          kRed, Outline(kRedDark, 1.75));
}

using DrawFn = void (*)(QPainter&);

// Returns null for any id without a picture, and CommandIcon then gives a null icon. Every id of
// ToolbarLayout has a case here.
DrawFn DrawerOf(int id)
{
    switch (id) {
    case ID_FILE_OPEN: return DrawOpen;
    case ID_FILE_SAVE: return DrawSave;
    case ID_FILE_SAVE_AS: return DrawSaveAs;
    case ID_BATCH_CONVERT: return DrawBatchConvert;
    case ID_BATCH_DPI: return DrawBatchDpi;
    case ID_FIRST_PAGE: return DrawFirst;
    case ID_PREV_PAGE: return DrawPrev;
    case ID_NEXT_PAGE: return DrawNext;
    case ID_LAST_PAGE: return DrawLast;
    case ID_FULL_SCREEN: return DrawFullScreen;
    case ID_FIT_TO_WINDOW: return DrawFitToWindow;
    case ID_AUTO_PLAY: return DrawAutoPlay;
    case ID_VIEW_PARAMBAR: return DrawParamBar;
    case ID_VIEW_HISTOGRAM: return DrawHistogram;
    case ID_AUTO_PLAY_SETUP: return DrawAutoPlaySetup;
    case ID_SHOW_ORDER: return DrawShowOrder;
    case ID_WINDOW_NEW: return DrawWindowNew;
    case ID_WINDOW_CASCADE: return DrawCascade;
    case ID_WINDOW_TILE_HORZ: return DrawTileHorz;
    case ID_WINDOW_TILE_VERT: return DrawTileVert;
    case ID_CLOSE_ALL: return DrawCloseAll;
    case ID_APP_ABOUT: return DrawAbout;
    case ID_HELP_FINDER: return DrawHelp;
    case ID_APP_EXIT: return DrawExit;
    default: return nullptr;
    }
}

// Premultiplied ARGB is filled transparent so undrawn areas stay see-through. Scaling by size /
// grid maps units to pixels; at 24 pixels on the 32-unit grid that is 0.75. The painter is ended
// before the image is converted.
QPixmap Render(int size, qreal grid, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / grid, size / grid);
    draw(p);
    p.end();
    return QPixmap::fromImage(image);
}

// The program icon on a 64-unit grid; data/tintora.svg holds the same
// shapes.
void DrawAppIcon(QPainter& p)
{
    // A rounded square with a vertical gradient, a page with a folded corner and three panels, and
    // a curve ending in a dot.
    QLinearGradient sky(0, 2, 0, 62);
    sky.setColorAt(0, QColor(0x4c, 0x6e, 0xf5));
    sky.setColorAt(1, QColor(0x23, 0x34, 0x8f));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);

    // A comic page with a turned corner and three panels.
    p.setBrush(QColor(0xff, 0xff, 0xff));
    p.drawPolygon(QPolygonF({{15, 9}, {39, 9}, {49, 19}, {49, 55}, {15, 55}}));
    p.setBrush(QColor(0xc5, 0xd0, 0xf0));
    p.drawPolygon(QPolygonF({{39, 9}, {39, 19}, {49, 19}}));
    QPen panel(QColor(0x23, 0x34, 0x8f), 2.2);
    panel.setJoinStyle(Qt::MiterJoin);
    p.setPen(panel);
    p.setBrush(QColor(0xe7, 0xec, 0xfa));
    p.drawRect(QRectF(20, 14, 15, 16));
    p.drawRect(QRectF(20, 35, 11, 15));
    p.drawRect(QRectF(35, 35, 9, 15));

    // The tone curve that lifts the page.
    QPainterPath curve;
    curve.moveTo(9, 51);
    curve.cubicTo(30, 51, 27, 22, 55, 20);
    QPen stroke(QColor(0xff, 0x92, 0x2b), 4.5);
    stroke.setCapStyle(Qt::RoundCap);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x92, 0x2b));
    p.drawEllipse(QPointF(55, 20), 4, 4);
}

// The program icon is laid out on a 64-unit grid, twice the command grid.
QPixmap AppIconPixmap(int size)
{
    return Render(size, 64.0, DrawAppIcon);
}

// Puts a fixed family ahead of the application's default family, so the first one available is
// used. A pixel size keeps the text matched to fixed-pixel pictures.
QFont UiFont(int pixelSize, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), font.family()});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

// Four sizes let Qt pick the closest pixmap instead of scaling one.
QIcon CommandIcon(int commandId)
{
    const DrawFn draw = DrawerOf(commandId);
    if (!draw)
        return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(Render(size, kGrid, draw));
    return icon;
}

// Sizes run up to 256 for large displays such as a task switcher.
QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(AppIconPixmap(size));
    return icon;
}

QPixmap ClientAreaPicture()
{
    // RGB32 has no alpha channel, and the black fill is the background the picture is made for.
    QImage image(501, 71, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont name = UiFont(36, true);
    // The name font lists a Latin family first and keeps the CJK family for anything the first one
    // lacks.
    name.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    const QFont tag = UiFont(16, false);
    const QString first = QStringLiteral("Tintora");
    const QString second = QStringLiteral("Pro");
    const QString tagline = QCoreApplication::translate("AboutBanner", "漫画扫描页的浏览 · 增强 · 批量转换");
    const QFontMetricsF nameMetrics(name);
    const qreal nameWidth = nameMetrics.horizontalAdvance(first + second);
    // The text block is as wide as the wider of the name and the tagline. The tagline gets 2 extra
    // units because it is drawn 2 units further right.
    const qreal textWidth = qMax(nameWidth, QFontMetricsF(tag).horizontalAdvance(tagline) + 2);

    // Icon and the two text lines form one block, centred on the picture.
    const int icon = 56;
    // Icon, 14-pixel gap and text are centred as one block, but never start before x = 4. With a
    // text width of 300 the block is 370 wide and starts at (501 - 370) / 2 = 65.5.
    const qreal left = qMax<qreal>(4, (image.width() - (icon + 14 + textWidth)) / 2);
    // The 56-pixel icon drawn from y 7 ends at 63, inside the picture's 71 rows.
    p.drawPixmap(QPointF(left, 7), AppIconPixmap(icon));
    const qreal textX = left + icon + 14;
    p.setFont(name);
    p.setPen(QColor(0xf1, 0xf3, 0xf5));
    p.drawText(QPointF(textX, 38), first);
    p.setPen(QColor(0xff, 0x92, 0x2b));
    // "Pro" begins where the advance of "Tintora" ends, so the two colours read as one word.
    p.drawText(QPointF(textX + nameMetrics.horizontalAdvance(first), 38), second);
    p.setFont(tag);
    p.setPen(QColor(0xb8, 0xc0, 0xca));
    p.drawText(QPointF(textX + 2, 62), tagline);
    p.end();
    return QPixmap::fromImage(image);
}

// The program icon at 72 pixels.
QPixmap AboutPicture()
{
    return AppIconPixmap(72);
}

}  // namespace tintora

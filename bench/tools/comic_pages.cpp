// Writes a folder of generated comic pages (panels, screentone, speech
// balloons with text, a slightly yellowed and noisy paper like a scan) for
// trying the viewer by hand, screenshots and the viewer timings.
//   comic_pages OUTDIR COUNT [WIDTH HEIGHT] [.jpg|.png|.bmp|.tif]

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cstdio>
#include <string>

#include "formats/format_registry.h"
#include "image/dib_image.h"

using namespace tintora;

namespace {

// Ten lines of balloon text; DrawPanel picks one by an index taken modulo 10.
const char* const kLines[] = {"今天也要加油！", "这是哪里……？", "等一下！",   "原来如此。", "我们走吧。",
                              "不可能……",       "终于找到了！", "小心后面！", "谢谢你。",   "再见了。"};

void DrawPanel(QPainter& p, const QRectF& r, QRandomGenerator& rng, int page)
{
    p.save();
    // The clip keeps the screentone, figure and balloon inside the panel until the restore below.
    p.setClipRect(r);
    // Screentone: a grid of dots, denser toward one side.
    const double pitch = r.width() / 60.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    for (double y = r.top(); y < r.bottom(); y += pitch)
        for (double x = r.left(); x < r.right(); x += pitch) {
            const double t = (x - r.left()) / r.width();
            // The radius grows with the square of the distance from the left edge. With pitch 10,
            // t = 0.5 gives 10 × 0.45 × 0.25 = 1.125; dots are skipped until t reaches about 0.26,
            // where the radius passes 0.3, so the left quarter stays blank.
            const double radius = pitch * 0.45 * t * t;
            if (radius > 0.3)
                p.drawEllipse(QPointF(x, y), radius, radius);
        }
    // A figure: head and shoulders.
    const QPointF c(r.left() + r.width() * (0.3 + 0.4 * rng.generateDouble()), r.top() + r.height() * 0.55);
    // Every part of the figure scales with s, 22% of the panel's shorter side.
    const double s = std::min(r.width(), r.height()) * 0.22;
    p.setPen(QPen(Qt::black, s * 0.05));
    p.setBrush(Qt::white);
    QPainterPath body;
    // The shoulders start and end on the panel's bottom edge, and the clip trims anything outside
    // it.
    body.moveTo(c.x() - s * 1.4, r.bottom());
    body.cubicTo(c.x() - s * 1.3, c.y() + s * 0.9, c.x() + s * 1.3, c.y() + s * 0.9, c.x() + s * 1.4, r.bottom());
    p.drawPath(body);
    p.drawEllipse(c, s * 0.75, s * 0.9);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(c.x() - s * 0.28, c.y() - s * 0.05), s * 0.09, s * 0.14);
    p.drawEllipse(QPointF(c.x() + s * 0.28, c.y() - s * 0.05), s * 0.09, s * 0.14);
    QPainterPath hair;
    hair.moveTo(c.x() - s * 0.8, c.y());
    hair.cubicTo(c.x() - s * 0.9, c.y() - s * 1.3, c.x() + s * 0.9, c.y() - s * 1.3, c.x() + s * 0.8, c.y());
    hair.cubicTo(c.x() + s * 0.4, c.y() - s * 0.6, c.x() - s * 0.4, c.y() - s * 0.6, c.x() - s * 0.8, c.y());
    p.drawPath(hair);
    // A speech balloon.
    const QRectF balloon(r.left() + r.width() * 0.05, r.top() + r.height() * 0.06, r.width() * 0.42, r.height() * 0.3);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, s * 0.04));
    p.drawEllipse(balloon);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(int(std::max(10.0, balloon.height() * 0.2)));
    p.setFont(font);
    p.drawText(balloon, Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromUtf8(kLines[(page * 7 + int(rng.bounded(10))) % 10]));
    // The border is drawn after the restore, so the clip no longer cuts off the outer half of its
    // stroke; the border is at least 3 pixels wide.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, std::max(3.0, r.width() / 120.0)));
    p.drawRect(r);
}

QImage MakePage(int w, int h, int page)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(246, 240, 222));
    // Seeded from the page number alone, so the same page number yields the same page on every
    // run; the product wraps in 32 bits.
    QRandomGenerator rng(uint32_t(page) * 2654435761u + 1);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin is 6% of the width and the gutter between panels is 2%.
    const double m = w * 0.06, g = w * 0.02;
    // The bottom margin is 1.3 times the top one, so the panel area is h − 2.6m tall, which leaves
    // room for the page number.
    const QRectF area(m, m, w - 2 * m, h - 2 * m * 1.3);
    const int rows = 3;
    double y = area.top();
    for (int row = 0; row < rows; ++row) {
        // Three equal rows share the height that remains after the two gutters.
        const double rh = (area.height() - g * (rows - 1)) / rows;
        const int cols = 1 + int(rng.bounded(2));
        double x = area.left();
        // With two columns, the first one takes between 35% and 65% of the width left after the
        // gutter.
        const double split = cols == 1 ? 1.0 : 0.35 + 0.3 * rng.generateDouble();
        for (int col = 0; col < cols; ++col) {
            const double cw =
                cols == 1 ? area.width() : (col == 0 ? (area.width() - g) * split : (area.width() - g) * (1 - split));
            DrawPanel(p, QRectF(x, y, cw, rh), rng, page);
            x += cw + g;
        }
        y += rh + g;
    }
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(std::max(12, h / 70));
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, h - m, w, m * 0.8), Qt::AlignCenter, QString::number(page));
    // The painter must end before the pixels are changed directly through scanLine.
    p.end();
    // Scanner noise.
    for (int yy = 0; yy < h; ++yy) {
        uchar* line = img.scanLine(yy);
        for (int x = 0; x < w * 3; ++x) {
            // Each byte moves by a random amount from −4 to +4 and is clamped to 0–255.
            const int v = line[x] + int(rng.bounded(9)) - 4;
            line[x] = uchar(std::clamp(v, 0, 255));
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: comic_pages OUTDIR COUNT [WIDTH HEIGHT] [.jpg|.png|.bmp|.tif]\n");
        return 2;
    }
    // Fonts and QPainter text need a QGuiApplication to exist before any page is drawn.
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    // Width and height apply only when both are given; a single size argument is ignored.
    const int w = argc > 4 ? std::atoi(argv[3]) : 1240;
    const int h = argc > 4 ? std::atoi(argv[4]) : 1754;
    const std::string ext = argc > 5 ? argv[5] : ".jpg";
    for (int i = 1; i <= count; ++i) {
        const QImage img = MakePage(w, h, i);
        CDibImage page;
        if (!page.Create(w, h))
            return 1;
        for (int y = 0; y < h; ++y) {
            const uchar* src = img.constScanLine(y);
            // QImage rows run top-down while the page's rows run bottom-up, so row y goes to row
            // h−1−y, and the bytes are reordered from RGB to BGR.
            uint8_t* dst = page.Row(h - 1 - y);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        char name[64];
        // Gives names such as "/page007"; the three-digit padding keeps the files in order when
        // sorted by name, up to page 999.
        std::snprintf(name, sizeof name, "/page%03d", i);
        const std::string path = dir + name + ext;
        if (!SaveImageFile(path, page, 0, 85, 300)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

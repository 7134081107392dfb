// Draws the toolbar icons of the main window and the level editor (48 x 48), the About box's logo (96 x 96) and the
// application icon (48, 128 and 256 px) and writes each as a PNG file into the folder given as the argument; prints
// the name of each file written. The PNG files are kept in the repository and reach the program through the .qrc
// files beside them.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <functional>

namespace {

const QColor kBlue(0x1f, 0x5f, 0xbf);
const QColor kOutline(0x5a, 0x4a, 0x10);

QImage canvas()
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A yellow database cylinder standing in the upper right part of the icon.
void drawCylinder(QPainter& p)
{
    const QRectF body(14, 6, 28, 34);
    const qreal cap = 8;
    QLinearGradient side(body.left(), 0, body.right(), 0);
    side.setColorAt(0, QColor(0xe8, 0xb8, 0x20));
    side.setColorAt(0.45, QColor(0xff, 0xe8, 0x70));
    side.setColorAt(1, QColor(0xd0, 0x98, 0x10));
    QPainterPath path;
    path.moveTo(body.left(), body.top() + cap / 2);
    path.lineTo(body.left(), body.bottom() - cap / 2);
    path.arcTo(QRectF(body.left(), body.bottom() - cap, body.width(), cap), 180, 180);
    path.lineTo(body.right(), body.top() + cap / 2);
    path.arcTo(QRectF(body.left(), body.top(), body.width(), cap), 0, -180);
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(side);
    p.drawPath(path);
    // Bands that make it read as a stack of disks.
    p.setBrush(Qt::NoBrush);
    for (qreal y : {body.top() + 13.0, body.top() + 22.0})
        p.drawArc(QRectF(body.left(), y - cap / 2, body.width(), cap), 180 * 16, 180 * 16);
    p.setBrush(QColor(0xff, 0xf0, 0xa0));
    p.drawEllipse(QRectF(body.left(), body.top(), body.width(), cap));
}

// A thick arrow from one point to another.
void drawArrow(QPainter& p, QPointF from, QPointF to)
{
    const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const qreal head = 9;
    const QPointF back = to - QPointF(std::cos(angle) * head, std::sin(angle) * head);
    const QPointF side(-std::sin(angle) * 6.5, std::cos(angle) * 6.5);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QLineF(from, back));
    p.setPen(QPen(kBlue, 5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(from, back));
    QPolygonF tip;
    tip << to << back + side << back - side;
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(kBlue);
    p.drawPolygon(tip);
}

// A white page with a folded upper right corner.
void drawPage(QPainter& p)
{
    QPainterPath page;
    page.moveTo(9, 3);
    page.lineTo(31, 3);
    page.lineTo(40, 12);
    page.lineTo(40, 45);
    page.lineTo(9, 45);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.2));
    p.setBrush(QColor(0xfb, 0xfb, 0xfb));
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(31, 3);
    fold.lineTo(31, 12);
    fold.lineTo(40, 12);
    fold.closeSubpath();
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawPath(fold);
}

QImage importIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawCylinder(p);
    drawArrow(p, QPointF(4, 44), QPointF(24, 24));
    return image;
}

QImage exportIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawCylinder(p);
    drawArrow(p, QPointF(26, 26), QPointF(45, 45));
    return image;
}

QImage addSetIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawPage(p);
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 6; ++i) {
        const qreal y = 11 + i * 5;
        p.drawLine(QPointF(14, y), QPointF(i == 0 ? 27 : 35, y));
    }
    // The green plus at the lower left.
    QPainterPath plus;
    plus.addRect(QRectF(8, 26, 6, 18));
    plus.addRect(QRectF(2, 32, 18, 6));
    plus.setFillRule(Qt::WindingFill);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(plus.simplified());
    p.setPen(QPen(QColor(0x1a, 0x7a, 0x1a), 1));
    p.setBrush(QColor(0x30, 0xb0, 0x30));
    p.drawPath(plus.simplified());
    return image;
}

QImage levelsIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawPage(p);
    for (int i = 0; i < 4; ++i) {
        const qreal y = 15 + i * 8;
        p.setPen(QPen(QColor(0x90, 0x10, 0x10), 1));
        p.setBrush(QColor(0xe0, 0x20, 0x20));
        p.drawEllipse(QPointF(15, y), 2.6, 2.6);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(20, y - 2, i % 2 ? 13 : 16, 4), 1.5, 1.5);
    }
    return image;
}

// The application icon: a blue tile holding a small tree of standards, each a yellow bullet and a white line,
// indented by level. Drawn on a 256-unit grid and scaled, so every size shows the same picture.
QImage applicationIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const QRectF tile(12, 12, 232, 232);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor(0x3a, 0x8a, 0xe0));
    fill.setColorAt(1, kBlue);
    p.setPen(QPen(QColor(0x12, 0x3c, 0x80), 6));
    p.setBrush(fill);
    p.drawRoundedRect(tile, 44, 44);
    // Level of each row: the top standard, two children, a grandchild, another child.
    const int levels[] = {0, 1, 2, 2, 1};
    for (int row = 0; row < 5; ++row) {
        const qreal y = 62 + row * 34;
        const qreal x = 52 + levels[row] * 36;
        p.setPen(QPen(QColor(0x8a, 0x60, 0x00), 3));
        p.setBrush(QColor(0xff, 0xd2, 0x4a));
        p.drawEllipse(QPointF(x, y), 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(x + 22, y - 9, 204 - x - 22, 18), 9, 9);
    }
    return image;
}

// A disc with a white sign across it: a plus when vertical is true, else a minus.
QImage signIcon(const QColor& light, const QColor& dark, bool vertical)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient disc(QPointF(19, 17), 26);
    disc.setColorAt(0, light);
    disc.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(130), 1.5));
    p.setBrush(disc);
    p.drawEllipse(QRectF(4, 4, 40, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 21, 24, 6), 2, 2);
    if (vertical)
        p.drawRoundedRect(QRectF(21, 12, 6, 24), 2, 2);
    return image;
}

QImage addLevelIcon() { return signIcon(QColor(0x70, 0xd8, 0x60), QColor(0x1e, 0x8a, 0x2a), true); }

QImage deleteLevelIcon() { return signIcon(QColor(0xff, 0xb8, 0x50), QColor(0xd8, 0x60, 0x10), false); }

// The About box's logo, 96 x 96: a blue tile holding a tessellation of lighter tiles, one per level of a tree.
QImage aboutLogo()
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 96);
    back.setColorAt(0, QColor(0x3a, 0x7c, 0xe0));
    back.setColorAt(1, QColor(0x14, 0x3c, 0x8c));
    p.setPen(QPen(QColor(0x0e, 0x2a, 0x66), 2));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 16, 16);
    p.setPen(Qt::NoPen);
    const QList<QColor> shades = {QColor(0xff, 0xff, 0xff), QColor(0xcf, 0xe2, 0xff), QColor(0x9c, 0xc2, 0xff)};
    for (int level = 0; level < 3; ++level) {
        const int tiles = level + 1;
        const qreal size = 14;
        const qreal top = 18 + level * 22;
        const qreal left = 48 - (tiles * (size + 4) - 4) / 2;
        p.setBrush(shades.at(level));
        for (int i = 0; i < tiles; ++i)
            p.drawRoundedRect(QRectF(left + i * (size + 4), top, size, size), 3, 3);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QList<std::pair<QString, std::function<QImage()>>> icons = {
        {QStringLiteral("ImportToolbarButton"), importIcon},
        {QStringLiteral("ExportToolbarButton"), exportIcon},
        {QStringLiteral("AddSetToolbarButton"), addSetIcon},
        {QStringLiteral("ShowLevelsToolbarButton"), levelsIcon},
        {QStringLiteral("AddLevelToolbarButton"), addLevelIcon},
        {QStringLiteral("DeleteLevelToolbarButton"), deleteLevelIcon},
        {QStringLiteral("AboutLogo"), aboutLogo},
    };
    for (int size : {48, 128, 256})
        icons.append({QStringLiteral("tessaline-%1").arg(size), [size] { return applicationIcon(size); }});
    QTextStream stdoutStream(stdout);
    for (const auto& [name, draw] : icons) {
        const QString file = out.filePath(name + QStringLiteral(".png"));
        if (!draw().save(file, "PNG"))
            return 1;
        stdoutStream << file << '\n';
    }
    return 0;
}

// Renders one SVG drawing of the program into the PNG file that the resource
// collection carries. The picture keeps the SVG's own size, or is SIZE pixels
// square (the program's icon in the sizes of the desktop's icon theme).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: svg2png input.svg output.png [SIZE]\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svg2png: cannot read %s\n", argv[1]);
        return 1;
    }
    QSize size = renderer.defaultSize();
    if (argc == 4) {
        const int iSide = std::atoi(argv[3]);
        if (iSide < 1 || iSide > 4096) {
            std::fprintf(stderr, "svg2png: size %s is not 1 to 4096\n", argv[3]);
            return 2;
        }
        size = QSize(iSide, iSide);
    }
    if (size.isEmpty()) {
        std::fprintf(stderr, "svg2png: %s has no size\n", argv[1]);
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "svg2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

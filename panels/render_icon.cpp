// Build-time tool: renders the program's SVG icon to PNG files of the sizes a window and the
// About box ask for, so that the program sets its icon from PNGs (read by Qt's own PNG reader)
// and starts without Qt's SVG libraries.
//   render_icon ICON.svg OUT_DIR NAME SIZE...   writes OUT_DIR/NAME-SIZE.png for each size
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUT_DIR NAME SIZE...\n");
        return 2;
    }
    // Nothing is shown: no display is needed where the build runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "render_icon: cannot make %s\n", argv[2]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "render_icon: not a size: %s\n", argv[i]);
            return 2;
        }
        // The SVG reader draws the picture at the size asked for (not a scaled bitmap).
        QImageReader reader(source, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "render_icon: cannot render %s: %s\n", argv[1],
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QString target = out.filePath(QStringLiteral("%1-%2.png").arg(name).arg(size));
        if (!image.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}

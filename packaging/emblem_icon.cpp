// talvera-emblem-icon FILE SIZE: writes the emblem of the main window as a
// square PNG icon of SIZE pixels with a transparent background.
#include "shell/emblem.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int size = args.size() == 3 ? args.at(2).toInt(&ok) : 0;
    if (!ok || size < 16) {
        QTextStream(stderr) << "Uso: talvera-emblem-icon ARQUIVO.png TAMANHO\n";
        return 2;
    }
    talvera::Emblem emblem;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The emblem is taller than wide: fit its height, centre it across.
        const qreal scale = qreal(size) / emblem.height();
        painter.translate((size - emblem.width() * scale) / 2.0, 0.0);
        painter.scale(scale, scale);
        emblem.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (!image.save(args.at(1), "PNG")) {
        QTextStream(stderr) << "Não foi possível gravar " << args.at(1) << '\n';
        return 1;
    }
    return 0;
}

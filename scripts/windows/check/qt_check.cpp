// Opens a window with an accented label from a resource, checks the platform plugin and the
// style, a signal through moc's code, and quits.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPrinterInfo>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <cstdio>

// Exists only to have a signal whose code moc generates; the .moc include at the end of the file
// builds it.
class Ping : public QObject
{
    Q_OBJECT
signals:
    void pinged(const QString& text);
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // check.txt must be compiled into the executable's resources, or the check fails here.
    QFile resource(QStringLiteral(":/check.txt"));
    if (!resource.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qt_check: the resource is missing\n");
        return 1;
    }
    QLabel label;
    Ping ping;
    QObject::connect(&ping, &Ping::pinged, &label, &QLabel::setText);
    // The bytes are read as UTF-8 and trimmed of the line end. The label's text can only change
    // through the connection, so a matching text proves the signal ran.
    emit ping.pinged(QString::fromUtf8(resource.readAll()).trimmed());
    if (label.text() != QStringLiteral("São Paulo")) {
        std::fprintf(stderr, "qt_check: the label reads '%s'\n", qUtf8Printable(label.text()));
        return 1;
    }
    label.show();
    const QString platform = QGuiApplication::platformName();
    const QString style = QApplication::style()->name();
    std::printf("platform: %s, style: %s, printers: %lld\n", qPrintable(platform),
                qPrintable(style), static_cast<long long>(QPrinterInfo::availablePrinters().size()));
    // Waits up to 10 seconds for the window to be exposed by the platform plugin.
    if (!QTest::qWaitForWindowExposed(&label, 10000)) {
        std::fprintf(stderr, "qt_check: the window was not shown\n");
        return 1;
    }
    // Queues the quit, so exec() runs the loop once and returns.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int status = app.exec();
    std::fflush(stdout);
    // Passes only if the loop ended with 0, the platform plugin is "windows" and the style, in any
    // case, is "windowsvista".
    return status == 0 && platform == QLatin1String("windows")
                   && style.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0
               ? 0
               : 1;
}

#include "qt_check.moc"

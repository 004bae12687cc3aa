// Opens a window with an accented label, checks the platform plugin and the style, quits.
#include <QApplication>
#include <QLabel>
#include <QPrinterInfo>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("São Paulo"));
    label.show();
    const QString platform = QGuiApplication::platformName();
    const QString style = QApplication::style()->name();
    std::printf("platform: %s, style: %s, printers: %lld\n", qPrintable(platform),
                qPrintable(style), static_cast<long long>(QPrinterInfo::availablePrinters().size()));
    if (!QTest::qWaitForWindowExposed(&label, 10000)) {
        std::fprintf(stderr, "qt_check: the window was not shown\n");
        return 1;
    }
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int status = app.exec();
    std::fflush(stdout);
    return status == 0 && platform == QLatin1String("windows")
                   && style.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0
               ? 0
               : 1;
}

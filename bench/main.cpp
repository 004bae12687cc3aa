// talvera-bench [group]: runs the named group of benchmarks, or all of them.
#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <functional>
#include <algorithm>
#include <vector>

namespace talvera::bench {
void insertGroup();
void expansionGroup();
void consultationGroup();
void reportsGroup();
void lookupGroup();
void importGroup();
void scaleGroup();
void multiuserGroup();
int multiuserOperator(const QStringList& args);
} // namespace talvera::bench

int main(int argc, char** argv)
{
    // The consultation and the reports drive the real forms: widgets, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // In the order they run when none is named.
    const std::vector<std::pair<QString, std::function<void()>>> groups = {
        {QStringLiteral("insert"), talvera::bench::insertGroup},
        {QStringLiteral("expansion"), talvera::bench::expansionGroup},
        {QStringLiteral("consultation"), talvera::bench::consultationGroup},
        {QStringLiteral("reports"), talvera::bench::reportsGroup},
        {QStringLiteral("lookup"), talvera::bench::lookupGroup},
        {QStringLiteral("import"), talvera::bench::importGroup},
    };
    // Run only when named: the scale group builds ten million rows first; the
    // multiuser group runs several operator processes at once, minutes long.
    const std::vector<std::pair<QString, std::function<void()>>> onDemand = {
        {QStringLiteral("scale"), talvera::bench::scaleGroup},
        {QStringLiteral("multiuser"), talvera::bench::multiuserGroup},
    };
    const QStringList args = app.arguments().mid(1);
    try {
        if (!args.isEmpty() && args.first() == QLatin1String("multiuser-operator"))
            return talvera::bench::multiuserOperator(args.mid(1));
        if (args.isEmpty()) {
            for (const auto& [name, run] : groups)
                run();
            return 0;
        }
        for (const QString& name : args) {
            const std::function<void()>* group = nullptr;
            for (const auto* list : {&groups, &onDemand}) {
                for (const auto& [known, run] : *list) {
                    if (known == name && !group)
                        group = &run;
                }
            }
            if (!group) {
                std::fprintf(stderr, "grupo desconhecido: %s\n", name.toUtf8().constData());
                return 2;
            }
            (*group)();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

/*
 * Installs a translator that answers a few of Qt's own button and box texts from a fixed table in
 * code. Lookups key on "context|source"; any other text gets an empty answer, which Qt treats as
 * untranslated, falling back to other translators or the source text.
 */
#include "widgets/portuguese.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

namespace talvera::widgets {

namespace {

class QtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reports false because its texts live in code, with no file loaded.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        static const QHash<QByteArray, QString> texts{
            {"QMessageBox|Show Details...", QStringLiteral("Detalhes...")},
            {"QMessageBox|Hide Details...", QStringLiteral("Ocultar detalhes...")},
            {"QPlatformTheme|OK", QStringLiteral("OK")},
            {"QPlatformTheme|Cancel", QStringLiteral("Cancelar")},
            {"QPlatformTheme|Close", QStringLiteral("Fechar")},
            {"QPlatformTheme|&Yes", QStringLiteral("&Sim")},
            {"QPlatformTheme|&No", QStringLiteral("&Não")},
            {"QPlatformTheme|Save", QStringLiteral("Salvar")},
        };
        // For example context "QPlatformTheme" and source "Cancel" give the key
        // "QPlatformTheme|Cancel" and "Cancelar".
        return texts.value(QByteArray(context) + '|' + source);
    }
};

} // namespace

void installPortugueseTexts(QCoreApplication& app)
{
    // Parented to the application, so it is deleted with it.
    QCoreApplication::installTranslator(new QtTexts(&app));
}

} // namespace talvera::widgets

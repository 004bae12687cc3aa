#include "core/installation.h"
#include "shell/bootstrap.h"
#include "shell/lifecycle.h"
#include "shell/principal.h"
#include "shell/startupcheck.h"
#include "widgets/messages.h"
#include "widgets/portuguese.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Before anything loads the engine: every engine on the installation's
    // files shares one lock directory and one configuration.
    talvera::configureEmbeddedEngine();
    // The application's name captions its message boxes. Set as the display
    // name, Qt would append it to the title of every window.
    QApplication::setApplicationName(QStringLiteral("Distribuição"));
    talvera::widgets::installPortugueseTexts(app);
    talvera::shell::installSignalHandling();
    talvera::shell::installExitGuard();
    talvera::InstallationSettings settings = talvera::buildSettings();
    const QString problem = talvera::prepareInstallation(talvera::buildEdition(), settings);
    if (!problem.isEmpty()) {
        talvera::widgets::messages().error(problem);
        talvera::shell::endInOrder();
        return 1;
    }
    talvera::createForms(settings);
    talvera::fmPrincipal()->show();
    const int result = QApplication::exec();
    talvera::shell::endInOrder();
    return result;
}

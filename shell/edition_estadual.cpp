/*
 * State edition: the build's settings plus the state server, database, user and password, taken
 * from the TALVERA_STATE_* build macros.
 */
#include "shell/bootstrap.h"
#include "shell/statebuild.h"

talvera::Edition talvera::buildEdition()
{
    return Edition::State;
}

talvera::InstallationSettings talvera::buildSettings()
{
    InstallationSettings s = InstallationSettings::fromBuild();
    s.stateServer = QStringLiteral(TALVERA_STATE_SERVER);
    s.stateDatabase = QStringLiteral(TALVERA_STATE_DATABASE);
    s.stateUser = QStringLiteral(TALVERA_STATE_USER);
    s.statePassword = QStringLiteral(TALVERA_STATE_PASSWORD);
    return s;
}

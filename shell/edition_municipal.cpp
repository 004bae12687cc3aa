/*
 * Municipal edition: the build's settings as they stand, nothing added.
 */
#include "shell/bootstrap.h"

talvera::Edition talvera::buildEdition()
{
    return Edition::Municipal;
}

talvera::InstallationSettings talvera::buildSettings()
{
    return InstallationSettings::fromBuild();
}

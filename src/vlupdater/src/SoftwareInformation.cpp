/*
 * Asks pkgutil whether a package is installed and in which version.
 */
#include "vlupdater/SoftwareInformation.h"

#include "vlavcommon/UnixPipeCommands.h"

std::string SoftwareInformation::Version(const std::string& packageId)
{
    // A line "version: 1.2.3" yields "1.2.3", without a newline.
    return VELTRA::UnixPipeCommands::Execute(
        {{"pkgutil", "--pkg-info", packageId}, {"grep", "^version"}, {"awk", "{printf $2}"}}, true);
}

bool SoftwareInformation::IsInstalled(const std::string& packageId)
{
    return !VELTRA::UnixPipeCommands::Execute({{"pkgutil", "--pkg-info", packageId}}, true).empty();
}

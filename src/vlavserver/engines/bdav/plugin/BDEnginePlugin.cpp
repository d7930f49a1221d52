// Class-loader entry points of the BD engine plug-in.
#include "bdav/BDEngine.h"

#include <Poco/ClassLibrary.h>
#include <Poco/Logger.h>

#include <string>

// Poco's ClassLoader finds BDEngine through this manifest and hands instances out as
// VELTRA::AScanEngine, so code that loads the plug-in needs no BD header.
POCO_BEGIN_MANIFEST(VELTRA::AScanEngine)
POCO_EXPORT_CLASS(VELTRA::BDEngine)
POCO_END_MANIFEST

void pocoInitializeLibrary()
{
    Poco::Logger::get("vlavserver.BDEngine")
        .information("BD engine library build date: [%s/%s]", std::string(__DATE__), std::string(__TIME__));
}

void pocoUninitializeLibrary() {}

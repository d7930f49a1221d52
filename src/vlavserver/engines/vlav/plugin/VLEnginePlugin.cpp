// Class-loader entry points of the own-engine plug-in. Only these three symbols
// leave the library; everything else is built with hidden visibility.
#include "vlavengine/VLEngine.h"

#include <Poco/ClassLibrary.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

POCO_BEGIN_MANIFEST(VELTRA::AScanEngine)
    POCO_EXPORT_CLASS(VELTRA::VLEngine)
POCO_END_MANIFEST

void pocoInitializeLibrary()
{
    Poco::Logger::get("vlavserver.VLEngine")
        .information(Poco::format("Initialize VLEngine - Build date: [%s / %s]", std::string(__DATE__),
                                  std::string(__TIME__)));
}

void pocoUninitializeLibrary()
{
    VLFPtrs::releaseAll();
    Poco::Logger::get("vlavserver.VLEngine").information("VLEngine uninit");
}

#pragma once
// A logger looked up once and held. The registry's look-up takes a process-wide lock, so
// code that runs for every connection, scan or engine call-back keeps the reference in a
// static of its own:
//     static Poco::Logger& logger = Veltra::HeldLogger("name");
// The reference taken here keeps the logger past a shutdown of the registry, for code
// that may still log while the process ends.
#include <Poco/Logger.h>

#include <string>

namespace Veltra {

inline Poco::Logger& HeldLogger(const std::string& name)
{
    Poco::Logger& logger = Poco::Logger::get(name);
    logger.duplicate();
    return logger;
}

} // namespace Veltra

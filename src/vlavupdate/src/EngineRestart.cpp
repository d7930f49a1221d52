// Reloading an engine in the running scan server after its signatures changed: stop it,
// start it again, and tell whether it runs.
#include "vlavupdate/QORUpdate.h"

#include "vlavcommon/AVClientSocket.h"

#include <Poco/Format.h>

namespace {

bool startsWithOk(const std::string& reply)
{
    return reply.compare(0, 2, "OK") == 0;
}

} // namespace

int QORUpdate::EngineRestart(const std::string& engine, bool)
{
    VELTRA::AVClientSocket scanServer(m_scanServerSocket, m_connectFailurePause);
    const std::string stopped = scanServer.stop(engine);
    if (stopped.empty()) {
        m_logger.error(Poco::format("No response received from scan server on stop command for engine %s.", engine));
        return -1;
    }
    if (startsWithOk(stopped)) {
        const std::string started = scanServer.start(engine);
        if (started.empty()) {
            m_logger.error(
                Poco::format("No response received from scan server on restart command for engine %s.", engine));
            return -1;
        }
        if (startsWithOk(started))
            return 0;
        m_logger.error(Poco::format("Failed to restart scan engine %s. Scan server responded: %s", engine, started));
        return 1;
    }
    // The engine could not be unloaded: it is fine as long as it still runs.
    const std::string running = scanServer.runningEngines();
    if (running.empty()) {
        m_logger.error("No running engine(s) returned by scan server.");
        return -1;
    }
    if (engine.empty())
        return 0;
    return running.find(engine) != std::string::npos ? 0 : 1;
}

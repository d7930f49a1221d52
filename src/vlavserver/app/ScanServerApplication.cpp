/*
 * Runs the scan server as a Poco application: options are parsed first, then initialize() loads
 * the configuration and prepares logging, cache and worker hooks, and main() starts the engines.
 * After that a stored scan path leads to a one-shot scan on the main thread; without one the
 * daemon starts. The daemon's listeners hand connections to a shared SocketQueue, while the main
 * thread only waits for the request to stop and then winds everything down. RunScanServer() must
 * block the termination signals before any of this creates a thread.
 */
#include "ScanServerApplication.h"

#include "DescriptorBudget.h"
#include "UnixSocketServer.h"

#include "vlavserver/EngineManager.h"
#include "vlavserver/FakeSocket.h"
#include "vlavserver/StatisticsMonitor.h"
#include "vlavserver/WorkerThread.h"

#include "iobasescan/ProtocolHandler.h"
#include "iobasescan/RemoteServerTask.h"
#include "iobasescan/TLSPSKServerSocket.h"
#include "remotescankey/ClientKeyMap.h"
#include "scancache/ScanCache.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavcommon/CommandLine.h"
#include "vlavcommon/DirectoryFilterIterator.h"
#include "vlavcommon/LoggingInitializer.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"
#include "vlutil/TerminationSignals.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Observer.h>
#include <Poco/Path.h>
#include <Poco/TaskNotification.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace VELTRA {

const std::string ScanServerApplication::ConnectionTimeoutKey = "Server.ConnectionTimeoutMs";
const std::string ScanServerApplication::RequestDeadlineKey = "Server.RequestDeadlineMs";
const std::string ScanServerApplication::MaxThreadsPerUserKey = "Server.MaxThreadsPerUser";
const std::string ScanServerApplication::MaxQueuedPerUserKey = "Server.MaxQueuedPerUser";
const std::string ScanServerApplication::OnDemandProfile = "SOD";

ScanServerApplication::ScanServerApplication() : m_logger(Poco::Logger::get("vlavserver.ScanServerApplication"))
{
    // Logging escapes control characters before the scan cache starts, from the moment the framework has configured it.
    addSubsystem(Veltra::LoggingInitializer::EscapingSubsystem());
    // The application takes ownership of its subsystems and initializes them in the order they
    // were added.
    addSubsystem(new ScanCache);
}

ScanServerApplication::~ScanServerApplication() = default;

void ScanServerApplication::defineOptions(Poco::Util::OptionSet& options)
{
    Poco::Util::ServerApplication::defineOptions(options);
    options.addOption(Poco::Util::Option("scan", "", "Scan the given file or path")
                          .required(false)
                          .repeatable(false)
                          .argument("File path", true)
                          .callback(Poco::Util::OptionCallback<ScanServerApplication>(
                              this, &ScanServerApplication::handleScanOption)));
}

// Poco calls this while parsing the command line, before initialize() has set up logging, hence
// the message on standard output. A path kept here is what makes main() choose the one-shot scan.
void ScanServerApplication::handleScanOption(const std::string&, const std::string& value)
{
    if (!Poco::File(value).exists()) {
        std::cout << "File or path " << value << " does not exist" << std::endl;
        return;
    }
    m_scanPath = value;
}

void ScanServerApplication::initialize(Poco::Util::Application& self)
{
    const std::string shared = Veltra::SystemPath("/etc/veltra/vlav.ini");
    try {
        // In Poco's layered configuration the lower number wins: at -100 a value here overrides
        // the same key from the application's own file, which loads below at priority 0. A file
        // that cannot be loaded is logged and the start goes on.
        if (Poco::File(shared).exists())
            loadConfiguration(shared, -100);
    } catch (const Poco::Exception& e) {
        m_logger.error("Exception loading configuration file \"%s\": %s", shared, e.displayText());
    }
    try {
        loadConfiguration();
    } catch (const Poco::Exception& e) {
        m_logger.error("Exception loading default initialization: %s", e.displayText());
    }
    // Has to come before the base class's initialize() below, which starts logging from this
    // configuration. The "true" makes the pointer add its own reference, so that its end does not
    // release the application's configuration.
    if (!Veltra::LoggingInitializer::ExpandCreateLoggingPaths(Poco::Util::AbstractConfiguration::Ptr(&config(), true)))
        std::cerr << "Failed to initialize logging paths!" << std::endl;

    auto profile = ProfileManager::instance().defaultProfile();
    if (!profile) {
        m_logger.error("Initialize error defaultProfilePtr is null");
        return;
    }
    // The storage is chosen before the base class's initialize() starts the subsystems, of which
    // the cache is one.
    ScanCache& cache = getSubsystem<ScanCache>();
    switch (profile->ScanCacheClientType()) {
    case 2: {
        const std::string database = profile->ScanCacheClientDataBase();
        try {
            // A fresh installation has no folder for the persistent cache yet.
            Poco::File(Poco::Path(database).parent()).createDirectories();
        } catch (const Poco::Exception& e) {
            m_logger.warning("Cannot create the folder of the scan cache %s: %s", database, e.displayText());
        }
        // Also reached when the folder could not be created: that failure only logs a warning.
        cache.InitKeyStorage(ScanCache::SQLITE, database, profile->ScanCacheCleanInterval());
        break;
    }
    case 1:
        cache.InitKeyStorage(ScanCache::MEMORY, std::string(), 24);
        break;
    default:
        m_logger.warning("Invalid/unknown scan cache type provided in scan profile. Disabling cache.");
        break;
    }
    Poco::Util::ServerApplication::initialize(self);
    TLSPSKServerSocket::Initialize();
    // Worker code reaches the key map and the protocol handler through these two hooks, set here
    // so that they are in place before main() starts any worker.
    WorkerThread::SetKeyListUpdate([] { return ClientKeyMap::instance().Update(); });
    WorkerThread::SetChunkRequestSender([](const std::shared_ptr<Socket>& connection, const std::string& requestId,
                                           CacheKey& key, const std::list<std::pair<int, int>>& chunks) {
        return ProtocolHandler::SendBDChunkRequest(connection, requestId, key, chunks);
    });
    m_logger.information("Running: %s(v%s) - Build date: [%s / %s]", commandName(), PACKAGE_VERSION,
                         std::string(__DATE__), std::string(__TIME__));
}

void ScanServerApplication::uninitialize()
{
    // Poco calls this after main() has returned, when the daemon's workers and listeners are
    // already joined, so no request is using the engines any more.
    EngineManager::instance().stopEngines(ScanProfile::all);
    TLSPSKServerSocket::Uninitialize();
    Poco::Util::ServerApplication::uninitialize();
}

int ScanServerApplication::main(const std::vector<std::string>&)
{
    if (!StartEngines())
        return 1;
    if (!m_scanPath.empty())
        return StartOnDemandScan(m_scanPath);
    StartDaemonServer();
    return EXIT_OK;
}

bool ScanServerApplication::StartEngines()
{
    EngineManager& engines = EngineManager::instance();
    engines.initEngines(ScanProfile::all);
    // One engine is enough to go on; with none, main() returns 1 and neither mode starts.
    return engines.EngineWrapperCount() != 0;
}

void ScanServerApplication::StartDaemonServer()
{
    auto profile = ProfileManager::instance().defaultProfile();
    // Poco's run() catches and logs what main() throws, and then ends with its software-error exit
    // code.
    if (!profile)
        throw Poco::NullPointerException("no default scan profile");
    // The pool and the queue fit the descriptor limit: a low limit slows the server down
    // instead of failing every accept.
    const int configuredThreads = static_cast<int>(profile->maxThreads());
    const DescriptorBudget budget = DescriptorBudget::OfProcess(configuredThreads, profile->maxAcceptQSize());
    if (budget.lowered)
        m_logger.warning("The file descriptor limit allows %d workers and %u waiting connections only.",
                         budget.maxThreads, budget.maxQueue);
    SocketQueue::Options queueOptions;
    const unsigned queueCap = budget.maxQueue;
    // Asks for the default profile on each call, so its current maximum counts, but never above
    // the budget: with a cap of 196, a setting of 300 gives 196 and one of 100 gives 100.
    queueOptions.maxQueueSize = [queueCap] {
        auto defaults = ProfileManager::instance().defaultProfile();
        if (!defaults)
            throw Poco::NullPointerException("no default scan profile");
        return std::min(defaults->maxAcceptQSize(), queueCap);
    };
    // 0 leaves the share to the queue, which takes half of the pool's capacity or of the current
    // queue maximum, at least 1. The halves thus follow lowered values: a pool cut to 194 gives
    // one peer 97 workers.
    queueOptions.maxWorkersPerPeer = config().getUInt(MaxThreadsPerUserKey, 0);
    queueOptions.maxQueuedPerPeer = config().getUInt(MaxQueuedPerUserKey, 0);
    // A configured maximum below the minimum stays an error; a lowered one lowers both.
    int maxThreads = configuredThreads;
    int minThreads = static_cast<int>(profile->minThreads());
    if (budget.maxThreads < configuredThreads) {
        maxThreads = budget.maxThreads;
        // The minimum changes only where it exceeds the new maximum: with 194 threads left, 250
        // becomes 194 and 10 stays 10.
        minThreads = std::min(minThreads, maxThreads);
    }
    m_socketQueue = std::make_shared<SocketQueue>(minThreads, maxThreads, queueOptions);

    // Registered before the first task starts, so that a task failing right away is noticed too.
    m_taskManager.addObserver(Poco::Observer<TaskFailedExitObserver, Poco::TaskFailedNotification>(
        m_exitObserver, &TaskFailedExitObserver::HandleTaskFailed));

    UnixSocketServer::Options options;
    options.connectionTimeoutMilliseconds =
        config().getInt64(ConnectionTimeoutKey, UnixSocketServer::ConnectionTimeoutMilliseconds);
    options.requestDeadlineMilliseconds =
        config().getInt64(RequestDeadlineKey, UnixSocketServer::RequestDeadlineMilliseconds);
    m_taskManager.start(new UnixSocketServer(m_socketQueue, options));
    if (profile->ScanServerTypeName() == "RSS") {
        // The callback holds its own reference, so the queue lives at least as long as the remote
        // task can call it.
        std::shared_ptr<SocketQueue> queue = m_socketQueue;
        m_taskManager.start(
            new RemoteServerTask([queue](std::shared_ptr<Socket> socket) { queue->DispatchSocket(std::move(socket)); }));
    }

    waitForTerminationRequest();

    // The queue stops while the listeners still run: it ends whatever they dispatch from now on at
    // once, so nothing new is served. Joining them last ensures that no task is left when
    // uninitialize() follows.
    m_socketQueue->Stop();
    m_taskManager.cancelAll();
    m_taskManager.joinAll();
}

int ScanServerApplication::StartOnDemandScan(const std::string& path)
{
    // A one-shot scan may be interrupted like any command.
    Veltra::UnblockTerminationSignals();

    // Checked once up front, so that a missing profile ends the run with a configuration error
    // instead of repeating the same error for each file.
    if (!ProfileManager::instance().profile(OnDemandProfile)) {
        std::cerr << "Scan profile \"" << OnDemandProfile << "\" not found: the one-shot scan needs "
                  << Veltra::SystemPath("/etc/veltra/" + OnDemandProfile + ".profile") << std::endl;
        return EXIT_CONFIG;
    }
    if (Poco::File(path).isDirectory()) {
        DirectoryFilterIterator walk(path,
                                     DirectoryFilterIterator::Filters(DirectoryFilterIterator::Files |
                                                                      DirectoryFilterIterator::NoSymLinks |
                                                                      DirectoryFilterIterator::Hidden),
                                     DirectoryFilterIterator::IteratorFlags(DirectoryFilterIterator::Subdirectories));
        while (walk.hasNext()) {
            const std::string entry = walk.next();
            // An empty name ends the walk, even if hasNext() announced another entry.
            if (entry.empty())
                break;
            std::cout << "Scanning " << entry << '\t' << ScanWithFakeSocket(entry) << std::endl;
        }
    } else {
        std::cout << "Scanning " << path << std::endl;
        std::cout << ScanWithFakeSocket(path) << std::endl;
    }
    return EXIT_OK;
}

std::string ScanServerApplication::ScanWithFakeSocket(const std::string& path)
{
    // The worker runs directly on the calling thread, without queue or pool, and its answer is
    // read back from this in-memory connection.
    auto socket = std::make_shared<FakeSocket>();
    Poco::AutoPtr<WorkerThread> worker(new WorkerThread(socket));
    // Takes the form of a client's request: for /tmp/a it is "SOD#scan:/tmp/a". The prefix must
    // name the same profile as OnDemandProfile, which StartOnDemandScan() checks.
    CommandLine command("SOD#scan:" + path, false);
    if (!command.profile())
        return "ERROR\nScan profile SOD not found\n";
    StatisticsElement element;
    worker->ScanFile(command, EngineManager::ScanFileLocalIO, element);
    std::string reply;
    socket->Read(reply);
    return reply;
}

int RunScanServer(int argc, char** argv)
{
    // The signals that ask the daemon to stop stay blocked in every thread, so that only
    // the main thread's wait receives them and no other thread ends the process.
    Veltra::BlockTerminationSignals();
    try {
        // Held by a counted pointer because the destructor is protected. New threads inherit the
        // signal mask of their creator, so the blocking above must stay ahead of this
        // construction.
        Poco::AutoPtr<ScanServerApplication> app = new ScanServerApplication;
        return app->run(argc, argv);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return Poco::Util::Application::EXIT_SOFTWARE;
    }
}

} // namespace VELTRA

/*
 * Runs the external updater program as a child process, to check for a program update or to
 * install one, and records the outcome in the CPUS settings group. PerformUpdate and
 * IsUpdateAvailable both hand their work to launch, which runs launchVLUpdater on the dispatcher's
 * thread; the first returns at once, the second waits for the answer. A run reads account and
 * proxy from the settings, starts the child, parses the last line of its output as JSON and stores
 * status and time. A stop, raised by Stop() or by the shared signal, ends a check but lets an
 * installation under way finish.
 */
#include "vlavclientd/VLUpdaterHandler.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SignatureUpdateDataBase.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/ProgramInfo.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <sstream>

using namespace VELTRA;

namespace {

const std::string& StatusKey = UpdateStatusSettingKeys.at(3);
const std::string& TimeStampKey = UpdateStatusSettingKeys.at(4);
// How often a waiting check looks whether the daemon stops meanwhile.
constexpr long StopLookMilliseconds = 500;

// Removes line feeds only; other white space, a carriage return included, stays. "ab\ncd\n"
// becomes "abcd", and a text of nothing but line feeds becomes empty.
std::string WithoutLineFeeds(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// The last line of the output (a final line end ends it; it is not kept).
std::string LastLine(const std::string& output)
{
    // "a\nb\n" gives "b", but "a\n\n" gives an empty line, and so does empty output. The JSON
    // parsing then treats it as no answer.
    std::istringstream in(output);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

bool FileExists(const std::string& path)
{
    // The empty path is sorted out before Poco::File sees it. A path that cannot be examined
    // counts as absent.
    try {
        return !path.empty() && Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

VLUpdaterHandler::Options::Options()
    : fullUpdates(Veltra::ProgramInfo::CurrentLayout() == Veltra::ProgramInfo::Layout::MacOS)
{
}

VLUpdaterHandler::VLUpdaterHandler() : VLUpdaterHandler(Options()) {}

// launch is bound to this object and launchVLUpdater, so a call to launch(flag) queues that method
// with the flag and gives back an ActiveResult.
VLUpdaterHandler::VLUpdaterHandler(const Options& options)
    : launch(this, &VLUpdaterHandler::launchVLUpdater),
      m_options(options),
      m_updater({options.timeLimit, options.terminateGrace, ChildProcess::DefaultOutputLimit, options.stopGrace}),
      m_logger(Poco::Logger::get("AVClient.ProgramUpdate.VLUpdaterHandler"))
{
}

VLUpdaterHandler::~VLUpdaterHandler()
{
    // The dispatcher's thread must end (after a run in progress) while this object's
    // members still exist.
    m_settings.reset();
    // This is not Stop(): it ends the dispatcher's thread, whereas Stop() raises the flag, cancels
    // what is queued and ends a running check.
    stop();
}

void VLUpdaterHandler::SetSettingsManager(std::shared_ptr<ISettingsManager> settings)
{
    // A null pointer is ignored, so settings once given stay until the destructor lets go of them.
    if (settings)
        m_settings = std::move(settings);
}

void VLUpdaterHandler::SetStopSignal(std::shared_ptr<VELTRA::AbortSignal> stop) { m_stop = std::move(stop); }

// Two sources count: the flag set by Stop(), and the shared signal, which may be unset.
bool VLUpdaterHandler::stopping() const { return m_stopping || (m_stop && m_stop->raised()); }

void VLUpdaterHandler::PerformUpdate()
{
    if (!m_options.fullUpdates) {
        m_logger.information("Not on macOS, so we are not responsible for updating.");
        return;
    }
    // The shared signal is not asked here, just as runUpdater turns away only checks when it is
    // raised. The result is dropped, so the outcome shows only in the log and the stored status.
    if (!m_stopping)
        launch(false);
}

bool VLUpdaterHandler::IsUpdateAvailable()
{
    m_logger.information("Checking for programm update...");
    if (stopping())
        return false;
    // Blocks the caller until the check has ended. A stop is noticed at the next wake-up: one
    // raised after 1200 ms is seen at 1500 ms, while a finished check ends the wait at once.
    Poco::ActiveResult<bool> result = launch(true);
    // A run dropped because the daemon stops never finishes: do not wait for it then.
    while (!result.tryWait(StopLookMilliseconds)) {
        // While m_checkRunning is set the child is already being ended and the result will come,
        // so the wait goes on; without it the run may never start.
        if (stopping() && !m_checkRunning)
            return false;
    }
    // failed() covers an exception that left launchVLUpdater, which catches only Poco's own.
    // data() is read only after that test.
    const bool available = !result.failed() && result.data();
    // The positive text has two spaces before "available", because the empty word keeps its place
    // in the format. The tests search for exactly that text.
    m_logger.information(Poco::format("Program update is %s available", std::string(available ? "" : "not")));
    return available;
}

void VLUpdaterHandler::Stop()
{
    // The flag must be raised before m_checkRunning is read. runUpdater does the reverse, setting
    // m_checkRunning and then testing the flag, so at least one side notices the other.
    m_stopping = true;
    cancel();
    // A check that is starting sees m_stopping, or is seen here and ended as it starts.
    if (m_checkRunning)
        m_updater.Close();
}

VLUpdaterHandler::UpdaterCall VLUpdaterHandler::retrieveUpdateConfig(bool checkOnly)
{
    // An early return leaves the call without its valid mark, which runUpdater reports as a
    // configuration error before any process is started.
    UpdaterCall call;
    SignatureUpdateDataBase settings(m_settings);
    const std::string user = WithoutLineFeeds(settings.userName());
    const std::string password = WithoutLineFeeds(settings.password());
    if (user.empty() || password.empty())
        return call;
    call.arguments = {"--component=REVUZU", "--credentials-encrypted"};
    if (checkOnly)
        call.arguments.push_back("--check-update-only");
    call.arguments.push_back("--language=" + WithoutLineFeeds(settings.languageOrDefault()));
    // Scrambled as stored; in the environment, which other users cannot read.
    call.credentials["username"] = user;
    call.credentials["password"] = password;
    if (settings.proxyActivated()) {
        // Host and port travel as plain arguments, whereas the proxy account goes with the other
        // credentials into the environment.
        call.arguments.push_back("--proxy-hostname=" + WithoutLineFeeds(settings.proxyAddress()));
        call.arguments.push_back("--proxy-port=" + std::to_string(settings.proxyPort()));
        call.credentials["proxy-username"] = WithoutLineFeeds(settings.proxyUserName());
        call.credentials["proxy-password"] = WithoutLineFeeds(settings.proxyPassword());
    }
    call.valid = true;
    return call;
}

bool VLUpdaterHandler::launchVLUpdater(const bool& checkOnly)
{
    const std::string path = Veltra::ProgramInfo::VlUpdaterPath().toString();
    // A missing program, like an invalid configuration or a failed start, leaves the stored status
    // untouched.
    if (!FileExists(path)) {
        m_logger.critical(Poco::format("The software updater executable could not be found: %s", path));
        return false;
    }
    try {
        return runUpdater(path, checkOnly);
    } catch (const Poco::Exception& e) {
        m_logger.error(
            Poco::format("Exception while launching vlupdater process from \"%s\", reason: %s", path, e.message()));
        return false;
    }
}

bool VLUpdaterHandler::runUpdater(const std::string& path, bool checkOnly)
{
    // The endings are tested in order: first the two exit codes that come with an answer, then a
    // run that never started, a stopped check, other exit codes, and last a run that was ended
    // from outside. An answer that arrives during a stop is therefore still recorded.
    const UpdaterCall call = retrieveUpdateConfig(checkOnly);
    if (!call.valid) {
        m_logger.error("Update server configuration invalid (missing username or password?)");
        return false;
    }
    // Clears the flag on each way out, exceptions included. For an installation the flag stays
    // false, so Stop() does not close the child.
    struct Running {
        std::atomic<bool>& flag;
        Running(std::atomic<bool>& f, bool check) : flag(f) { flag = check; }
        ~Running() { flag = false; }
    } running{m_checkRunning, checkOnly};
    if (stopping() && checkOnly)
        return false;
    // A check ends with the daemon's stop; an installation under way goes on.
    m_updater.SetStopSignal(checkOnly ? m_stop : nullptr);
    const ChildProcess::Result run = m_updater.Run(
        path, call.arguments, {{ChildCredentials::VariableName, ChildCredentials::Encode(call.credentials)}});
    const std::string line = LastLine(run.output);
    if (run.exitedWith(ExitFailed)) {
        m_logger.warning(Poco::format("vlupdater ran successfully, but returned an error, output: %s", line));
        updateSettingsDatabase(ParseVlUpdaterJson(line, false));
        return false;
    }
    if (run.exitedWith(0)) {
        const UpdaterResult result = ParseVlUpdaterJson(line, true);
        updateSettingsDatabase(result);
        // An installation's result goes the same way; a missing field counts as no update.
        return result.success && result.updateAvailable.value_or(false);
    }
    if (run.ending == ChildProcess::Ending::NotStarted) {
        // Refused as the daemon stopped meanwhile: nothing ran.
        if (checkOnly && stopping())
            return false;
        // Caught in launchVLUpdater, which logs it with the path and returns false.
        throw Poco::SystemException(run.error);
    }
    if (checkOnly && (run.ending == ChildProcess::Ending::Stopped || stopping())) {
        // Ended as a killed run is: no answer.
        m_logger.information(Poco::format("vlupdater ended as the daemon stops (%s)", run.describe()));
        recordNoAnswer();
        return false;
    }
    if (run.ending == ChildProcess::Ending::Exited) {
        m_logger.error(Poco::format("vlupdater returned unknown, non-zero exit code: %?i", run.exitCode));
        // Another updater's run reports for itself; any other status is a run without
        // an answer.
        if (run.exitCode != ExitAlreadyRunning)
            recordNoAnswer();
        return false;
    }
    m_logger.error(Poco::format("vlupdater did not end by itself: %s", run.describe()));
    recordNoAnswer();
    return false;
}

// Any line that cannot be used gives a default result without fields, even when the exit code was
// 0. The update of the settings then stores StatusNoAnswer.
VLUpdaterHandler::UpdaterResult VLUpdaterHandler::ParseVlUpdaterJson(const std::string& line, bool success)
{
    Poco::Logger& logger = Poco::Logger::get("AVClient.ProgramUpdate.VLUpdaterHandler.JSONParser");
    UpdaterResult result;
    if (line.empty())
        return {};
    Poco::Dynamic::Var value;
    try {
        Poco::JSON::Parser parser;
        value = parser.parse(line);
    } catch (const Poco::JSON::JSONException& e) {
        logger.error(Poco::format("Exception while parsing JSON from VLUpdater: \"%s\", message: %s",
                                  std::string(e.name()), e.message()));
        return {};
    } catch (const Poco::SyntaxException& e) {
        logger.error(Poco::format("Exception while parsing JSON from VLUpdater: \"%s\", message: %s",
                                  std::string(e.name()), e.message()));
        return {};
    }
    if (value.isEmpty())
        return {};
    // Well-formed JSON that is no object, such as [1], is turned away here, before the extraction.
    if (value.type() != typeid(Poco::JSON::Object::Ptr)) {
        logger.error(Poco::format("VLUpdater result was not valid json: %s", value.toString()));
        return {};
    }
    Poco::JSON::Object::Ptr object;
    try {
        object = value.extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::InvalidAccessException& e) {
        logger.critical(Poco::format("VLUpdater JSON threw InvalidAccessException: %s", e.message()));
        return {};
    }
    if (!object || object->size() == 0)
        return {};
    try {
        if (object->has("SoftwareUpdateAvailable"))
            result.updateAvailable = object->get("SoftwareUpdateAvailable").convert<bool>();
        // Read as unsigned and kept as signed: 5722 stays 5722, 4294967295 becomes -1. 4294967296
        // does not fit, and the whole result is dropped, including an updateAvailable already
        // read.
        if (object->has("UpdateServerError"))
            result.serverError =
                static_cast<std::int32_t>(object->get("UpdateServerError").convert<Poco::UInt32>());
    } catch (const Poco::RangeException& e) {
        logger.error(Poco::format("Value did not fit in range: >%s<, message: %s", std::string(e.name()), e.message()));
        return {};
    } catch (const Poco::InvalidAccessException& e) {
        logger.critical(Poco::format("!!! Caught >%s<, message: %s", std::string(e.name()), e.message()));
        return {};
    } catch (const Poco::NotImplementedException& e) {
        logger.critical(Poco::format("!!! Poco update broken? >%s<, message: %s", std::string(e.name()), e.message()));
        return {};
    }
    // Set last, so success means that the exit code was good and the line was read completely.
    result.success = success;
    return result;
}

void VLUpdaterHandler::writeTimeStamp(ISettings& status)
{
    try {
        // UTC makes %z print "Z", as in 2030-03-01T10:00:00Z.
        status.setString(TimeStampKey, Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%dT%H:%M:%S%z",
                                                                       Poco::DateTimeFormatter::UTC));
    } catch (const Poco::SystemException& e) {
        m_logger.error(Poco::format("Failed to fetch current date and time due to >%s<, message: %s",
                                    std::string(e.name()), e.message()));
    }
}

void VLUpdaterHandler::recordNoAnswer()
{
    // The time stamp is left alone, so it keeps telling when the server last answered. Without
    // settings or the group nothing is stored.
    if (auto status = m_settings ? m_settings->Setting(GroupId::CPUS) : nullptr)
        status->setInt32(StatusKey, StatusNoAnswer);
}

void VLUpdaterHandler::updateSettingsDatabase(const UpdaterResult& result)
{
    if (!m_settings) {
        m_logger.warning("Settingsmanager not set");
        return;
    }
    auto status = m_settings->Setting(GroupId::CPUS);
    if (!status) {
        m_logger.error("program update status is not available");
        return;
    }
    if (result.success) {
        // {"SoftwareUpdateAvailable":true} with exit code 0 stores StatusAvailable. A missing
        // field, or a server error beside a good exit code, leaves status and time as they were.
        if (result.updateAvailable && !result.serverError) {
            // The time first: a reader that sees the check's status sees its time too.
            writeTimeStamp(*status);
            status->setInt32(StatusKey, *result.updateAvailable ? StatusAvailable : StatusUpToDate);
        } else {
            m_logger.critical("vlupdater's response was successful, but held no decision");
        }
        return;
    }
    // An error code is an answer too, so it gets a time; 5722 is stored as the status itself.
    if (result.serverError) {
        writeTimeStamp(*status);
        status->setInt32(StatusKey, *result.serverError);
    } else if (!result.updateAvailable) {
        // Neither field came, so no answer was received, and the time is not renewed.
        m_logger.error("Could not connect to update server");
        status->setInt32(StatusKey, StatusNoAnswer);
    } else {
        m_logger.critical("Unknown state of vlupdater, received error, but JSON was not empty");
    }
}

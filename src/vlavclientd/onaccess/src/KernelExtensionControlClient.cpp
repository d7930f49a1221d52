/*
 * Connects a user-space process to a macOS kernel extension through a kernel control socket.
 * Connect turns the control's name into an id and opens the socket; after that, settings go out as
 * socket options through SetOption, while ReceiveMessage reads one message per call: a big-endian
 * command and, for a detection, a length and a text that ParseVirusInfo splits. The connection
 * state is m_descriptor, where zero means none, and m_connected. Reading holds m_receiveLock,
 * connecting and options hold m_lock, so settings can be sent while another thread waits for a
 * message; Disconnect takes both.
 */
#include "vlavclientd/onaccess/KernelExtensionControlClient.h"

#include "vlavcommon/UnixPipeCommands.h"
#include "vlutil/SystemPath.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <cerrno>
#include <cstring>

namespace VELTRA::RealTimeProtection::KernelExtension {

namespace {

// Copies the text out of strerror's buffer at once, since a later strerror call may overwrite it.
std::string ErrorText(int error) { return std::strerror(error); }

// Each byte is widened to unsigned before the shift; a plain int would reach its sign bit when the
// first byte is 0x80 or more. The bytes 00 00 01 2C give 256 + 44 = 300.
std::uint32_t DecodeBigEndian(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

} // namespace

const char* const ControlClient::ControlName = "xx.lunefold.driver.tsvane";
const char* const ControlClient::ExtensionPath = "/Library/Extensions/Tessvane4.kext";

// A null control selects the platform's own implementation, so callers that need no substitute can
// pass nothing. No socket is opened until Connect.
ControlClient::ControlClient(std::shared_ptr<IKernelControl> control)
    : m_control(control ? std::move(control) : PlatformKernelControl()),
      m_logger(Poco::Logger::get("OnAccess-MacOS.KernelExtension.ControlClient"))
{
}

ControlClient::~ControlClient()
{
    if (m_connected)
        Disconnect();
}

// Stores the descriptor only after all three steps have succeeded, so other threads don't see a
// half-open connection. A call while connected does nothing. Once the socket exists, every failure
// closes it before throwing, which leaves the object ready for another attempt.
void ControlClient::Connect()
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    if (m_connected)
        return;
    const int fd = m_control->Socket();
    if (fd < 0) {
        const std::string text = ErrorText(errno);
        m_logger.error(Poco::format("Socket creation failed: %s", text));
        throw ConnectFailedException(Poco::format("Socket creation failed: %s", text));
    }
    std::uint32_t id = 0;
    if (m_control->ControlId(fd, ControlName, id) != 0) {
        // The error text is taken before Close, because Close may change errno.
        const std::string text = ErrorText(errno);
        m_control->Close(fd);
        m_logger.error(Poco::format("Could not get ID for kernel control: %s", text));
        throw ConnectFailedException(Poco::format("Could not get ID for kernel extension control: %s", text));
    }
    if (m_control->Connect(fd, id, 0) != 0) {
        const std::string text = Poco::format("Connecting to the kernel extension failed: %s", ErrorText(errno));
        m_control->Close(fd);
        m_logger.error(text);
        throw ConnectFailedException(text);
    }
    m_descriptor = fd;
    m_connected = true;
}

void ControlClient::Disconnect()
{
    // A receive in progress in another thread is woken by the shutdown; the descriptor
    // is closed only after it has let go, so it is never reused under that reader.
    const int held = m_descriptor;
    // Done before any lock is taken: ReceiveMessage holds m_receiveLock for its whole wait, so
    // locking first would block here until that wait ended by itself.
    if (held != 0)
        m_control->Shutdown(held);
    // The receive lock comes first, then m_lock. Code that ever needs both must keep this order,
    // or two threads could wait for each other.
    Poco::FastMutex::ScopedLock receive(m_receiveLock);
    Poco::FastMutex::ScopedLock lock(m_lock);
    m_connected = false;
    // Swapping in zero makes a repeated Disconnect harmless: the second call finds no descriptor
    // and closes nothing.
    const int fd = m_descriptor.exchange(0);
    if (fd != 0) {
        const int result = m_control->Close(fd);
        m_logger.information("Socket disconnect result: " + std::to_string(result));
    }
}

// Waits for data and then reads one whole message. The lock is held throughout, so a command and
// the data after it go to the same reader. Throws ReceiveTimeoutException when nothing arrived in
// time and ReceiveFailedException when there is no connection or the wait itself failed.
int ControlClient::ReceiveMessage(VirusInfo& info, int timeoutSeconds)
{
    Poco::FastMutex::ScopedLock receive(m_receiveLock);
    const int fd = m_descriptor;
    if (!m_connected || fd == 0)
        throw ReceiveFailedException("Socket not connected");
    // A negative timeout is treated as zero.
    const int ready = m_control->WaitReadable(fd, timeoutSeconds < 0 ? 0 : timeoutSeconds);
    if (ready > 0)
        return ReadFromSocket(fd, info);
    if (ready == 0)
        throw ReceiveTimeoutException();
    const std::string text = ErrorText(errno);
    m_logger.error(Poco::format("Select failed: %s", text));
    throw ReceiveFailedException(Poco::format("Error from select: %s", text));
}

// Fills info only for a detection. A failed or unknown command arrives here as INVALID_COMMAND and
// ends in InvalidMessageException, which MessageHandler::run answers with a new connection.
int ControlClient::ReadFromSocket(int fd, VirusInfo& info)
{
    const std::uint32_t command = ReadCommand(fd);
    if (command == EXTENSION_EXITING)
        return ShuttingDown;
    if (command == VIRUS_INFO_RECORD) {
        ParseVirusInfo(ReadVirusInfo(fd), info);
        return Detection;
    }
    throw InvalidMessageException();
}

// Doesn't throw: an error, a closed connection, fewer than four bytes and an unknown command all
// become INVALID_COMMAND.
std::uint32_t ControlClient::ReadCommand(int fd)
{
    unsigned char bytes[4] = {};
    const ssize_t got = m_control->Receive(fd, bytes, sizeof bytes);
    if (got != 4) {
        m_logger.error(Poco::format("recv() failed: %s", got < 0 ? ErrorText(errno) : std::string("connection closed")));
        return INVALID_COMMAND;
    }
    const std::uint32_t command = DecodeBigEndian(bytes);
    return command == VIRUS_INFO_RECORD || command == EXTENSION_EXITING ? command : INVALID_COMMAND;
}

std::int32_t ControlClient::ReadVirusInfoLength(int fd)
{
    unsigned char bytes[4] = {};
    const ssize_t got = m_control->Receive(fd, bytes, sizeof bytes);
    if (got != 4) {
        const std::string text = Poco::format("Virus info data length read failed: %s",
                                              got < 0 ? ErrorText(errno) : std::string("connection closed"));
        m_logger.error(text);
        throw ReceiveFailedException(text);
    }
    const auto length = static_cast<std::int32_t>(DecodeBigEndian(bytes));
    // A length with its top bit set turns negative in the cast and is refused here, before
    // ReadVirusInfo converts it to an unsigned size, where it would become huge.
    if (length < 0)
        throw ReceiveFailedException(Poco::format("Virus info data length invalid: %d?", static_cast<int>(length)));
    return length;
}

std::string ControlClient::ReadVirusInfo(int fd)
{
    // The announced length is capped before the buffer is allocated, so the sender's number can't
    // demand more than MaxVirusInfoBytes. A length of zero skips the loop and returns an empty
    // text, which ParseVirusInfo refuses.
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(ReadVirusInfoLength(fd)), MaxVirusInfoBytes);
    std::string text;
    std::vector<char> buffer(wanted);
    while (text.size() < wanted) {
        // One receive may deliver only part of the text, so the loop asks for just the remainder.
        // With 300 wanted and 200 received, the next call asks for 100 and can't run into the
        // following message.
        const ssize_t got = m_control->Receive(fd, buffer.data(), wanted - text.size());
        if (got < 0) {
            // Saved first because errno is used twice below and the calls in between may change
            // it.
            const int error = errno;
            throw ReceiveFailedException(
                Poco::format("Could not receive virus info data - recv failed: %s (%d?)", ErrorText(error), error));
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return text;
}

// Splits at each whole separator and drops empty fields. With "####", the text "a########b" gives
// "a" and "b": the second separator starts where the first one ended, so nothing lies between
// them. An empty separator returns the text as a single field.
std::vector<std::string> ControlClient::StringTokenizer(const std::string& text, const std::string& separator)
{
    std::vector<std::string> fields;
    if (separator.empty()) {
        if (!text.empty())
            fields.push_back(text);
        return fields;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            if (start < text.size())
                fields.push_back(text.substr(start));
            return fields;
        }
        if (found > start)
            fields.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

void ControlClient::ParseVirusInfo(const std::string& text, VirusInfo& info)
{
    m_logger.information("Virus info: " + text);
    const auto fields = StringTokenizer(text, "####");
    // Exactly three fields are required. Because empty ones are dropped, a message without a path
    // or report has too few and is refused as well. The check comes before info is touched, so a
    // refused message leaves it unchanged.
    if (fields.size() != 3)
        throw ReceiveFailedException("Received ill formatted Virus info packet: " + text);
    int userId = -1;
    // A user id that is no number doesn't cost the detection: it is passed on with -1.
    if (!Poco::NumberParser::tryParse(fields[0], userId))
        userId = -1;
    info.UserId(userId);
    info.FilePath(fields[1]);
    info.ScanServerReport(fields[2]);
    m_logger.information("User id: " + std::to_string(userId) + " File path: " + fields[1] + " ScanServer report " +
                         fields[2]);
}

// Common path of all settings sent to the extension. On failure the same error text goes through
// two callbacks, one for the log line and one for the SendFailedException. The lock keeps
// Disconnect from closing the descriptor during the call.
void ControlClient::SetOption(int option, const void* value, std::uint32_t length, const Describe& logLine,
                              const Describe& failure)
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    const int fd = m_descriptor;
    // Without a connection errno is set by hand, so the failure branch below can report it like a
    // real socket error.
    const int result = fd == 0 ? (errno = ENOTCONN, -1) : m_control->SetOption(fd, option, value, length);
    if (result != 0) {
        const std::string text = ErrorText(errno);
        m_logger.error(logLine(text));
        throw SendFailedException(failure(text));
    }
}

void ControlClient::ClearExcludeDirs()
{
    SetOption(
        REMOVE_ALL_EXCLUDE_DIRS, nullptr, 0, [](const std::string& e) { return "Removing all exclude directories failed: " + e; },
        [](const std::string& e) { return "Error while removing all exclude directories: " + e; });
}

void ControlClient::AddExcludeDir(const std::string& path)
{
    // The length sent is the number of bytes without a terminating zero. The messages name the
    // path as the caller gave it.
    const std::string sent = path.size() > MaxExcludePathBytes ? path.substr(0, MaxExcludePathBytes) : path;
    SetOption(
        ADD_EXCLUDE_DIR, sent.data(), static_cast<std::uint32_t>(sent.size()),
        [&](const std::string& e) { return "Adding exclude directory " + path + " failed due to " + e; },
        [&](const std::string& e) { return "Error while adding exclude directory \"" + path + "\": " + e; });
}

// Replaces the list by clearing it and adding path by path. The lock is taken anew for each
// option, so the replacement isn't one atomic step: callers must not run two at once, and an
// exception midway leaves the remaining paths unsent.
void ControlClient::SetExcludeDirs(const std::set<std::string>& paths)
{
    ClearExcludeDirs();
    for (const auto& path : paths)
        AddExcludeDir(path);
}

void ControlClient::ExcludePid(int pid)
{
    // A fixed 32-bit value in the machine's own byte order, unlike the big-endian numbers that are
    // received.
    const std::int32_t value = pid;
    const std::string number = std::to_string(pid);
    SetOption(
        ADD_EXCLUDED_PID, &value, sizeof value,
        [&](const std::string& e) { return "Adding excluded PID (" + number + ") failed due to " + e; },
        [&](const std::string& e) { return "Error while adding excluded PID \"" + number + "\" failed: " + e; });
}

void ControlClient::ClearExcludePids()
{
    SetOption(
        REMOVE_ALL_EXCLUDED_PIDS, nullptr, 0, [](const std::string& e) { return "Clearing excluded PIDs failed: " + e; },
        [](const std::string& e) { return "Error while clearing excluded PIDs: " + e; });
}

void ControlClient::EnableOnAccessScanning()
{
    SetOption(
        ENABLE_SCANNING, nullptr, 0,
        [](const std::string& e) { return "Enabling Real Time Protection in the SubSystem kernel extension failed: " + e; },
        [](const std::string& e) {
            return "Error while enabling Real Time Protection in the SubSystem kernel extension: " + e;
        });
}

void ControlClient::DisableOnAccessScanning()
{
    SetOption(
        DISABLE_SCANNING, nullptr, 0,
        [](const std::string& e) { return "Disabling Scan-on-Access in the SubSystem kernel extension failed: " + e; },
        [](const std::string& e) {
            return "Error while disabling Real Time Protection in the SubSystem kernel extension: " + e;
        });
}

// Checks the extension before taking m_lock, since IsRtpRunning runs external commands and would
// hold up settings meanwhile. A blocked or unloadable extension is reported as a status, a failed
// or unintelligible read as SendFailedException.
ScanOnAccessStatus ControlClient::Status()
{
    if (!IsRtpRunning())
        return SOA_STATUS_NOT_PERMITTED;
    Poco::FastMutex::ScopedLock lock(m_lock);
    // Starts as neither 0 nor 1, so an answer that leaves the byte unwritten ends in the exception
    // below and isn't taken for "off".
    unsigned char state = 0xFF;
    std::uint32_t length = 1;
    const int fd = m_descriptor;
    const int result = fd == 0 ? (errno = ENOTCONN, -1) : m_control->GetOption(fd, ENABLE_STATE, &state, length);
    if (result != 0)
        throw SendFailedException("Error reading SubSystem kernel extension enable state: " + ErrorText(errno));
    if (length == 1 && state == 0)
        return SOA_STATUS_OFF;
    if (length == 1 && state == 1)
        return SOA_STATUS_ON;
    throw SendFailedException(
        Poco::format("Received invalid enable state value from the kernel extension: %d?", static_cast<int>(state)));
}

void ControlClient::ClearCache() {}

// More than a query: if kextstat doesn't list the extension, this tries to load it, and true then
// means that the load succeeded.
bool ControlClient::IsRtpRunning()
{
    if (!UnixPipeCommands::Execute({{"kextstat"}, {"grep", "tsvane"}}, true).empty())
        return true;
    const int result = UnixPipeCommands::ExitStatus({"kextload", Veltra::SystemPath(ExtensionPath)});
    if (result == 0)
        return true;
    // These two codes are treated as a block by system policy and logged as a warning; other
    // non-zero codes are logged as errors. Callers get false in both cases.
    if (result == 27 || result == 71) {
        m_logger.warning("MacOS kernel extension is blocked by system policy.");
        return false;
    }
    m_logger.error(Poco::format("Unexpected return code while loading MacOS Kernel Extension: %d", result));
    return false;
}

} // namespace VELTRA::RealTimeProtection::KernelExtension

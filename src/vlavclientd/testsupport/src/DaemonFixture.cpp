#include "vlavclientdtest/DaemonFixture.h"

#include "vlavcommon/FastBase64.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace DaemonTest {

// The settings stamp their changes from the system clock; time(2) reads a coarser clock
// that can still show the previous second when a stamp already shows the next.
long long Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void DaemonFixture::SetUp()
{
    WriteLoggingConfig(root);
    if (const std::string more = configuration(); !more.empty()) {
        std::ifstream in(root("/etc/veltra/avclient.properties"));
        std::stringstream text;
        text << in.rdbuf();
        root.writeFile("/etc/veltra/avclient.properties", text.str() + more);
    }
    // Other users must reach the socket below the private temporary root.
    for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    started = Now();
    ASSERT_TRUE(daemon.Start());
}

std::string DaemonFixture::decoded(const std::optional<std::string>& reply)
{
    if (!reply)
        return "no reply";
    const std::string text = VELTRA::FastBase64::Decode(*reply);
    if (VELTRA::FastBase64::Encode(text) != *reply)
        return "not in Base64 form: " + *reply;
    return WithoutOnAccessStatus(MaskStamps(text, started, Now()));
}

std::string DaemonFixture::Get(const std::string& word) { return decoded(Request(daemon.SocketPath(), word + "\n")); }

std::string DaemonFixture::GetAs(const std::string& word, uid_t uid)
{
    return decoded(RequestAs(daemon.SocketPath(), word + "\n", uid));
}

bool DaemonFixture::NoReply(const std::string& request) { return !Request(daemon.SocketPath(), request); }

std::string DaemonFixture::Log() const
{
    std::ifstream in(root(LogFile));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DaemonFixture::LogInOrder(const std::vector<std::string>& lines) const
{
    const std::string log = Log();
    std::size_t at = 0;
    for (const auto& line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos)
            return false;
        at += line.size();
    }
    return true;
}

} // namespace DaemonTest

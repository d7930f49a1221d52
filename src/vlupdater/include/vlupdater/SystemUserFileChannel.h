#pragma once
// A log file channel for a program that runs as root or as an ordinary user: the
// configuration names a system-wide file ("pathSystem") and a per-user one ("pathUser");
// the system file is used when it can be written, else the user's. Both may hold
// environment variables and "~" (expanded when opened). Registered for configuration
// files under the class name "SystemUserFileChannel". A line that cannot be written is
// dropped and counted like in every log file channel (GuardedFileChannel).
#include "vlavcommon/GuardedFileChannel.h"

#include <string>

namespace Veltra::Tools {

class SystemUserFileChannel : public Veltra::GuardedFileChannel {
public:
    static const std::string ClassName; // "SystemUserFileChannel"

    SystemUserFileChannel();

    // "pathSystem" and "pathUser" are kept; anything else goes to the file channel.
    void setProperty(const std::string& name, const std::string& value) override;
    std::string getProperty(const std::string& name) const override;
    void open() override;
    void close() override;

    // Takes `path` when its folder can be made and the file created and written.
    bool TryOpenLogFile(const std::string& path);

    // Registers the class with the logging factory.
    static void Register();

protected:
    ~SystemUserFileChannel() override;
    // Messages are dropped while no file could be opened.
    void Write(const Poco::Message& message) override;

private:
    std::string m_pathSystem;
    std::string m_pathUser;
    bool m_accepted = false;
    bool m_unusable = false;
    bool m_opened = false;
};

} // namespace Veltra::Tools

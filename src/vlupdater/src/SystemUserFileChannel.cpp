/*
 * A Poco file channel that picks its file when it is opened: the system-wide log path if it can be
 * written, otherwise the path for the user. Both are set as properties before the first message.
 * The outcome is remembered, so later calls to open() don't search again, and messages are dropped
 * when no path is usable.
 */
#include "vlupdater/SystemUserFileChannel.h"

#include "vlavcommon/LoggingInitializer.h"

#include <Poco/File.h>
#include <Poco/Instantiator.h>
#include <Poco/LoggingFactory.h>
#include <Poco/Path.h>

namespace Veltra::Tools {

const std::string SystemUserFileChannel::ClassName = "SystemUserFileChannel";

SystemUserFileChannel::SystemUserFileChannel() = default;

SystemUserFileChannel::~SystemUserFileChannel() = default;

void SystemUserFileChannel::Register()
{
    // The factory takes ownership of the instantiator. Registration has to come before the logging
    // configuration is read, as that refers to the channel by this name.
    Poco::LoggingFactory::defaultFactory().registerChannelClass(
        ClassName, new Poco::Instantiator<SystemUserFileChannel, Poco::Channel>);
}

void SystemUserFileChannel::setProperty(const std::string& name, const std::string& value)
{
    if (name == "pathSystem")
        m_pathSystem = value;
    else if (name == "pathUser")
        m_pathUser = value;
    else
        Poco::FileChannel::setProperty(name, value);
}

std::string SystemUserFileChannel::getProperty(const std::string& name) const
{
    if (name == "pathSystem")
        return m_pathSystem;
    if (name == "pathUser")
        return m_pathUser;
    return Poco::FileChannel::getProperty(name);
}

bool SystemUserFileChannel::TryOpenLogFile(const std::string& path)
{
    m_accepted = false;
    if (path.empty())
        return false;
    const std::string expanded = Poco::Path::expand(path);
    if (!Veltra::LoggingInitializer::CreateDirectories(expanded))
        return false;
    try {
        Poco::File file(expanded);
        // An existing file is left as it is, so earlier log lines are kept; a missing one is
        // created here to find out whether the place can be written.
        file.createFile();
        if (!file.canWrite())
            return false;
        Poco::FileChannel::setProperty(Poco::FileChannel::PROP_PATH, expanded);
        m_accepted = true;
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

void SystemUserFileChannel::open()
{
    // The file channel may call open() again from inside log(); once decided, nothing
    // more happens here.
    if (m_opened || m_unusable)
        return;
    // The user path is tried only when the system path fails. A path accepted earlier is kept, so
    // neither is probed again.
    if (!m_accepted && !TryOpenLogFile(m_pathSystem))
        TryOpenLogFile(m_pathUser);
    if (Poco::FileChannel::getProperty(Poco::FileChannel::PROP_PATH).empty()) {
        m_unusable = true;
        return;
    }
    Poco::FileChannel::open();
    m_opened = true;
}

void SystemUserFileChannel::close()
{
    Poco::FileChannel::close();
    // m_accepted stays set, so the next open() returns to the same file; m_unusable stays too, and
    // a channel that found no file remains silent.
    m_opened = false;
}

void SystemUserFileChannel::Write(const Poco::Message& message)
{
    open();
    if (m_unusable)
        return;
    Poco::FileChannel::log(message);
}

} // namespace Veltra::Tools

#include "vlavscantest/CommandRecorder.h"

#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include <gtest/gtest.h>

#include <Poco/Timespan.h>

#include <chrono>
#include <unistd.h>

namespace ScanTest {

namespace {

// Longest wait for a message that is known to be on its way; keeps a broken test from hanging.
constexpr auto Patience = std::chrono::seconds(10);
const Poco::Timespan ReadPatience(10, 0);
// How often the accepting thread looks at the stop flag.
constexpr int StopPollMs = 20;
// Sent by Messages() behind the messages it waits for; never recorded.
const std::string Marker = std::string("\x01recorder-marker", 16);

} // namespace

CommandRecorder::CommandRecorder(std::string path, std::string forwardTo)
    : m_path(std::move(path)), m_forwardTo(std::move(forwardTo)), m_listener(std::make_unique<VELTRA::ServerSocket>())
{
    EXPECT_EQ(m_listener->Bind(m_path, true), 0) << m_path;
    EXPECT_EQ(m_listener->Listen(128), 0);
    m_thread = std::thread([this] { serve(); });
}

CommandRecorder::~CommandRecorder()
{
    m_stop = true;
    m_thread.join();
    m_listener->Close();
    ::unlink(m_path.c_str());
}

void CommandRecorder::serve()
{
    while (!m_stop) {
        if (!m_listener->Select(StopPollMs))
            continue;
        auto connection = m_listener->Accept();
        if (!connection)
            continue;
        connection->SetTimeouts(ReadPatience);
        connection->SetReadDeadline(ReadPatience);
        std::string message;
        connection->Read(message);
        connection->Close();
        if (!m_forwardTo.empty() && !message.empty() && message != Marker) {
            VELTRA::Socket onward;
            if (onward.Connect(m_forwardTo) == 0)
                onward.Send(message);
            onward.Close();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (message == Marker)
            ++m_markers;
        else
            m_messages.push_back(message);
        m_arrived.notify_all();
    }
}

std::vector<std::string> CommandRecorder::Messages()
{
    unsigned expected = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        expected = m_markers + 1;
    }
    // Connections are accepted in the order they were made, so once the marker is read,
    // so is everything sent before it.
    VELTRA::Socket marker;
    EXPECT_EQ(marker.Connect(m_path), 0);
    marker.Send(Marker);
    marker.Close();
    std::unique_lock<std::mutex> lock(m_mutex);
    EXPECT_TRUE(m_arrived.wait_for(lock, Patience, [&] { return m_markers >= expected; }))
        << "the recorder did not catch up";
    return m_messages;
}

void CommandRecorder::Clear()
{
    Messages();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

} // namespace ScanTest

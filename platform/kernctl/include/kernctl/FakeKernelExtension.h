#pragma once
// A file-system kernel extension for tests, served on a Unix-domain socket for
// UnixKernelControl: it resolves its control name, takes one client's record stream at
// a time, records every socket option set, answers the enable-state option, and writes
// whatever records the test hands it to the connected client.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VELTRA {

class FakeKernelExtension {
public:
    struct Option {
        int option;
        std::string value;
        bool operator==(const Option& other) const { return option == other.option && value == other.value; }
    };

    static constexpr std::uint32_t DefaultControlId = 0x5ea1;
    static constexpr int EnableStateOption = 11;

    // Listens on `socketPath` (a stale file there is replaced).
    FakeKernelExtension(std::string socketPath, std::string controlName, std::uint32_t controlId = DefaultControlId);
    ~FakeKernelExtension();
    FakeKernelExtension(const FakeKernelExtension&) = delete;
    FakeKernelExtension& operator=(const FakeKernelExtension&) = delete;

    // Whether the control name resolves (true at start).
    void Registered(bool registered);
    // The byte answered for the enable-state option (1 at start).
    void EnableState(unsigned char value);
    // Every later setting or reading of `option` fails with `error`; 0 lets it pass again.
    void FailOption(int option, int error);

    // Waits (at most `milliseconds`) until a client's record stream is attached.
    bool WaitForClient(int milliseconds);
    bool ClientAttached();
    // Closes the attached client's stream, as an extension that unloads does.
    void DropClient();
    // Writes raw bytes to the attached client; false without one.
    bool SendToClient(const std::string& bytes);

    // The options set so far, in order.
    std::vector<Option> Options();
    void ClearOptions();
    // Waits (at most `milliseconds`) until at least `count` options were set.
    bool WaitForOptions(std::size_t count, int milliseconds);

    // Record helpers: a command (4 bytes, big-endian), and a detection record (command
    // 6, the text's length and the text).
    static std::string Command(std::uint32_t command);
    static std::string DetectionRecord(const std::string& text);

private:
    void Serve();
    void Handle(int connection);

    const std::string m_path;
    const std::string m_controlName;
    const std::uint32_t m_controlId;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_registered = true;
    unsigned char m_enableState = 1;
    std::map<int, int> m_failures;
    int m_client = -1;
    std::vector<Option> m_options;
    std::thread m_thread;
};

} // namespace VELTRA

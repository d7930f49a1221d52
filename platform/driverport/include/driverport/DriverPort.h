#pragma once
// The few kernel-extension service operations the scan server's announcement
// uses: find the service by class name, open a connection, call a method with no
// arguments or with one structure, close. Result codes: 0 success, anything else
// a failure; Unsupported has its own value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VELTRA {

class IDriverPort {
public:
    static constexpr int Success = 0;
    static constexpr int Unsupported = static_cast<int>(0xE00002C7);

    virtual ~IDriverPort() = default;
    // The first service of the class; 0 when there is none.
    virtual uint32_t FindService(const std::string& className) = 0;
    virtual int Open(uint32_t service, uint32_t& connection) = 0;
    virtual int CallScalarMethod(uint32_t connection, uint32_t selector) = 0;
    virtual int CallStructMethod(uint32_t connection, uint32_t selector, const void* input, size_t size) = 0;
    virtual void Close(uint32_t connection) = 0;
};

// This machine has no kernel extension: no service is ever found.
class NoDriverPort : public IDriverPort {
public:
    uint32_t FindService(const std::string&) override { return 0; }
    int Open(uint32_t, uint32_t&) override { return Unsupported; }
    int CallScalarMethod(uint32_t, uint32_t) override { return Unsupported; }
    int CallStructMethod(uint32_t, uint32_t, const void*, size_t) override { return Unsupported; }
    void Close(uint32_t) override {}
};

// The port of the running platform.
std::shared_ptr<IDriverPort> PlatformDriverPort();

} // namespace VELTRA

#pragma once
// The event of a message, as a value; one class per event type the layer handles.
// Each throws NoEventException when built from a null event.
#include "vlesclientd/EndpointSecurity/File.h"

#include "endpointsecurity/PlatformTypes.h"

#include <cstdint>

namespace VELTRA {
namespace EndpointSecurity {
namespace Events {

class Open {
public:
    explicit Open(const ESPort::OpenEvent* event);
    static const ESPort::OpenEvent* Member(const ESPort::EventData& data) { return &data.open; }

    EndpointSecurity::File File() const { return m_file; }
    bool Read() const { return (m_flags & 0x1) != 0; }
    bool Write() const { return (m_flags & 0x2) != 0; }
    uint32_t Flags() const { return m_flags; }

private:
    EndpointSecurity::File m_file;
    uint32_t m_flags;
};

class Close {
public:
    explicit Close(const ESPort::CloseEvent* event);
    static const ESPort::CloseEvent* Member(const ESPort::EventData& data) { return &data.close; }

    EndpointSecurity::File Target() const { return m_target; }
    bool Modified() const { return m_modified; }

private:
    EndpointSecurity::File m_target;
    bool m_modified;
};

class Write {
public:
    explicit Write(const ESPort::WriteEvent* event);
    static const ESPort::WriteEvent* Member(const ESPort::EventData& data) { return &data.write; }

    EndpointSecurity::File Target() const { return m_target; }

private:
    EndpointSecurity::File m_target;
};

} // namespace Events
} // namespace EndpointSecurity
} // namespace VELTRA

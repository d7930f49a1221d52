#pragma once
// What an encoded message would cost once decoded, told from its bytes alone, before it
// is decoded. A byte bound alone does not bound a decoded message: every element of a
// repeated field, every nested message and every unknown field becomes an object of its
// own, so 32 MiB of two-byte empty entries ("0a 00" repeated) decode into 16 Mi objects,
// about a hundred times the bytes. The walk reads tags and lengths only (by the message
// type's descriptor, into nested messages), allocates nothing per element, and stops at
// the first bound passed:
//   - elements: every repeated-field element (a packed run counts as one) and every
//     unknown field, in the whole tree; the parser keeps as unknown fields the fields of
//     a group it does not know, a field in a wire type not its own, and each enumeration
//     value the enumeration does not name (also within a packed run);
//   - entries: the elements of one named repeated field within one message;
//   - depth: how deep messages nest.
// Bytes that do not follow the wire format are not judged here: the parser refuses them.
#include <google/protobuf/descriptor.h>

#include <cstddef>
#include <map>
#include <string>

namespace VELTRA {

class WireBudget {
public:
    struct Limits {
        std::size_t elements = 262144;
        int depth = 32;
        // The most elements of one repeated field within one message, by the field's full
        // name ("package.Message.field"); a field not named is bounded by `elements` alone.
        std::map<std::string, std::size_t> entries;
    };

    explicit WireBudget(Limits limits) : m_limits(limits) {}

    // Walks `bytes` as an encoded `type`, adding to what earlier walks of this budget
    // counted (the parts of one answer share one budget). Empty when everything so far
    // stays within the limits; otherwise why not, in words for a log line.
    std::string Walk(const std::string& bytes, const google::protobuf::Descriptor& type);

    std::size_t elements() const { return m_elements; }
    const Limits& limits() const { return m_limits; }

private:
    const Limits m_limits;
    std::size_t m_elements = 0;
};

} // namespace VELTRA

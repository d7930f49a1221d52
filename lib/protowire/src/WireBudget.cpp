#include "protowire/WireBudget.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>
#include <unordered_map>

namespace VELTRA {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

class Walker {
public:
    Walker(const WireBudget::Limits& limits, std::size_t& elements) : m_limits(limits), m_elements(elements) {}

    // Empty while within the limits (also when the bytes stop following the wire format,
    // which ends the walk: the parser refuses them). `type` null: a group the parser keeps
    // as an unknown field, each field in it an object of its own; `group`: the field number
    // whose end-group tag ends this walk (0: the end of the bytes does).
    std::string message(CodedInputStream& in, const Descriptor* type, int depth, int group = 0)
    {
        if (depth > m_limits.depth)
            return "messages nested deeper than " + std::to_string(m_limits.depth) + " levels";
        std::unordered_map<int, std::size_t> entries;
        for (;;) {
            const std::uint32_t tag = in.ReadTag();
            if (tag == 0) {
                m_malformed = group != 0 || !in.ConsumedEntireMessage();
                return {};
            }
            const int number = WireFormatLite::GetTagFieldNumber(tag);
            const auto wire = WireFormatLite::GetTagWireType(tag);
            if (wire == WireFormatLite::WIRETYPE_END_GROUP) {
                m_malformed = group == 0 || number != group;
                return {};
            }
            const FieldDescriptor* field = type ? type->FindFieldByNumber(number) : nullptr;
            // A field in a wire type other than its own is decoded as an unknown field.
            if (field && !Fits(*field, wire))
                field = nullptr;
            // A singular field met again replaces (or, a message, merges into) the first:
            // no new object. Repeated elements and unknown fields are objects of their own.
            if (!field || field->is_repeated()) {
                if (++m_elements > m_limits.elements)
                    return "more than " + std::to_string(m_limits.elements) + " elements";
            }
            if (field && field->is_repeated()) {
                const auto bound = m_limits.entries.find(field->full_name());
                if (bound != m_limits.entries.end() && ++entries[number] > bound->second)
                    return "more than " + std::to_string(bound->second) + " entries of " + field->full_name();
            }
            std::string failure;
            if (field && field->type() == FieldDescriptor::TYPE_MESSAGE &&
                wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
                std::uint32_t length = 0;
                if (!in.ReadVarint32(&length) || length > static_cast<std::uint32_t>(in.BytesUntilLimit())) {
                    m_malformed = true;
                    return {};
                }
                const CodedInputStream::Limit limit = in.PushLimit(static_cast<int>(length));
                failure = message(in, field->message_type(), depth + 1);
                if (failure.empty() && !m_malformed)
                    in.PopLimit(limit);
            } else if (wire == WireFormatLite::WIRETYPE_START_GROUP) {
                failure = message(in, field ? field->message_type() : nullptr, depth + 1, number);
            } else if (field && field->type() == FieldDescriptor::TYPE_ENUM) {
                // A value the enumeration does not name is kept as an unknown field, one
                // for each value of a packed run.
                failure = enumValues(in, *field, wire);
            } else if (!WireFormatLite::SkipField(&in, tag)) {
                m_malformed = true;
            }
            if (!failure.empty() || m_malformed)
                return failure;
        }
    }

    bool malformed() const { return m_malformed; }

private:
    static bool Fits(const FieldDescriptor& field, WireFormatLite::WireType wire)
    {
        if (field.is_packable() && wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED)
            return true;
        return wire == WireFormatLite::WireTypeForFieldType(static_cast<WireFormatLite::FieldType>(field.type()));
    }

    std::string enumValues(CodedInputStream& in, const FieldDescriptor& field, WireFormatLite::WireType wire)
    {
        const auto one = [&]() -> std::string {
            std::uint64_t value = 0;
            if (!in.ReadVarint64(&value)) {
                m_malformed = true;
                return {};
            }
            if (!field.enum_type()->FindValueByNumber(static_cast<int>(value)) && ++m_elements > m_limits.elements)
                return "more than " + std::to_string(m_limits.elements) + " elements";
            return {};
        };
        if (wire != WireFormatLite::WIRETYPE_LENGTH_DELIMITED)
            return one();
        int length = 0;
        if (!in.ReadVarintSizeAsInt(&length) || length > in.BytesUntilLimit()) {
            m_malformed = true;
            return {};
        }
        const CodedInputStream::Limit limit = in.PushLimit(length);
        while (in.BytesUntilLimit() > 0) {
            std::string failure = one();
            if (!failure.empty() || m_malformed)
                return failure;
        }
        in.PopLimit(limit);
        return {};
    }

    const WireBudget::Limits& m_limits;
    std::size_t& m_elements;
    bool m_malformed = false;
};

} // namespace

std::string WireBudget::Walk(const std::string& bytes, const Descriptor& type)
{
    if (m_elements > m_limits.elements)
        return "more than " + std::to_string(m_limits.elements) + " elements";
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return "more than " + std::to_string(INT32_MAX) + " bytes";
    CodedInputStream in(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    // Depth is bounded by the walk itself, below the stream's own limit.
    in.SetRecursionLimit(m_limits.depth + 2);
    Walker walker(m_limits, m_elements);
    return walker.message(in, &type, 0);
}

} // namespace VELTRA

#pragma once
// Enumerations of the management-server messages are closed: a field takes only the
// numbers its enumeration declares. The generated setters assert that in debug
// builds, and a release build would put a number on the wire that the peer sets
// aside. Every number that comes from outside data (a settings value, a stored file,
// another program's answer) therefore goes through ParseEnum or SetEnumChecked
// before it reaches a setter.
//
// The functions take the enumeration's generated validity test (`ModuleType_IsValid`,
// `HqsTokenReq::ClientTypeEnum_IsValid`) so that they serve the full-runtime and the
// lite-runtime messages alike.
#include <google/protobuf/generated_enum_util.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace VELTRA::ProtoEnum {

using IsValidFunction = bool (*)(int);

// The number as a value of `Enum` when the enumeration declares it. A number outside
// the range of int is never a value (it is not narrowed into one first).
template <typename Enum>
std::optional<Enum> ParseEnum(std::int64_t number, IsValidFunction isValid)
{
    static_assert(google::protobuf::is_proto_enum<Enum>::value, "a generated protobuf enumeration");
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    const int value = static_cast<int>(number);
    if (!isValid(value)) {
        return std::nullopt;
    }
    return static_cast<Enum>(value);
}

// Calls the setter (`&Msg::set_type`, or `&Msg::add_installed_modules` for a repeated
// field) when `number` is a value; otherwise leaves the message as it is. Returns
// whether it set the field.
template <typename Message, typename Enum>
bool SetEnumChecked(Message& message, void (Message::*setter)(Enum), std::int64_t number,
                    IsValidFunction isValid)
{
    const std::optional<Enum> value = ParseEnum<Enum>(number, isValid);
    if (!value) {
        return false;
    }
    (message.*setter)(*value);
    return true;
}

// Appends `value` as an unknown varint field under `fieldNumber`: the form in which a
// parser keeps a number that the field's enumeration does not declare.
template <typename Message>
void AddUnknownVarint(Message& message, int fieldNumber, std::uint64_t value)
{
    auto* unknown = message.mutable_unknown_fields();
    if constexpr (std::is_same_v<decltype(unknown), std::string*>) {
        // Lite messages keep their unknown fields as the encoded bytes.
        const auto appendVarint = [unknown](std::uint64_t v) {
            while (v >= 0x80) {
                unknown->push_back(static_cast<char>((v & 0x7F) | 0x80));
                v >>= 7;
            }
            unknown->push_back(static_cast<char>(v));
        };
        appendVarint(static_cast<std::uint64_t>(fieldNumber) << 3); // wire type 0: varint
        appendVarint(value);
    } else {
        unknown->AddVarint(fieldNumber, value);
    }
}

// For the few fields that pass a stored number on unchecked: a declared value is set
// as usual; any other number leaves the field cleared and travels as the unknown
// field `fieldNumber`, so the encoding still carries the number (as an enumeration
// field carries it: truncated to 32 bits and sign-extended), without the setter's
// debug assertion.
template <typename Message, typename Enum>
void SetEnumKeepingNumber(Message& message, void (Message::*setter)(Enum), void (Message::*clearer)(),
                          int fieldNumber, std::int64_t number, IsValidFunction isValid)
{
    if (SetEnumChecked(message, setter, number, isValid)) {
        return;
    }
    (message.*clearer)();
    const auto asInt32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    AddUnknownVarint(message, fieldNumber, static_cast<std::uint64_t>(static_cast<std::int64_t>(asInt32)));
}

} // namespace VELTRA::ProtoEnum

/*
 * Checks the budget walk mostly on hand-made wire bytes, whose element count can be worked out on
 * paper. Cases are composed from the inside out: Times repeats an encoded piece, Nested wraps
 * content into a length-delimited field, and Limits sets the bounds. The table settles what counts
 * as an element and what does not; the tests after it look at the count a budget keeps between
 * walks and at the early stop on a huge input. An empty result means within the limits, and any
 * refusal must match word for word.
 */
#include "protowire/WireBudget.h"

#include "linux.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using VELTRA::WireBudget;

// A piece with a zero byte must be passed as a std::string with its length, as in
// std::string("\x0a\x00", 2); converted from a bare literal it would end before the zero.
std::string Times(const std::string& piece, std::size_t count)
{
    std::string bytes;
    bytes.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        bytes += piece;
    return bytes;
}

// Field `key` (its first byte, fields below 16) holding `content`, length-delimited.
std::string Nested(char key, const std::string& content)
{
    std::string bytes(1, key);
    std::size_t length = content.size();
    // Writes the length as a varint, low seven bits first, with the top bit set on all but the
    // last byte. 1000 becomes e8 07: 1000 & 7f is 68, or 80 gives e8, and 1000 >> 7 is 7. A length
    // of 0 skips the loop and is the single byte 00.
    while (length >= 0x80) {
        bytes.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    bytes.push_back(static_cast<char>(length));
    return bytes + content;
}

// The walk looks bounds up by the field's full name, so the key is taken from the descriptor.
const std::string Servers = pb::ConfRespMsg::descriptor()->full_name() + ".servers";

WireBudget::Limits Limits(std::size_t elements, std::size_t servers = 1000, int depth = 32)
{
    WireBudget::Limits limits;
    limits.elements = elements;
    limits.depth = depth;
    limits.entries = {{Servers, servers}};
    return limits;
}

TEST(WireBudget, CountsWhatDecodingWouldMakeObjectsOf)
{
    // Three repeated entries count here: one server, one module and one module list entry. The
    // singular messages around them add nothing, so the total stays well under 10.
    pb::ConfRespMsg real;
    real.add_servers()->set_name("hqs.example");
    real.add_modules()->set_type(pb::av);
    real.mutable_config_volatile()->set_sync_interval_seconds(60);
    real.mutable_config_volatile()->mutable_module_versions()->add_module_list()->set_name("VELTRA-Zizadedud");
    struct Case {
        const char* name;
        std::string bytes;
        WireBudget::Limits limits;
        std::string refusal; // empty: within the limits
        // Last in the struct so that most cases can leave it out.
        const google::protobuf::Descriptor* type = pb::ConfRespMsg::descriptor();
    };
    // A tag is the field number times 8 plus the wire type, so 0a is field 1, length-delimited.
    // Refusals come one past the bound: in the unknown group the group itself is 1 and its fields
    // are 10, making 11 against 10. Likewise one server entry plus ten unnamed enumeration values
    // makes 11, while with named values only the entry counts.
    const Case cases[] = {
        {"an answer as a server sends it", real.SerializeAsString(), Limits(10), ""},
        {"as many servers as allowed", Times(std::string("\x0a\x00", 2), 16), Limits(100, 16), ""},
        {"one server more", Times(std::string("\x0a\x00", 2), 17), Limits(100, 16),
         "more than 16 entries of " + Servers},
        {"unknown fields count", Times("\xf8\x06\x01", 10), Limits(10), ""},
        {"one unknown field more", Times("\xf8\x06\x01", 11), Limits(10), "more than 10 elements"},
        {"nested entries count", Nested('\x2a', Nested('\x2a', Times(std::string("\x12\x00", 2), 11))), Limits(10),
         "more than 10 elements"},
        // MachineInfoMsg.client.installed_modules, packed.
        {"a packed run is one element", Nested('\x2a', Nested('\x1a', Times("\x01", 1000))), Limits(10), "",
         pb::MachineInfoMsg::descriptor()},
        {"a singular message met again merges into the first",
         Times(std::string("\x22\x02\x1a\x00", 4), 1000), Limits(10), ""},
        {"nested deeper than allowed", Nested('\x22', Nested('\x0a', std::string())), Limits(10, 10, 1),
         "messages nested deeper than 1 levels"},
        {"bytes the parser refuses are its business", std::string("\x0a\x05\x08", 3), Limits(10), ""},
        // The parser keeps each of these as an unknown field, an object of its own.
        {"the fields of an unknown group count", "\xfb\x06" + Times(std::string("\x08\x00", 2), 10) + "\xfc\x06",
         Limits(10), "more than 10 elements"},
        {"groups nested in groups count", Times("\x0b", 11) + Times("\x0c", 11), Limits(10),
         "more than 10 elements"},
        {"a field in a wire type not its own is unknown", Times("\x20\x01", 11), Limits(10),
         "more than 10 elements"},
        {"enumeration values it names are no objects", Nested('\x0a', Times("\x08\x01", 10)), Limits(10), ""},
        {"an enumeration value it does not name is unknown", Nested('\x0a', Times("\x08\x63", 10)), Limits(10),
         "more than 10 elements"},
        {"so is each such value of a packed run", Nested('\x2a', Nested('\x1a', Times("\x63", 11))), Limits(10),
         "more than 10 elements", pb::MachineInfoMsg::descriptor()},
        {"an empty packed run", Nested('\x2a', Nested('\x1a', std::string())), Limits(10), "",
         pb::MachineInfoMsg::descriptor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A budget keeps its count from walk to walk, so each case needs a new one.
        WireBudget budget(c.limits);
        EXPECT_EQ(budget.Walk(c.bytes, *c.type), c.refusal);
    }
}

TEST(WireBudget, ThePartsOfOneAnswerShareItsBudget)
{
    WireBudget budget(Limits(10));
    const std::string six = Times(std::string("\x0a\x00", 2), 6);
    EXPECT_EQ(budget.Walk(six, *pb::ConfRespMsg::descriptor()), "");
    EXPECT_EQ(budget.elements(), 6u);
    // The count goes on from 6, so the fifth entry of this second walk is the eleventh element and
    // is refused, though either part alone would fit.
    EXPECT_EQ(budget.Walk(six, *pb::ConfRespMsg::descriptor()), "more than 10 elements");
}

TEST(WireBudget, SixteenMebiEmptyEntriesStopAtTheBound)
{
    // The answer of a hostile server: 32 MiB of empty servers. The walk ends at the bound.
    const std::string answer = Times(std::string("\x0a\x00", 2), 16u * 1024 * 1024);
    // The entry bound of 256 lies far below the element bound, so it is the one that ends the
    // walk.
    WireBudget budget(Limits(262144, 256));
    EXPECT_EQ(budget.Walk(answer, *pb::ConfRespMsg::descriptor()), "more than 256 entries of " + Servers);
    // An element is counted before its field's bound is checked: 256 accepted entries plus the
    // refused one. This shows the walk stopped there and did not read on through the 16 Mi
    // entries.
    EXPECT_EQ(budget.elements(), 257u);
}

} // namespace

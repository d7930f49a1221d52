/*
 * Checks the serial number, platform UUID, client id and computer id that UniqueMachineIdentifier
 * gives, through the class and through the vlutil_ functions. Each value is taken from the DMI
 * files below a TempRoot, or from a faked system_profiler where its file is blank. The client id
 * joins serial and UUID and is empty when either is missing; the computer id is the MagicNumber of
 * the serial. A test that relies on the fake profiler therefore has to blank the DMI files first.
 */
#include "vlavcommon/UniqueMachineIdentifier.h"

#include "FakeCommands.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using VeltraTesting::TempRoot;
using VeltraTests::FakeCommands;

// The blanks inside the serial have to go: "C02 XK1 23" becomes "C02XK123". The UDID line
// resembles the UUID line and must not be taken for it.
constexpr const char* ProfilerOutput = "Hardware:\n"
                                       "\n"
                                       "    Hardware Overview:\n"
                                       "\n"
                                       "      Model Name: MacBook Pro\n"
                                       "      Serial Number (system): C02 XK1 23\n"
                                       "      Hardware UUID: 5C1A0C9E-1D4B-4F1A-9A1E-0D2B3C4D5E6F\n"
                                       "      Provisioning UDID: 5C1A0C9E\n";

// The texts of the vlutil_ functions belong to the caller and are released with delete[]; the
// default deleter of a unique_ptr to char would use plain delete, which is undefined for an array.
struct ArrayDelete {
    void operator()(char* p) const { delete[] p; }
};
using CText = std::unique_ptr<char, ArrayDelete>;

namespace {
// Blank kernel attributes below the test root, so the machine's own (where it
// has readable ones) never take part and the profiler is asked.
void blankDmi(const TempRoot& root)
{
    // A blank and a line end, not an empty file: the value counts as missing only once it has been
    // trimmed.
    root.writeFile("/sys/class/dmi/id/product_serial", " \n");
    root.writeFile("/sys/class/dmi/id/product_uuid", " \n");
}
} // namespace

TEST(UniqueMachineIdentifier, ValuesFromTheSystemProfilerOnPath)
{
    TempRoot root;
    blankDmi(root);
    FakeCommands fakes;
    fakes.add("system_profiler", ProfilerOutput);
    EXPECT_EQ(UniqueMachineIdentifier::MachineSerialNumber(), "C02XK123");
    EXPECT_EQ(UniqueMachineIdentifier::MachinePlatformUUID(), "5C1A0C9E-1D4B-4F1A-9A1E-0D2B3C4D5E6F");
    EXPECT_EQ(UniqueMachineIdentifier::ClientID(), "C02XK123-5C1A0C9E-1D4B-4F1A-9A1E-0D2B3C4D5E6F");
    // MagicNumber takes its text by a reference it may write to, so it needs a named string and
    // not a literal.
    std::string serial = "C02XK123";
    EXPECT_EQ(static_cast<std::uint32_t>(UniqueMachineIdentifier::ComputerID()),
              UniqueMachineIdentifier::MagicNumber(serial));
    // One profiler run per value; the client id needs two.
    std::string fiveRuns;
    // Serial 1, UUID 1, client id 2 and computer id 1 make five runs, which also shows that no
    // value is kept from one call to the next.
    for (int i = 0; i < 5; ++i)
        fiveRuns += "SPHardwareDataType\n";
    // Compared before the vlutil_ functions are called, as those may add runs of their own.
    EXPECT_EQ(fakes.calls("system_profiler"), fiveRuns);

    CText client(vlutil_update_client_id());
    EXPECT_STREQ(client.get(), "C02XK123-5C1A0C9E-1D4B-4F1A-9A1E-0D2B3C4D5E6F");
    CText uuid(vlutil_update_machine_platform_uuid());
    EXPECT_STREQ(uuid.get(), "5C1A0C9E-1D4B-4F1A-9A1E-0D2B3C4D5E6F");
    CText number(vlutil_update_machine_serial_number());
    EXPECT_STREQ(number.get(), "C02XK123");
    EXPECT_EQ(vlutil_update_computer_id(), UniqueMachineIdentifier::ComputerID());
}

TEST(UniqueMachineIdentifier, MissingValuesGiveEmptyTextsAndThePlaceholderId)
{
    TempRoot root;
    blankDmi(root);
    FakeCommands fakes;
    std::string empty;
    const std::uint32_t placeholderId = UniqueMachineIdentifier::MagicNumber(empty);
    EXPECT_FALSE(empty.empty()); // replaced by the placeholder text
    // The placeholder text passed in directly gives the same number, so an empty text is treated
    // just as if the placeholder had been given.
    std::string placeholder = empty;
    EXPECT_EQ(UniqueMachineIdentifier::MagicNumber(placeholder), placeholderId);

    struct Case {
        const char* name;
        const char* output;
        int status;
        // The first case has complete output but status 1, so nothing of it may be used. The
        // second finds a serial but no UUID, and the client id must still be empty, not "ABC-".
        const char* serial;
    } cases[] = {
        {"profiler fails", ProfilerOutput, 1, ""},
        {"no uuid line", "      Serial Number (system): ABC\n", 0, "ABC"},
        {"nothing", "", 0, ""},
    };
    for (const Case& c : cases) {
        fakes.add("system_profiler", c.output, c.status);
        EXPECT_EQ(UniqueMachineIdentifier::MachineSerialNumber(), c.serial) << c.name;
        EXPECT_EQ(UniqueMachineIdentifier::MachinePlatformUUID(), "") << c.name;
        EXPECT_EQ(UniqueMachineIdentifier::ClientID(), "") << c.name;
        CText client(vlutil_update_client_id());
        // Even without a value the function returns a text that can be read and has to be
        // released, not a null pointer.
        EXPECT_EQ(client.get()[0], '\0') << c.name;
    }
    fakes.add("system_profiler", "", 1);
    // The computer id has no value for failure: without a serial it is the placeholder's number,
    // so it does not tell such machines apart.
    EXPECT_EQ(static_cast<std::uint32_t>(UniqueMachineIdentifier::ComputerID()), placeholderId);
}

TEST(UniqueMachineIdentifier, StableValuesFromTheDmiFolder)
{
    TempRoot root;
    FakeCommands fakes;
    fakes.add("system_profiler", ProfilerOutput);
    root.writeFile("/sys/class/dmi/id/product_serial", "VMware-42 1a\n");
    root.writeFile("/sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4d3732\n");
    const int id = UniqueMachineIdentifier::ComputerID();
    for (int i = 0; i < 3; ++i) {
        // Blanks inside the DMI serial go too, so "VMware-42 1a" becomes "VMware-421a". Its own
        // dash stays, hence the first dash of a client id need not be where the UUID begins.
        EXPECT_EQ(UniqueMachineIdentifier::ClientID(), "VMware-421a-4c4c4544-0042-3510-8052-b4c04f4d3732");
        EXPECT_EQ(UniqueMachineIdentifier::ComputerID(), id);
    }
    EXPECT_EQ(fakes.calls("system_profiler"), ""); // the kernel's values suffice

    // An empty attribute falls back to the profiler for that value only.
    root.writeFile("/sys/class/dmi/id/product_serial", " \n");
    EXPECT_EQ(UniqueMachineIdentifier::ClientID(), "C02XK123-4c4c4544-0042-3510-8052-b4c04f4d3732");
}

TEST(UniqueMachineIdentifier, MagicNumberMixesEveryByteThatReachesTheLowWordBytes)
{
    // Twelve characters fill three words of four bytes, so no partial word at the end blurs the
    // pattern checked below.
    const std::string base = "C02XK123ABCD"; // length 12, a multiple of 4
    std::string text = base;
    const std::uint32_t id = UniqueMachineIdentifier::MagicNumber(text);
    // Only an empty text is replaced; this one must come back unchanged.
    EXPECT_EQ(text, base);
    for (std::size_t i = 0; i < base.size(); ++i) {
        std::string changed = base;
        // A byte that is already 'Z' becomes 'Y', so the text differs from the base at each
        // position, whatever the base holds.
        changed[i] = changed[i] == 'Z' ? 'Y' : 'Z';
        // Positions 3, 7, 11 only reach the top byte of each word, which is dropped.
        if (i % 4 == 3)
            EXPECT_EQ(UniqueMachineIdentifier::MagicNumber(changed), id) << i;
        else
            EXPECT_NE(UniqueMachineIdentifier::MagicNumber(changed), id) << i;
    }
    std::string other = "C02XK124";
    EXPECT_NE(UniqueMachineIdentifier::MagicNumber(other), id);
}

TEST(UniqueMachineIdentifier, ProductName)
{
    EXPECT_EQ(UniqueMachineIdentifier::B2CProductName(), "REVUZU");
    CText name(vlutil_update_b2c_product_name());
    // Seven bytes are compared, so the terminating zero is checked along with the six letters.
    EXPECT_EQ(std::memcmp(name.get(), "REVUZU\0", 7), 0);
}

} // namespace

/*
 * Checks hand-written protobuf encodings against messages built in code, and uses reflection to
 * check that those messages leave no field unset. CheckCase takes one case through building, the
 * field check, serialising, byte comparison and parsing back, and ExpectGoldens does this for a
 * list. The schema test builds the cases again, gathers the type names they visit and compares
 * them with the names found by walking the descriptors of the files those messages come from.
 * Failures are EXPECTs, so a run goes on after a mismatch and reports the later ones too.
 */
#include "GoldenCheck.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <set>

namespace ManagementProtoTest {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// Climbs from the type through its enclosing types, so the root itself counts as within.
// ConfRespMsg::ServerMsg is within ConfRespMsg, while a top-level type such as ConfHashesMsg runs
// out of parents and gives false.
bool IsWithin(const Descriptor* type, const Descriptor* root)
{
    for (; type != nullptr; type = type->containing_type()) {
        if (type == root) {
            return true;
        }
    }
    return false;
}

// Every field of `message` is present (repeated ones hold an element); sub-messages of
// the root's own nested types are checked the same way. Other message types only need
// to be present: their own cases fill them.
void ExpectEveryFieldSet(const Message& message, const Descriptor* root, std::set<std::string>* visited)
{
    const Descriptor* type = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    // Recorded before the field loop, so a type without fields counts as visited too.
    visited->insert(type->full_name());
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        // Repeated fields have no presence: reflection's HasField accepts singular fields only, so
        // the element count is tested instead.
        if (field->is_repeated()) {
            EXPECT_GT(reflection->FieldSize(message, field), 0) << field->full_name() << " has no element";
        } else {
            EXPECT_TRUE(reflection->HasField(message, field)) << field->full_name() << " is not set";
        }
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || !IsWithin(field->message_type(), root)) {
            continue;
        }
        if (field->is_repeated()) {
            for (int e = 0; e < reflection->FieldSize(message, field); ++e) {
                ExpectEveryFieldSet(reflection->GetRepeatedMessage(message, field, e), root, visited);
            }
        } else if (reflection->HasField(message, field)) {
            // Entered only when set. An unset sub-message is already reported above, and
            // GetMessage would return its default instance, adding a failure for each field inside
            // and never ending for a type that contains itself.
            ExpectEveryFieldSet(reflection->GetMessage(message, field), root, visited);
        }
    }
}

// The parser keeps a field whose number is not in the schema instead of failing, so a successful
// parse alone would not reveal a wrong key. This descends into sub-messages of any type, not just
// the root's nested ones.
void ExpectNoUnknownFields(const Message& message)
{
    const auto* reflection = message.GetReflection();
    EXPECT_TRUE(reflection->GetUnknownFields(message).empty())
        << message.GetTypeName() << " parsed with unknown fields";
    std::vector<const FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor* field : fields) {
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
            continue;
        }
        if (field->is_repeated()) {
            for (int e = 0; e < reflection->FieldSize(message, field); ++e) {
                ExpectNoUnknownFields(reflection->GetRepeatedMessage(message, field, e));
            }
        } else {
            ExpectNoUnknownFields(reflection->GetMessage(message, field));
        }
    }
}

std::set<std::string> CheckCase(const GoldenCase& golden)
{
    const std::unique_ptr<Message> filled = golden.build();
    SCOPED_TRACE(filled->GetTypeName());
    std::set<std::string> visited;
    ExpectEveryFieldSet(*filled, filled->GetDescriptor(), &visited);

    const std::string expected = Hex(golden.hex);
    std::string wire;
    EXPECT_TRUE(filled->SerializeToString(&wire));
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(ToHex(wire), ToHex(expected));

    const std::unique_ptr<Message> parsed(filled->New());
    // Parses the golden bytes, not the serialiser's output, so the reading side is checked
    // independently of the writing side.
    EXPECT_TRUE(parsed->ParseFromString(expected));
    ExpectNoUnknownFields(*parsed);
    // Equals respects presence: a field explicitly set to zero differs from one left unset.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*parsed, *filled))
        << "parsed back:\n" << parsed->DebugString() << "filled:\n" << filled->DebugString();
    return visited;
}

void CollectTypes(const Descriptor* type, std::set<std::string>* names)
{
    names->insert(type->full_name());
    for (int i = 0; i < type->nested_type_count(); ++i) {
        CollectTypes(type->nested_type(i), names);
    }
}

} // namespace

void ExpectGoldens(const std::vector<GoldenCase>& cases)
{
    for (const GoldenCase& golden : cases) {
        CheckCase(golden);
    }
}

// Guards the goldens themselves: no message type of the schema is left without one.
TEST(GoldenBytes, EveryMessageTypeOfTheSchemaIsFilledByACase)
{
    // A new family function has to be added here by hand, or its types do not count as covered.
    const std::vector<std::vector<GoldenCase>> families = {
        VersionGoldens(),     MachineInfoGoldens(),  ConfRequestGoldens(), CommonConfGoldens(),
        ConfAnswerGoldens(),  ScanProfileGoldens(),  LogGoldens(),         JobStatusRequestGoldens(),
        SigUpdateGoldens(),   ReportRecordGoldens(), AvModuleGoldens(),    JobDefinitionGoldens(),
        JobProgressGoldens(), ReportUploadGoldens(), AmavisGoldens(),      WebFilterGoldens(),
        LightAgentGoldens(),  RemoteScanServerGoldens(),
    };
    std::set<std::string> covered;
    std::set<const google::protobuf::FileDescriptor*> files;
    for (const auto& family : families) {
        for (const GoldenCase& golden : family) {
            const std::unique_ptr<Message> filled = golden.build();
            files.insert(filled->GetDescriptor()->file());
            std::set<std::string> visited;
            ExpectEveryFieldSet(*filled, filled->GetDescriptor(), &visited);
            covered.insert(visited.begin(), visited.end());
        }
    }
    // Files are discovered only through the messages built above, so a schema file with no case
    // would escape the walk below. The fixed count exposes that, and has to change when a schema
    // file is added or removed.
    EXPECT_EQ(files.size(), 10u);
    std::set<std::string> all;
    for (const auto* file : files) {
        for (int i = 0; i < file->message_type_count(); ++i) {
            CollectTypes(file->message_type(i), &all);
        }
    }
    for (const std::string& name : all) {
        EXPECT_TRUE(covered.count(name)) << name << " has no golden case";
    }
}

} // namespace ManagementProtoTest

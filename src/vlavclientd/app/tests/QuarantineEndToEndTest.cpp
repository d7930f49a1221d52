// The quarantine of the real vlavclientd beside the real vlavserver under a temporary
// root: the report of a file action keeps what was found.
#include "DaemonWithScanServer.h"

#include <filesystem>
#include <fstream>

namespace QuarantineEndToEndTests {

using namespace Words;
namespace fs = std::filesystem;

constexpr auto EntryDeadline = std::chrono::seconds(60);

class QuarantineEndToEnd : public DaemonWithScanServer {
protected:
    // Waits until the query shows rows and returns them.
    std::string awaitRows(const std::string& sql) const
    {
        std::string shown;
        Eventually([&] { return !(shown = rows(sql)).empty() && shown.rfind("error:", 0) != 0; }, EntryDeadline);
        return shown;
    }
    // A file action job as the GUI's history page sends it, as root.
    void Act(const std::string& id, const std::string& type, const std::string& file,
             const std::string& quarantinePath = std::string()) const
    {
        Keys job{{"JobID", id}, {"JobType", type}, {"JobFolders", file}, {"ProfileID", id}};
        if (quarantinePath.empty())
            job["VirusName"] = "EICAR-Test-File";
        else
            job["QuarantinePath"] = quarantinePath;
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "JOBTASK\n" + Job(job, {{"Engines", "0"}})));
    }
};

// The row of an action's outcome stands in the history beside the detection's: it names
// what was found, as the management server's report of the action does.
TEST_F(QuarantineEndToEnd, AFileActionsReportKeepsTheVirusName)
{
    const struct {
        const char* name;
        const char* type;
        const char* state;
    } cases[] = {
        {"move to quarantine", "5", "6"},
        {"delete", "6", "5"},
        {"disinfect", "4", "3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "action-" + std::to_string(++n);
        const std::string file = write("found/" + id + ".com", VeltraTesting::EicarString());
        Act(id, c.type, file);
        EXPECT_EQ(awaitRows("SELECT State, VirusName FROM ScanReport WHERE ProfileID = '" + id + "'"),
                  std::string(c.state) + ", EICAR-Test-File\n");
    }
}

} // namespace QuarantineEndToEndTests

#pragma once
// The command words of the client daemon's command socket. A request is one
// message: the word (line feed included) immediately followed by the payload,
// if any. The position of a word in VLAVCLIENTCOMMANDKEYS is its command number,
// on which the daemon dispatches; words and positions are fixed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VELTRA {

enum VLAVCLIENTCOMMAND_ENUM : int {
    CMD_GETCONFIG = 0,
    CMD_GETSOACONFIG = 1,
    CMD_GETSODCONFIG = 2,
    CMD_GETREPORT = 3,
    CMD_GETTASK = 4,
    CMD_GETSIGUPDATESETTING = 5,
    CMD_GETPGMUPDATESETTING = 6,
    CMD_GETHQSCONFIG = 7,
    CMD_GETHQSSOACONFIG = 8,
    CMD_GETHQSTASK = 9,
    CMD_CONFIG = 10,
    CMD_HQSCONFIG = 11,
    CMD_HQSSOACONFIG = 12,
    CMD_REPORT = 13,
    CMD_FULLREPORT = 14,
    CMD_HQSSIGUPDATESETTING = 15,
    CMD_HQSSIGUPDATESTATUS = 16,
    CMD_SIGUPDATESETTING = 17,
    CMD_PGMUPDATESETTING = 18,
    CMD_SOACONFIG = 19,
    CMD_SODCONFIG = 20,
    CMD_GETSTATUS = 21,
    CMD_SIGUPDATE = 22,
    CMD_SIGUPDATEHQS = 23,
    CMD_JOBTASK = 24,
    CMD_JOBSTART = 25,
    CMD_JOBDONE = 26,
    CMD_JOBSTATUS = 27,
    CMD_TOTALFILECOUNT = 28,
    CMD_SCANFILECOUNT = 29,
    CMD_SYSTEMINFO = 30,
    CMD_DELETEREPORT = 31,
    CMD_CHANGEHQS = 32,
    CMD_LOGLEVEL = 33,
    CMD_GETSIGUPDATESTATUS = 34,
    CMD_GETPGMUPDATESTATUS = 35,
    CMD_GETHQSSIGUPDATESETTING = 36,
    CMD_STATUS = 37,
    CMD_GETMODULEVERSION = 38,
    CMD_GETLOGLEVEL = 39,
    CMD_PGMUPDATE = 40,
    CMD_B2BPGMUPDATEDONE = 41,
    CMD_JOBTASKLIST = 42,
    CMD_REPORTLIST = 43,
    CMD_SETUNINSTALLURL = 44,
    CMD_GETUNINSTALLURL = 45,
    CMD_GETJOBREPORT = 46,
    CMD_RESERVED47 = 47, // kept free: no client sends it, the daemon serves nothing here
    CMD_RESERVED48 = 48, // kept free as well
};

inline constexpr int VLAVCLIENTCOMMAND_COUNT = 49;

inline const std::vector<std::string> VLAVCLIENTCOMMANDKEYS{
    "GETCONFIG\n",           "GETSOACONFIG\n",        "GETSODCONFIG\n",        "GETREPORT\n",
    "GETTASK\n",             "GETSIGUPDATESETTING\n", "GETPGMUPDATESETTING\n", "GETHQSCONFIG\n",
    "GETHQSSOACONFIG\n",     "GETHQSTASK\n",          "CONFIG\n",              "HQSCONFIG\n",
    "HQSSOACONFIG\n",        "REPORT\n",              "FULLREPORT\n",          "HQSSIGUPDATESETTING\n",
    "HQSSIGUPDATESTATUS\n",  "SIGUPDATESETTING\n",    "PGMUPDATESETTING\n",    "SOACONFIG\n",
    "SODCONFIG\n",           "GETSTATUS\n",           "SIGUPDATE\n",           "SIGUPDATEHQS\n",
    "JOBTASK\n",             "JOBSTART\n",            "JOBDONE\n",             "JOBSTATUS\n",
    "TOTALFILECOUNT\n",      "SCANFILECOUNT\n",       "SYSTEMINFO\n",          "DELETEREPORT\n",
    "CHANGEHQS\n",           "LOGLEVEL\n",            "GETSIGUPDATESTATUS\n",  "GETPGMUPDATESTATUS\n",
    "GETHQSSIGUPDATESETTING\n", "STATUS\n",           "GETMODULEVERSION\n",    "GETLOGLEVEL\n",
    "PGMUPDATE\n",           "B2BPGMUPDATEDONE\n",    "JOBTASKLIST\n",         "REPORTLIST\n",
    "SETUNINSTALLURL\n",     "GETUNINSTALLURL\n",     "GETJOBREPORT\n",        "RESERVEDCOMMANDA\n",
    "RESERVEDCOMMANDB\n"};

// The word of a command number; std::out_of_range outside 0 to 48.
const std::string& CommandWord(int command);

// A request split into its command and payload: the word is everything up to
// and including the first line feed and must equal a table entry exactly
// (never a prefix). Empty when the text has no line feed or the word is not
// in the table.
struct CommandRequest {
    VLAVCLIENTCOMMAND_ENUM command;
    std::string payload;
};
std::optional<CommandRequest> ParseCommandRequest(std::string_view request);

} // namespace VELTRA

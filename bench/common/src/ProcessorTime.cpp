/*
 * Takes processor time from the kernel's running totals, so a span is measured by subtracting two
 * readings.
 */
#include "benchcommon/ProcessorTime.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace VeltraBench {

double ProcessorSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces or ')', so only the last ')' ends it: in "7 (a) b) S
    // 1" the fields go on at "S".
    const auto close = text.rfind(')');
    // An unreadable file leaves the text empty and ends here; the second test keeps substr from
    // throwing.
    if (close == std::string::npos || close + 2 > text.size())
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the command name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::strtod(field.c_str(), nullptr);
    }
    // At 100 ticks a second, 250 ticks are 2.5 s.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double EndedChildrenProcessorSeconds()
{
    struct rusage usage {};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0;
    auto seconds = [](const struct timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace VeltraBench

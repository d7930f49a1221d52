// A program that carries the machine-identifier code because it uses the identifiers,
// as the update tools do. It finds the five exported functions through the dynamic
// loader, the way an outside caller does, and prints what each gives: "name=value" per
// line; exit code 1 when one is missing or gives another value than the code itself.
#include "vlavcommon/UniqueMachineIdentifier.h"

#include <dlfcn.h>

#include <cstdio>

namespace {
using TextFunction = char* (*)();
using NumberFunction = int (*)();
} // namespace

int main()
{
    static const char* const textFunctions[] = {"vlutil_update_client_id", "vlutil_update_b2c_product_name",
                                                "vlutil_update_machine_platform_uuid",
                                                "vlutil_update_machine_serial_number"};
    int status = 0;
    for (const char* name : textFunctions) {
        auto function = reinterpret_cast<TextFunction>(::dlsym(RTLD_DEFAULT, name));
        if (!function) {
            std::printf("%s missing\n", name);
            status = 1;
            continue;
        }
        char* text = function();
        std::printf("%s=%s\n", name, text);
        delete[] text;
    }
    auto computerId = reinterpret_cast<NumberFunction>(::dlsym(RTLD_DEFAULT, "vlutil_update_computer_id"));
    if (computerId)
        std::printf("vlutil_update_computer_id=%d\n", computerId());
    else
        status = 1;
    // The program's own use of the identifiers, which is what pulls the code in.
    if (!computerId || computerId() != UniqueMachineIdentifier::ComputerID())
        status = 1;
    return status;
}

#pragma once
// For tests of the command-line host: one run of its command line in-process, with what it wrote.

#include "tools/host/command_line.h"

#include <sstream>
#include <string>
#include <vector>

namespace host_testing
{

struct HostRun
{
    int code;
    std::string out;
    std::string err;
};

inline HostRun run(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = host::runHost(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace host_testing

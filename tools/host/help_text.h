#pragma once
// What `ts_host --help` and each command's --help print: every option of the command, with the
// signals that --signal takes.

#include <string>
#include <string_view>

namespace host
{

// The help of `command` ("list", "render" or "editor"), or of every command when it is empty or
// names none of them.
std::string helpText(std::string_view command);

} // namespace host

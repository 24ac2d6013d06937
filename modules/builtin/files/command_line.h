#pragma once
// The argument vector of an "OS Command" text, which is run without a shell. The text is split at
// spaces and tabs; double quotes group text with spaces into one argument (the quotes themselves
// are dropped); a backslash makes the next `"` or `\` an ordinary character, and is itself ordinary
// before anything else. No other character is special: `;`, `|`, `$`, `*`, `>` and the like are
// passed on as they stand. The first argument is the program, which must be an absolute path (see
// platform/paths.h), so that no search (of PATH or the current folder) chooses it. [any thread]

#include <string>
#include <string_view>
#include <vector>

struct CommandLine
{
    std::vector<std::string> arguments; // the program first; empty when refused
    // Why the text is refused; empty when it is accepted or holds no command at all.
    std::string error;
};

CommandLine parseCommandLine(std::string_view text);

// The command line a Windows program's C runtime splits back into `arguments`: each argument that
// is empty or holds a space, tab, newline or double quote is quoted, a quote inside escaped with a
// backslash, and backslashes doubled where they come before a quote.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

namespace command_errors
{
inline constexpr const char* kUnclosedQuote = "The command was refused: a quotation mark is not closed";
inline constexpr const char* kControlCharacter = "The command was refused: it holds a control character";
inline constexpr const char* kNotAbsolute =
    "The command was refused: its program must be given by an absolute path";
} // namespace command_errors

#include "modules/builtin/files/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CommandCase
{
    const char* text;
    std::vector<std::string> arguments;
    const char* error;
};

TEST(CommandLine, SplitsWithoutAnyShellMeaning)
{
    using namespace command_errors;
    const CommandCase cases[] = {
        {"/bin/echo hello", {"/bin/echo", "hello"}, ""},
        {"  /bin/echo\t a  b ", {"/bin/echo", "a", "b"}, ""},
        {R"(/bin/echo "two words" x"y z"w)", {"/bin/echo", "two words", "xy zw"}, ""},
        {R"(/bin/echo "" end)", {"/bin/echo", "", "end"}, ""},
        {R"(/bin/echo \"q\" a\\b a\b)", {"/bin/echo", "\"q\"", "a\\b", "a\\b"}, ""},
        {"/bin/echo a; rm -rf / | cat > x && $(id) `id` *",
         {"/bin/echo", "a;", "rm", "-rf", "/", "|", "cat", ">", "x", "&&", "$(id)", "`id`", "*"},
         ""},
        {"\"/opt/my tools/run\" -v", {"/opt/my tools/run", "-v"}, ""},
        {"", {}, ""},
        {"   \t ", {}, ""},
        {"echo hello", {}, kNotAbsolute},
        {"./run", {}, kNotAbsolute},
        {"\"\" /bin/true", {}, kNotAbsolute},
        {"~/run", {}, kNotAbsolute},
        {"/bin/echo \"open", {}, kUnclosedQuote},
        {"/bin/echo a\nrm x", {}, kControlCharacter},
        {"/bin/echo a\rb", {}, kControlCharacter},
    };
    for (const CommandCase& row : cases)
    {
        SCOPED_TRACE(row.text);
        const CommandLine line = parseCommandLine(row.text);
        EXPECT_EQ(line.arguments, row.arguments);
        EXPECT_EQ(line.error, row.error);
    }
    const CommandLine withNul = parseCommandLine(std::string_view("/bin/echo a\0b", 13));
    EXPECT_TRUE(withNul.arguments.empty());
    EXPECT_EQ(withNul.error, kControlCharacter);
}
} // namespace

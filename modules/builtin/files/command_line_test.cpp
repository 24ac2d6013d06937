/*
 * Table-driven checks of parseCommandLine and windowsCommandLine. Each row pairs an input with the
 * exact expected arguments and error. SCOPED_TRACE names the failing row. The first table runs
 * only off Windows, because its programs are Linux absolute paths. The second table picks its rows
 * by platform, since absoluteness depends on the build's system. The quoting table checks the
 * exact line produced for each argument list.
 */
#include "modules/builtin/files/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// An empty `error` means the text is accepted, and a refused row always expects no arguments.
struct CommandCase
{
    const char* text;
    std::vector<std::string> arguments;
    const char* error;
};

#ifndef _WIN32 // the programs here are absolute paths of Linux only
TEST(CommandLine, SplitsWithoutAnyShellMeaning)
{
    using namespace command_errors;
    // Rows cover: quotes joining text mid-argument (x"y z"w → xy zw); an empty quoted argument;
    // escapes; shell characters split only at spaces; an empty program; `~` not expanded; and one
    // row for each error text.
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
    // The length is given explicitly so the embedded NUL is part of the view. Built from the
    // pointer alone, the view would stop at the NUL.
    const CommandLine withNul = parseCommandLine(std::string_view("/bin/echo a\0b", 13));
    EXPECT_TRUE(withNul.arguments.empty());
    EXPECT_EQ(withNul.error, kControlCharacter);
}
#endif

// The program's path must be absolute as the system this build is for understands it.
TEST(CommandLine, TakesProgramsAbsoluteOnThisSystemOnly)
{
    using namespace command_errors;
    // On Windows, both slash styles with a drive are absolute, while a drive-relative C:run.exe
    // and a rooted /bin/echo are refused. Elsewhere a drive path is refused.
    const CommandCase cases[] = {
#ifdef _WIN32
        {R"(C:\Tools\run.exe -v)", {R"(C:\Tools\run.exe)", "-v"}, ""},
        {R"(d:/tools/run.exe)", {"d:/tools/run.exe"}, ""},
        {R"("C:\Program Files\x.exe" "a b")", {R"(C:\Program Files\x.exe)", "a b"}, ""},
        {"/bin/echo hello", {}, kNotAbsolute},
        {"C:run.exe", {}, kNotAbsolute},
        {"run.exe", {}, kNotAbsolute},
#else
        {"/bin/echo hello", {"/bin/echo", "hello"}, ""},
        {R"(C:\Tools\run.exe)", {}, kNotAbsolute},
        {"run", {}, kNotAbsolute},
#endif
    };
    for (const CommandCase& row : cases)
    {
        SCOPED_TRACE(row.text);
        const CommandLine line = parseCommandLine(row.text);
        EXPECT_EQ(line.arguments, row.arguments);
        EXPECT_EQ(line.error, row.error);
    }
}

TEST(CommandLine, QuotesAWindowsCommandLineSoTheChildSplitsItBack)
{
    struct QuoteCase
    {
        std::vector<std::string> arguments;
        const char* line;
    };
    // Tab and newline force quoting just like a space does. Shell characters alone are left bare.
    const QuoteCase cases[] = {
        {{R"(C:\Tools\run.exe)", "-v"}, R"(C:\Tools\run.exe -v)"},
        {{R"(C:\Program Files\x.exe)", "a b"}, R"("C:\Program Files\x.exe" "a b")"},
        {{"p", ""}, R"(p "")"},
        {{"p", R"(say "hi")"}, R"(p "say \"hi\"")"},
        {{"p", R"(a\b)"}, R"(p a\b)"},             // backslashes alone stand
        {{"p", R"(dir\ x\)"}, R"(p "dir\ x\\")"},  // doubled before the closing quote
        {{"p", R"(back\"q)"}, R"(p "back\\\"q")"}, // doubled and the quote escaped
        {{"p", "tab\there", "new\nline"}, "p \"tab\there\" \"new\nline\""},
        {{"p", ";", "|", "$HOME", "*"}, "p ; | $HOME *"}, // no shell reads it
    };
    for (const QuoteCase& row : cases)
    {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(windowsCommandLine(row.arguments), row.line);
    }
}
} // namespace

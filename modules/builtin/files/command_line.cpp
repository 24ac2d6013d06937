/*
 * Turns an "OS Command" text into an argument vector and turns arguments back into a Windows
 * command line. parseCommandLine makes one pass over the bytes, tracking whether an argument is
 * open and whether a quote is open. It then checks the result in order: unclosed quote, then an
 * absolute program path. windowsCommandLine quotes only the arguments that need it.
 */
#include "modules/builtin/files/command_line.h"

#include "platform/paths.h"

CommandLine parseCommandLine(std::string_view text)
{
    CommandLine result;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up (UTF-8) pass. The break leaves partial arguments, which are cleared
        // further down.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
        {
            result.error = command_errors::kControlCharacter;
            break;
        }
        if (!quoted && (c == ' ' || c == '\t'))
        {
            // A run of spaces pushes at most one argument, because inArgument is cleared after the
            // push.
            if (inArgument)
                result.arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        // Set even for a bare quote, so `""` yields an empty argument.
        inArgument = true;
        if (c == '"')
        {
            quoted = !quoted;
        }
        else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
        {
            // Consumes the backslash and keeps the escaped character, so `\\` gives one `\` while
            // `a\b` keeps its backslash.
            current += text[++i];
        }
        else
        {
            current += c;
        }
    }
    // A control-character error takes precedence over an unclosed quote.
    if (result.error.empty() && quoted)
        result.error = command_errors::kUnclosedQuote;
    if (result.error.empty() && inArgument)
        result.arguments.push_back(std::move(current));
    // Only the first argument is checked. Empty or blank text yields no arguments and no error.
    if (result.error.empty() && !result.arguments.empty() &&
        !platform::isAbsolutePath(result.arguments.front()))
        result.error = command_errors::kNotAbsolute;
    if (!result.error.empty())
        result.arguments.clear();
    return result;
}

std::string windowsCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
    {
        if (!line.empty())
            line += ' ';
        // An empty argument falls through to be written as `""`, so that it survives the split.
        if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        {
            line += argument;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : argument)
        {
            if (c == '\\')
            {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\'); // before the closing quote
        line += '"';
    }
    return line;
}

#include "modules/builtin/files/command_line.h"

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
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
        {
            result.error = command_errors::kControlCharacter;
            break;
        }
        if (!quoted && (c == ' ' || c == '\t'))
        {
            if (inArgument)
                result.arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '"')
        {
            quoted = !quoted;
        }
        else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
        {
            current += text[++i];
        }
        else
        {
            current += c;
        }
    }
    if (result.error.empty() && quoted)
        result.error = command_errors::kUnclosedQuote;
    if (result.error.empty() && inArgument)
        result.arguments.push_back(std::move(current));
    if (result.error.empty() && !result.arguments.empty() &&
        (result.arguments.front().empty() || result.arguments.front().front() != '/'))
        result.error = command_errors::kNotAbsolute;
    if (!result.error.empty())
        result.arguments.clear();
    return result;
}

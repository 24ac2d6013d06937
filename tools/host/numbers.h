#pragma once
// Locale-independent number reading and writing for the command line and the report.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host
{

// The whole text as a number; nothing when it is not one.
std::optional<double> parseDouble(std::string_view text);
std::optional<int64_t> parseInt(std::string_view text);

// The terminal width the text of the environment's COLUMNS gives (a whole number from 1 to 10000);
// 0 for no text or any other.
int columnsOfEnvironment(const char* text);

// `value` with `decimals` digits after the point.
std::string formatFixed(double value, int decimals);

} // namespace host

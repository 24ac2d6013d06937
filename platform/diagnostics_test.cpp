#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{

TEST(Diagnostics, PrintsFormattedTextWithAPointWhateverTheLocale)
{
    // A locale with a decimal comma, when the machine has one; the "C" locale otherwise.
    const bool haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    testing::internal::CaptureStderr();
    platform::printDiagnostic("%s=%d, %.2f\n", "gain", -3, 0.5);
    const std::string printed = testing::internal::GetCapturedStderr();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(printed, "gain=-3, 0.50\n") << (haveComma ? "under de_DE" : "under C");
}

} // namespace

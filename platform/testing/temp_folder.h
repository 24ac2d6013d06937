#pragma once
// For tests: a fresh folder under the test temporary folder, removed with everything in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace platform::testing_support
{

class TempFolder
{
public:
    // A name of its own, as mkdtemp would choose one, on every system.
    TempFolder()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto candidate = std::filesystem::path(::testing::TempDir()) /
                                   ("ts_platform_" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
            {
                path_ = candidate.string();
                return;
            }
        }
        throw std::filesystem::filesystem_error("no fresh temporary folder",
                                                std::make_error_code(std::errc::file_exists));
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace platform::testing_support

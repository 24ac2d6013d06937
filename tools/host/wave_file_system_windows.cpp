// Paths reach the system as UTF-16 through the wide functions; libsndfile takes wide paths there.

#include "tools/host/wave_file.h"
#include "tools/host/wave_file_system.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <sndfile.h>

#include <atomic>
#include <memory>
#include <thread>

namespace host
{
// Windows makes no copy of a process to read in, so a thread of its own reads the header. One that
// is still stuck when the limit passes is left to spin until the process ends (ts_host then exits
// with its error).
bool headerReadsWithin(const std::string& path, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    try
    {
        std::thread(
            [wide = platform::windows::toWidePath(path), done]
            {
                SF_INFO info{};
                if (SNDFILE* file = sf_wchar_open(wide.c_str(), SFM_READ, &info))
                {
                    sf_close(file);
                }
                done->store(true, std::memory_order_release);
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done->load(std::memory_order_acquire))
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void* openSoundFileForReading(const std::string& path, void* info)
{
    return sf_wchar_open(platform::windows::toWidePath(path).c_str(), SFM_READ, static_cast<SF_INFO*>(info));
}

} // namespace host

// A careless host unloads the plug-in's library after leaving an instance unended: each case runs
// twenty loads and unloads in a process of its own (ts_careless_host_probe), which must end
// normally, on either system.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

namespace
{
// How the probe of `kind` ended: "exit 0" when it lived through every load.
std::string probeEnd(const std::string& kind)
{
#if defined(_WIN32)
    auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    std::wstring command = L"\"" + wide(TS_CARELESS_HOST_PROBE) + L"\" " + wide(kind) + L" \"" +
                           wide(TS_VST3_BUNDLE) + L"\" \"" + wide(TS_VST2_LIBRARY) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return "not started";
    std::string end = "still running after 5 minutes";
    if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0)
    {
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        char text[32];
        std::snprintf(text, sizeof text, status < 256 ? "exit %lu" : "exit 0x%08lX", status);
        end = text;
    }
    else
    {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return end;
#else
    std::vector<const char*> argv = {TS_CARELESS_HOST_PROBE, kind.c_str(), TS_VST3_BUNDLE, TS_VST2_LIBRARY,
                                     nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, TS_CARELESS_HOST_PROBE, nullptr, nullptr, const_cast<char**>(argv.data()),
                    environ) != 0)
        return "not started";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "lost";
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
#endif
}

TEST(CarelessHost, UnloadingAfterInstancesLeftUnendedNeverCrashes)
{
    for (const char* kind : {"unterminated", "processor-kept", "vst2-open"})
        EXPECT_EQ(probeEnd(kind), "exit 0") << kind;
}
} // namespace

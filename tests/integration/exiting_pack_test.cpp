// A pack beside the plug-in whose initialiser calls exit() as the plug-in loads it: the host process
// ends as it was asked, with that status, within a few seconds, on every road a host takes to the
// pack (both forms, listed and rendered). The library's finaliser runs inside that exit, on the
// thread that holds the locks of the load; it must wait for none of the plug-in's threads, which may
// be waiting for those locks.

#include "platform/testing/temp_folder.h"
#include "vst/host/vst3_module.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kPackName = "KV_DideduvIdozuvi_x64.tsm";

// How `argv` ended: "exit N", "signal N", or "still running" after `limit` (then it is killed).
std::string endOf(const std::vector<std::string>& argv, std::chrono::seconds limit)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return "not started";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "still running";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(ExitingPack, AHostEndsAsThePacksInitialiserAsks)
{
    platform::testing_support::TempFolder temp;
    const fs::path bundle = fs::path(temp.path()) / fs::path(TS_VST3_BUNDLE).filename();
    fs::copy(TS_VST3_BUNDLE, bundle, fs::copy_options::recursive);
    fs::copy_file(TS_EXITING_PACK,
                  fs::path(host::Vst3Module::libraryInBundle(bundle.string())).replace_filename(kPackName),
                  fs::copy_options::overwrite_existing);
    const fs::path vst2 = fs::path(temp.path()) / fs::path(TS_VST2_LIBRARY).filename();
    fs::copy_file(TS_VST2_LIBRARY, vst2);
    fs::copy_file(TS_EXITING_PACK, vst2.parent_path() / kPackName);
    const std::string output = (fs::path(temp.path()) / "out.wav").string();

    for (const std::string& plugin : {bundle.string(), vst2.string()})
    {
        for (const std::vector<std::string>& road :
             {std::vector<std::string>{TS_HOST_TOOL, "list", plugin},
              std::vector<std::string>{TS_HOST_TOOL, "render", plugin, "--signal", "noise", "--length", "0.1",
                                       "--out", output}})
        {
            SCOPED_TRACE(road[1] + " " + plugin);
            EXPECT_EQ(endOf(road, std::chrono::seconds(20)), "exit 3");
        }
    }
}
} // namespace

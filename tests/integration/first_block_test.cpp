// The first process() of a process's first instance, on a new audio thread, at every block size a
// host may use (small, large, odd), with nothing set and with a point on every sample of every
// parameter: it makes no heap call, frees nothing and takes no page fault. Each case runs in a fresh
// process (ts_first_block_probe) that has done nothing else, as a host that has just started: pages
// already touched, functions already bound and stock already grown in a test program would hide a
// first-call fault.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace
{
struct FirstBlock
{
    int block;
    bool ramps;
};

void PrintTo(const FirstBlock& first, std::ostream* os)
{
    *os << first.block << (first.ramps ? " ramps" : " nothing set");
}

// What the probe printed, and whether it exited with status 0.
struct ProbeRun
{
    std::string output;
    bool succeeded = false;
};

ProbeRun runProbe(const FirstBlock& first)
{
    ProbeRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string block = std::to_string(first.block);
    std::vector<const char*> argv = {TS_FIRST_BLOCK_PROBE, TS_VST3_BUNDLE, block.c_str()};
    if (first.ramps)
        argv.push_back("ramps");
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, TS_FIRST_BLOCK_PROBE, &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned == 0)
    {
        char buffer[256];
        ssize_t got = 0;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<size_t>(got));
        int status = 0;
        run.succeeded = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(pipeEnds[0]);
    return run;
}

class FirstBlockInAFreshProcess : public testing::TestWithParam<FirstBlock>
{
};

TEST_P(FirstBlockInAFreshProcess, MakesNoHeapCallAndTakesNoPageFault)
{
    const ProbeRun run = runProbe(GetParam());
    ASSERT_TRUE(run.succeeded) << run.output;
    long faults = -1;
    int allocations = -1;
    int frees = -1;
    int sound = -1;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "%ld %d %d %d", &faults, &allocations, &frees, &sound), 4)
        << run.output;
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // Both sanitizers' runtimes map shadow memory as it is first used, page by page (ThreadSanitizer
    // also a new thread's access history): those faults are the sanitizer's, not the plug-in's.
    EXPECT_EQ(faults, 0);
#endif
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(sound, 1); // the effect ran
}

std::vector<FirstBlock> firstBlocks()
{
    std::vector<FirstBlock> blocks;
    for (const int frames : {16, 32, 64, 96, 128, 160, 255, 256, 441, 512, 1023, 1024, 4096})
    {
        blocks.push_back({frames, false});
        blocks.push_back({frames, true});
    }
    return blocks;
}

INSTANTIATE_TEST_SUITE_P(Hosts, FirstBlockInAFreshProcess, testing::ValuesIn(firstBlocks()),
                         [](const testing::TestParamInfo<FirstBlock>& info)
                         {
                             return "Block" + std::to_string(info.param.block) +
                                    (info.param.ramps ? "EverySampleSet" : "NothingSet");
                         });
} // namespace

#pragma once
// Processes started with posix_spawn: never through a shell and never searched for (the program is
// an absolute path); the child gets the standard output and error of the host, standard input from
// /dev/null, no other inherited descriptor, default signal handling and an empty signal mask.
// Children are reaped without waiting (ReapEnded); those still running when the spawner goes are
// handed to a process-wide reaper, which reaps each once it ends from the worker thread, so that
// none is left a zombie and the thread that lets the spawner go never waits.
// [worker thread; the destructor on any thread but the audio thread, taking a short lock]

#include "modules/builtin/files/i_command_spawner.h"

#include <sys/types.h>

class PosixCommandSpawner : public ICommandSpawner
{
public:
    ~PosixCommandSpawner() override;
    bool Spawn(const std::vector<std::string>& arguments, int64_t sampleTime, std::string& error) override;
    int32_t ReapEnded() override;

private:
    std::vector<pid_t> children_;
};

#pragma once
// Processes started with posix_spawn: never through a shell and never searched for (the program is
// an absolute path); the child gets the standard output and error of the host, standard input from
// /dev/null, no other inherited descriptor, default signal handling and an empty signal mask.
// Children are reaped without waiting (ReapEnded); one still running when the spawner goes is
// left to end on its own. [worker thread]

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

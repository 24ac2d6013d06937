#pragma once
// Starts the processes of "OS Command" and reaps them when they end. Its real form is the
// system's (PosixCommandSpawner, WindowsCommandSpawner); tests give a module a fake. [worker thread]

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ICommandSpawner
{
public:
    // Starts `arguments[0]` (an absolute path) with the arguments, for the trigger at `sampleTime`.
    // True when the process started; otherwise `error` says why.
    virtual bool Spawn(const std::vector<std::string>& arguments, int64_t sampleTime, std::string& error) = 0;
    // Reaps the processes that ended; answers how many are still running.
    virtual int32_t ReapEnded() = 0;

    virtual ~ICommandSpawner() = default;
};

// The spawner of the system this build is for.
std::shared_ptr<ICommandSpawner> makeSystemCommandSpawner();

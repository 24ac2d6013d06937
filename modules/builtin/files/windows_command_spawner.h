#pragma once
// Processes started with CreateProcessW: never through a shell and never searched for (the program
// is an absolute path, passed as the application name); the arguments travel as one command line
// quoted so that the child's C runtime splits it back into the same vector (windowsCommandLine).
// The child inherits no handle and gets no console window of its own. A child that ends needs no
// reaping on Windows: the spawner only lets go of its handle, at once for those still running when
// it goes. [worker thread; the destructor on any thread but the audio thread]

#include "modules/builtin/files/i_command_spawner.h"

class WindowsCommandSpawner : public ICommandSpawner
{
public:
    WindowsCommandSpawner() = default;
    ~WindowsCommandSpawner() override;
    WindowsCommandSpawner(const WindowsCommandSpawner&) = delete;
    WindowsCommandSpawner& operator=(const WindowsCommandSpawner&) = delete;

    bool Spawn(const std::vector<std::string>& arguments, int64_t sampleTime, std::string& error) override;
    int32_t ReapEnded() override;

private:
    std::vector<void*> children_; // process handles
};

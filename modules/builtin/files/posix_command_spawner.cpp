#include "modules/builtin/files/posix_command_spawner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace
{
// The first descriptor the child must not inherit.
constexpr int kFirstInherited = 3;

struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // Returns 0 or an error number.
    int Prepare()
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        int result = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (result == 0)
            result = posix_spawn_file_actions_addclosefrom_np(&actions, kFirstInherited);
        if (result == 0)
            result = posix_spawnattr_setsigmask(&attributes, &none);
        if (result == 0)
            result = posix_spawnattr_setsigdefault(&attributes, &all);
        if (result == 0)
            result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return result;
    }
};
} // namespace

PosixCommandSpawner::~PosixCommandSpawner()
{
    ReapEnded();
}

bool PosixCommandSpawner::Spawn(const std::vector<std::string>& arguments, int64_t /*sampleTime*/,
                                std::string& error)
{
    if (arguments.empty() || arguments.front().empty() || arguments.front().front() != '/')
    {
        error = "the program is not an absolute path";
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    int result = setup.Prepare();
    pid_t child = -1;
    if (result == 0)
        result = posix_spawn(&child, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0)
    {
        error = std::error_code(result, std::generic_category()).message();
        return false;
    }
    children_.push_back(child);
    return true;
}

int32_t PosixCommandSpawner::ReapEnded()
{
    std::erase_if(children_,
                  [](pid_t child)
                  {
                      int status = 0;
                      const pid_t answer = waitpid(child, &status, WNOHANG);
                      // Gone (or no longer ours to wait for) once waitpid names it or refuses it.
                      return answer == child || (answer < 0 && errno != EINTR);
                  });
    return static_cast<int32_t>(children_.size());
}

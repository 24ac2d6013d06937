#include "modules/builtin/files/posix_command_spawner.h"

#include "modules/builtin/common/worker_task.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace
{
// The first descriptor the child must not inherit.
constexpr int kFirstInherited = 3;
// How often children still running are looked at again.
constexpr std::chrono::milliseconds kReapInterval{100};

// Reaps the children in `children` that ended, without waiting; keeps those still running.
void reapEnded(std::vector<pid_t>& children)
{
    std::erase_if(children,
                  [](pid_t child)
                  {
                      int status = 0;
                      const pid_t answer = waitpid(child, &status, WNOHANG);
                      // Gone (or no longer ours to wait for) once waitpid names it or refuses it.
                      return answer == child || (answer < 0 && errno != EINTR);
                  });
}

// Takes over the children of spawners that went while they still ran (a patch reloaded, a module
// removed, the plug-in closed), and reaps each once it ends, polling from the worker thread, so
// that none stays a zombie until the host exits and no thread ever waits for one. Process-wide: it
// outlives every module; it ends with the library, and a child still running then is left to the
// host.
class OrphanReaper
{
public:
    static OrphanReaper& Instance()
    {
        static OrphanReaper reaper;
        return reaper;
    }

    // [any thread but the audio thread; a short lock, never waits for a child]
    void Adopt(const std::vector<pid_t>& children)
    {
        {
            std::lock_guard lock(mutex_);
            orphans_.insert(orphans_.end(), children.begin(), children.end());
        }
        // Outside the lock: the worker holds its own lock while it runs ReapOnWorker.
        task_.Attach();
        task_.Request();
    }

private:
    OrphanReaper() : task_([this] { return ReapOnWorker(); }) {}

    // [worker thread]
    std::chrono::milliseconds ReapOnWorker()
    {
        std::lock_guard lock(mutex_);
        reapEnded(orphans_);
        return orphans_.empty() ? std::chrono::milliseconds{0} : kReapInterval;
    }

    std::mutex mutex_;
    std::vector<pid_t> orphans_;
    WorkerTask task_; // last: destroyed first, waiting for a run under way
};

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
    reapEnded(children_);
    if (!children_.empty())
        OrphanReaper::Instance().Adopt(children_);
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
    reapEnded(children_);
    return static_cast<int32_t>(children_.size());
}

std::shared_ptr<ICommandSpawner> makeSystemCommandSpawner()
{
    return std::make_shared<PosixCommandSpawner>();
}

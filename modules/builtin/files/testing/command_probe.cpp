// A program that "OS Command" tests start: it writes into the file named by its first argument
// each further argument on a line of its own, then "fd N" for every descriptor it holds open, then
// "pid N" with its process id. When its last argument is "--wait-for=PATH" it then runs on until
// PATH exists (at most a minute), as a long command would.
#ifdef _WIN32
#include <process.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string partial = std::string(argv[1]) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return 1;
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
#ifdef _WIN32
    std::fprintf(out, "pid %d\n", _getpid());
#else
    DIR* folder = opendir("/proc/self/fd");
    if (folder)
    {
        const int own = dirfd(folder);
        const int file = fileno(out);
        while (const dirent* entry = readdir(folder))
        {
            if (entry->d_name[0] == '.')
                continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own && fd != file)
                std::fprintf(out, "fd %d\n", fd);
        }
        closedir(folder);
    }
    std::fprintf(out, "pid %d\n", static_cast<int>(getpid()));
#endif
    std::fclose(out);
    // Appears whole, so that a test never reads it half written.
    if (std::rename(partial.c_str(), argv[1]) != 0)
        return 1;
    const std::string waitFor = "--wait-for=";
    const std::string last = argv[argc - 1];
    if (last.rfind(waitFor, 0) == 0)
    {
        const std::string path = last.substr(waitFor.size());
        for (int i = 0; i < 6000 && !std::ifstream(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

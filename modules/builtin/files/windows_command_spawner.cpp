/*
 * Starts child programs directly from an absolute path, keeps each child's process handle, and
 * polls those handles to let go of children that have ended. Spawn checks the program path,
 * converts the path and the quoted command line to UTF-16 and creates the process; the thread
 * handle is closed at once and the process handle is kept in children_. ReapEnded closes the
 * handles of ended children and reports how many are still running, and the destructor closes
 * whatever handles remain without waiting for those children.
 */
#include "modules/builtin/files/windows_command_spawner.h"

#include "modules/builtin/files/command_line.h"

#include "platform/paths.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>

WindowsCommandSpawner::~WindowsCommandSpawner()
{
    for (void* child : children_)
        CloseHandle(child);
}

bool WindowsCommandSpawner::Spawn(const std::vector<std::string>& arguments, int64_t /*sampleTime*/,
                                  std::string& error)
{
    if (arguments.empty() || !platform::isAbsolutePath(arguments.front()))
    {
        error = "the program is not an absolute path";
        return false;
    }
    const std::wstring program = platform::windows::toWidePath(arguments.front());
    // CreateProcessW may write into the command-line buffer it is given, so it gets the data of a
    // non-const wide string rather than a literal or c_str().
    std::wstring commandLine = platform::windows::toWide(windowsCommandLine(arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process))
    {
        const DWORD code = GetLastError();
        error = platform::windows::systemMessage(code);
        // When the system has no text for the code, the bare number is reported instead, e.g.
        // "error 2".
        if (error.empty())
            error = "error " + std::to_string(code);
        return false;
    }
    // Only the process handle is needed for polling; closing the thread handle does not affect the
    // child.
    CloseHandle(process.hThread);
    children_.push_back(process.hProcess);
    return true;
}

int32_t WindowsCommandSpawner::ReapEnded()
{
    std::erase_if(children_,
                  [](void* child)
                  {
                      // A zero timeout only polls: WAIT_TIMEOUT keeps a running child, and any
                      // other result closes and drops its handle.
                      if (WaitForSingleObject(child, 0) == WAIT_TIMEOUT)
                          return false;
                      CloseHandle(child);
                      return true;
                  });
    return static_cast<int32_t>(children_.size());
}

std::shared_ptr<ICommandSpawner> makeSystemCommandSpawner()
{
    return std::make_shared<WindowsCommandSpawner>();
}

/*
 * Provides the test X display. testDisplayName() makes one process-wide XvfbServer on its first
 * call; that server takes $TS_TEST_DISPLAY when it is set and otherwise spawns Xvfb and keeps a
 * connection open to it. ResettingXServer and XServerWithScreen spawn servers of their own through
 * the same startXvfb and stop them on destruction. TestDisplay opens a connection to the shared
 * display and drives it through window creation, tree queries, XTest input and pixel reads,
 * syncing so that the server has handled each request before the call returns.
 */
#include "hosting/testing/xvfb_display.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace hosting_testing
{
namespace
{
// Starts Xvfb on a display number of its own choosing (-displayfd, so parallel tests never share
// one) and answers ":N" once it accepts connections; empty when it could not be started.
std::string startXvfb(bool resetWhenIdle, pid_t& pid, const std::string& screen = "1024x768x24")
{
    // The pipe's write end goes to the server as -displayfd; the read end stays here and is closed
    // in the child.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> argv = {"Xvfb", "-displayfd",   fd.c_str(),  "-screen",
                                     "0",    screen.c_str(), "-nolisten", "tcp"};
    // Without -noreset the server resets when its last client leaves; only ResettingXServer asks
    // for that.
    if (!resetWhenIdle)
        argv.push_back("-noreset");
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Its output never holds the test runner's pipes open.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end is closed so that the read loop sees end of file if the
    // server exits without writing.
    close(fds[1]);
    if (failed != 0)
    {
        pid = -1;
        close(fds[0]);
        return {};
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time up to the newline; each poll waits at most 10 seconds, and a
    // timeout, an error or a closed pipe ends the read with whatever digits came. For example,
    // "7\n" gives ":7".
    while (poll(&p, 1, 10000) > 0)
    {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void stopXvfb(pid_t pid)
{
    if (pid > 0)
    {
        // SIGTERM, then a blocking waitpid, so the server is reaped before the caller goes on.
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

class XvfbServer
{
public:
    XvfbServer()
    {
        // A non-empty $TS_TEST_DISPLAY is used as it stands: no server is started and pid_ stays
        // -1, so the destructor stops nothing.
        if (const char* given = std::getenv("TS_TEST_DISPLAY"); given != nullptr && *given != 0)
        {
            name_ = given;
            return;
        }
        name_ = startXvfb(false, pid_);
        // A connection held for the server's whole life; it is closed before the server is
        // stopped.
        keepAlive_ = name_.empty() ? nullptr : XOpenDisplay(name_.c_str());
    }
    ~XvfbServer()
    {
        if (keepAlive_ != nullptr)
            XCloseDisplay(keepAlive_);
        stopXvfb(pid_);
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* keepAlive_ = nullptr;
};
} // namespace

const std::string& testDisplayName()
{
    // The function-local static starts the server on the first call and destroys it, stopping
    // Xvfb, at process exit.
    static XvfbServer server;
    return server.name();
}

ResettingXServer::ResettingXServer()
{
    pid_t pid = -1;
    name_ = startXvfb(true, pid);
    pid_ = pid;
}

ResettingXServer::~ResettingXServer()
{
    stopXvfb(pid_);
}

XServerWithScreen::XServerWithScreen(int width, int height)
{
    pid_t pid = -1;
    name_ = startXvfb(false, pid, std::to_string(width) + "x" + std::to_string(height) + "x24");
    pid_ = pid;
}

XServerWithScreen::~XServerWithScreen()
{
    stopXvfb(pid_);
}

TestDisplay::TestDisplay()
    : display_(testDisplayName().empty() ? nullptr : XOpenDisplay(testDisplayName().c_str()))
{
}

TestDisplay::~TestDisplay()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

Window TestDisplay::makeParentWindow(int x, int y, int width, int height, unsigned long background)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True; // placed where asked, with or without a window manager
    attributes.background_pixel = background;
    const Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
}

Window TestDisplay::makeArgbParentWindow(int x, int y, int width, int height)
{
    XVisualInfo argb{};
    if (!XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &argb))
        return 0;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // A window whose depth differs from the root's needs a colormap and a border pixel of its own
    // visual, or XCreateWindow fails with BadMatch.
    attributes.colormap = XCreateColormap(display_, DefaultRootWindow(display_), argb.visual, AllocNone);
    attributes.background_pixel = 0xFF000000; // opaque black
    attributes.border_pixel = 0;
    const Window w =
        XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, 32, InputOutput, argb.visual,
                      CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
}

int TestDisplay::countWindows()
{
    int count = 0;
    // A recursive generic lambda that passes itself along; each child at any depth adds one. For
    // example, a root with two children, one of which has a child, gives 3.
    auto walk = [&](auto&& self, Window w) -> void
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &n))
            return;
        for (unsigned int i = 0; i < n; ++i)
        {
            ++count;
            self(self, children[i]);
        }
        if (children != nullptr)
            XFree(children);
    };
    // Syncs first so that this connection's queued requests have reached the server before the
    // tree is read.
    XSync(display_, False);
    walk(walk, DefaultRootWindow(display_));
    return count;
}

std::vector<TestDisplay::ShownWindow> TestDisplay::overrideRedirectWindows()
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(display_, False);
    std::vector<ShownWindow> shown;
    // XQueryTree lists children in stacking order, bottom first, so the vector runs from bottom to
    // top.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
            a.override_redirect)
            shown.push_back({children[i], a});
    }
    if (children != nullptr)
        XFree(children);
    return shown;
}

std::optional<XWindowAttributes> TestDisplay::topPopup(Window except)
{
    const std::vector<ShownWindow> shown = overrideRedirectWindows();
    // Walks from the top of the stack downwards and returns the first window that is not `except`.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->window != except)
            return it->attributes;
    return std::nullopt;
}

void TestDisplay::movePointer(int rootX, int rootY)
{
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    XSync(display_, False);
}

void TestDisplay::button(unsigned int button, bool press)
{
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
    XSync(display_, False);
}

void TestDisplay::key(unsigned long keysym, bool press)
{
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press ? True : False, CurrentTime);
    XSync(display_, False);
}

void TestDisplay::typeText(const std::string& ascii)
{
    for (char c : ascii)
    {
        const char name[2] = {c, 0};
        // A one-character name such as "a" or "5" names its own keysym; each character is pressed
        // and released with no modifier.
        const KeySym sym = XStringToKeysym(name);
        key(sym, true);
        key(sym, false);
    }
}

unsigned long TestDisplay::pixel(Window window, int x, int y)
{
    XSync(display_, False);
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // ~0UL marks a failed read, which no masked pixel can equal.
    if (image == nullptr)
        return ~0UL;
    // Keeps the low 24 bits, so an ARGB window's alpha byte is dropped.
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

} // namespace hosting_testing

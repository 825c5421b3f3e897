#pragma once

// An X display of a test's own (Xvfb) with a window manager (openbox) on it,
// for tests that need windows framed, focused and dropped as a desktop does,
// away from the display the other tests share; and Xlib reached through
// dlopen, as JUCE reaches it (the tests do not link it).

#include "support/ChildRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace zib::test
{
struct Xlib
{
    Xlib() : library (dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
    {
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
        internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        defaultRoot = reinterpret_cast<DefaultRoot> (dlsym (library, "XDefaultRootWindow"));
        getProperty = reinterpret_cast<GetProperty> (dlsym (library, "XGetWindowProperty"));
        freeData = reinterpret_cast<FreeData> (dlsym (library, "XFree"));
        warpPointer = reinterpret_cast<WarpPointer> (dlsym (library, "XWarpPointer"));
        flush = reinterpret_cast<Flush> (dlsym (library, "XFlush"));
        setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler"));
        getImage = reinterpret_cast<GetImage> (dlsym (library, "XGetImage"));
        sync = reinterpret_cast<Sync> (dlsym (library, "XSync"));
        selectInput = reinterpret_cast<SelectInput> (dlsym (library, "XSelectInput"));
        pending = reinterpret_cast<Pending> (dlsym (library, "XPending"));
        nextEvent = reinterpret_cast<NextEvent> (dlsym (library, "XNextEvent"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode> (dlsym (library, "XKeysymToKeycode"));
        stringToKeysym = reinterpret_cast<StringToKeysym> (dlsym (library, "XStringToKeysym"));
    }
    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool ready() const
    {
        return openDisplay && closeDisplay && internAtom && defaultRoot && getProperty && freeData && warpPointer && flush
               && setErrorHandler && getImage && sync && selectInput && pending && nextEvent && keysymToKeycode && stringToKeysym;
    }

    // Whether a window manager on the display has announced itself.
    bool windowManagerRuns (const juce::String& name) const
    {
        void* display = openDisplay (name.toRawUTF8());
        if (display == nullptr)
            return false;
        const auto atom = internAtom (display, "_NET_SUPPORTING_WM_CHECK", 1);
        bool found = false;
        if (atom != 0)
        {
            unsigned long type = 0, items = 0, after = 0;
            int format = 0;
            unsigned char* data = nullptr;
            if (getProperty (display, defaultRoot (display), atom, 0, 1, 0, 0 /* AnyPropertyType */, &type, &format, &items,
                             &after, &data)
                == 0)
                found = items > 0;
            if (data != nullptr)
                freeData (data);
        }
        closeDisplay (display);
        return found;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using DefaultRoot = unsigned long (*) (void*);
    using GetProperty = int (*) (void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*, int*,
                                 unsigned long*, unsigned long*, unsigned char**);
    using FreeData = int (*) (void*);
    using WarpPointer = int (*) (void*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int, int);
    using Flush = int (*) (void*);
    struct ErrorEvent // XErrorEvent's layout
    {
        int type;
        void* display;
        unsigned long resourceid;
        unsigned long serial;
        unsigned char error_code, request_code, minor_code;
    };
    using ErrorHandler = int (*) (void*, ErrorEvent*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    // The head of XImage: the fields a test reads.
    struct Image
    {
        int width, height, xoffset, format;
        char* data;
        int byteOrder, bitmapUnit, bitmapBitOrder, bitmapPad, depth, bytesPerLine, bitsPerPixel;
    };
    using GetImage = Image* (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    using Sync = int (*) (void*, int);
    // XEvent: a union of 24 longs; a key event's fields (XKeyEvent's layout) at its head.
    union Event
    {
        struct
        {
            int type;
            unsigned long serial;
            int sendEvent;
            void* display;
            unsigned long window, root, subwindow, time;
            int x, y, xRoot, yRoot;
            unsigned state, keycode;
            int sameScreen;
        } key;
        long pad[24];
    };
    static constexpr int kKeyPress = 2, kKeyRelease = 3;
    static constexpr long kKeyPressMask = 1L << 0, kKeyReleaseMask = 1L << 1;
    static constexpr unsigned kControlMask = 1u << 2;
    using SelectInput = int (*) (void*, unsigned long, long);
    using Pending = int (*) (void*);
    using NextEvent = int (*) (void*, Event*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using StringToKeysym = unsigned long (*) (const char*);

    void* library = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    InternAtom internAtom = nullptr;
    DefaultRoot defaultRoot = nullptr;
    GetProperty getProperty = nullptr;
    FreeData freeData = nullptr;
    WarpPointer warpPointer = nullptr;
    Flush flush = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    GetImage getImage = nullptr;
    Sync sync = nullptr;
    SelectInput selectInput = nullptr;
    Pending pending = nullptr;
    NextEvent nextEvent = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    StringToKeysym stringToKeysym = nullptr;
};

// A program started by the test, its output dropped; asked to end (and made
// to, if it will not) when the object goes, so Xvfb removes its lock files.
// With reportTo set, the program's descriptor of that number is the write
// end of a pipe the test reads through readLine.
class Spawned
{
public:
    explicit Spawned (const std::vector<std::string>& command, int reportTo = -1)
    {
        std::vector<char*> argv;
        for (const auto& word : command)
            argv.push_back (const_cast<char*> (word.c_str()));
        argv.push_back (nullptr);
        int report[2] = { -1, -1 };
        if (reportTo > 2 && ::pipe2 (report, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (report[1] >= 0)
            posix_spawn_file_actions_adddup2 (&quiet, report[1], reportTo);
        if (posix_spawnp (&pid_, argv[0], &quiet, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy (&quiet);
        if (report[1] >= 0)
            ::close (report[1]);
        report_ = report[0];
    }

    ~Spawned()
    {
        if (report_ >= 0)
            ::close (report_);
        if (pid_ <= 0)
            return;
        ::kill (pid_, SIGTERM);
        for (int i = 0; i < 250; ++i)
        {
            if (::waitpid (pid_, nullptr, WNOHANG) == pid_)
                return;
            juce::Thread::sleep (20);
        }
        ::kill (pid_, SIGKILL);
        ::waitpid (pid_, nullptr, 0);
    }

    bool running() const { return pid_ > 0 && ::waitpid (pid_, nullptr, WNOHANG) == 0; }

    // The first line the program writes to its report descriptor, without the
    // line end; empty when it ends, closes it or says nothing within the time.
    std::string readLine (int timeoutMs)
    {
        std::string line;
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (report_ >= 0)
        {
            const auto left = end - juce::Time::getMillisecondCounterHiRes();
            if (left <= 0.0)
                return {};
            pollfd readable { report_, POLLIN, 0 };
            if (::poll (&readable, 1, static_cast<int> (std::min (left, 100.0))) <= 0)
                continue;
            char c = 0;
            if (::read (report_, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

    Spawned (const Spawned&) = delete;
    Spawned& operator= (const Spawned&) = delete;

private:
    pid_t pid_ = -1;
    int report_ = -1;
};

// An X display of the test's own (Xvfb) with openbox managing it. Both are
// this test's child processes and end with it.
class PrivateDesktop
{
public:
    // Generous: a loaded machine starts a server and a window manager slowly.
    static constexpr int kStartCeilingMs = 60000;

    // The screen's size, as Xvfb's "-screen 0" takes it.
    explicit PrivateDesktop (const std::string& screen = "1920x1080x24")
    {
        // Xvfb takes a free display number itself and writes it to the
        // descriptor -displayfd names once it takes connections: test
        // processes starting desktops side by side never meet on one number.
        // -noreset: the server would start afresh whenever its last client
        // leaves (the check below is one), turning clients away meanwhile.
        constexpr int kReport = 3;
        server_ = std::make_unique<Spawned> (std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (kReport), "-screen", "0",
                                                                        screen, "-nolisten", "tcp", "-noreset" },
                                             kReport);
        const auto number = juce::String (server_->readLine (kStartCeilingMs)).trim();
        if (number.isEmpty() || ! number.containsOnly ("0123456789") || ! server_->running())
        {
            server_.reset();
            return;
        }
        name_ = ":" + number;
        windowManager_ = std::make_unique<Spawned> (
            std::vector<std::string> { "env", "DISPLAY=" + name_.toStdString(), "openbox", "--sm-disable" });
        managed_ = waitFor ([this] { return xlib_.ready() && xlib_.windowManagerRuns (name_); });
    }

    ~PrivateDesktop()
    {
        windowManager_.reset();
        server_.reset();
    }

    // The display's name (":N") once a window manager runs on it; empty otherwise.
    juce::String name() const { return managed_ ? name_ : juce::String(); }

private:
    static bool waitFor (const std::function<bool()>& ready)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + kStartCeilingMs;
        while (! ready())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= end)
                return ready();
            juce::Thread::sleep (50);
        }
        return true;
    }

    Xlib xlib_;
    std::unique_ptr<Spawned> server_, windowManager_;
    juce::String name_;
    bool managed_ = false;
};

// Runs suite.name (registered with registerChildTest under the variable) in a
// child process on a private desktop of the given screen size, and fails the
// calling test when the desktop does not start or the child does not pass.
// For tests that need the pointer or the focus to stay where they put them:
// on the shared display another test process may move either at any time.
// In the child run itself the calling test is skipped.
inline void expectChildPassesOnPrivateDesktop (const char* variable, const juce::String& testName,
                                               const std::string& screen = "1920x1080x24", int timeoutMs = kChildRunCeilingMs)
{
    if (isChildRun (variable))
        GTEST_SKIP() << "already the child run";
    PrivateDesktop desktop (screen);
    ASSERT_TRUE (desktop.name().isNotEmpty()) << "Xvfb and openbox (scripts/setup-deps.sh) must start within "
                                              << PrivateDesktop::kStartCeilingMs << " ms";
    const auto child = runChildTest (variable, testName, { "DISPLAY=" + desktop.name() }, timeoutMs);
    ASSERT_TRUE (child.started);
    EXPECT_TRUE (child.finished) << "the child run did not end within " << timeoutMs << " ms";
    EXPECT_TRUE (child.passed()) << child.output;
}
} // namespace zib::test

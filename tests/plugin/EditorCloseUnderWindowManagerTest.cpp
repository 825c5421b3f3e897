// The editor opened and closed many times in the VST3 test host, under a
// window manager (which frames, focuses and drops windows as a desktop's
// does), with the editor's timers running, the audio thread's flashes coming
// in and its tooltips shown: no X error reaches the host. Closing is done both
// ways hosts do it: hiding the window the editor sits in (the editor stays)
// and destroying it (the editor goes). It runs in a child process on an X
// display of its own, with openbox on it, so no other test meets that window
// manager; the child's X error handler counts every error.

#include "plugin/ProcessorTestKit.h"
#include "plugin/WindowTreeWalks.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_EDITOR_WM_CHILD_RUN";
constexpr int kCycles = 24;
constexpr int kTooltipRestMs = 900; // past the editor's 700 ms tooltip delay

// Xlib reached through dlopen, as JUCE reaches it (the tests do not link it).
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
    }
    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool ready() const
    {
        return openDisplay && closeDisplay && internAtom && defaultRoot && getProperty && freeData && warpPointer && flush
               && setErrorHandler;
    }

    bool accepts (const juce::String& name) const
    {
        void* display = openDisplay (name.toRawUTF8());
        if (display != nullptr)
            closeDisplay (display);
        return display != nullptr;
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
};

// A program started by the test, its output dropped; asked to end (and made
// to, if it will not) when the object goes, so Xvfb removes its lock files.
class Spawned
{
public:
    explicit Spawned (const std::vector<std::string>& command)
    {
        std::vector<char*> argv;
        for (const auto& word : command)
            argv.push_back (const_cast<char*> (word.c_str()));
        argv.push_back (nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init (&quiet);
        posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid_, argv[0], &quiet, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy (&quiet);
    }

    ~Spawned()
    {
        if (pid_ <= 0)
            return;
        ::kill (pid_, SIGTERM);
        for (int i = 0; i < 100; ++i)
        {
            if (::waitpid (pid_, nullptr, WNOHANG) == pid_)
                return;
            juce::Thread::sleep (20);
        }
        ::kill (pid_, SIGKILL);
        ::waitpid (pid_, nullptr, 0);
    }

    bool running() const { return pid_ > 0 && ::waitpid (pid_, nullptr, WNOHANG) == 0; }

    Spawned (const Spawned&) = delete;
    Spawned& operator= (const Spawned&) = delete;

private:
    pid_t pid_ = -1;
};

// An X display of the test's own (Xvfb) with openbox managing it. Both are
// this test's child processes and end with it.
class PrivateDesktop
{
public:
    PrivateDesktop()
    {
        for (int attempt = 0; attempt < 20 && name_.isEmpty(); ++attempt)
        {
            const int number = 150 + static_cast<int> ((::getpid() + attempt * 7) % 700);
            if (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists() || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;
            const auto candidate = ":" + juce::String (number);
            // -noreset: the server would start afresh whenever its last client
            // leaves (the check below is one), turning clients away meanwhile.
            server_ = std::make_unique<Spawned> (std::vector<std::string> { "Xvfb", candidate.toStdString(), "-screen", "0",
                                                                            "1920x1080x24", "-nolisten", "tcp", "-noreset" });
            // Its socket comes before it takes connections: a client may connect only then.
            if (waitFor ([&] { return ! server_->running() || xlib_.accepts (candidate); }) && server_->running())
                name_ = candidate;
            else
                server_.reset();
        }
        if (name_.isEmpty())
            return;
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
    // Generous: a loaded machine starts a server and a window manager slowly.
    static bool waitFor (const std::function<bool()>& ready)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (ready())
                return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

    Xlib xlib_;
    std::unique_ptr<Spawned> server_, windowManager_;
    juce::String name_;
    bool managed_ = false;
};

// Counts every X error in the process (the host's connection and the
// plug-in's), printing what failed; the handler in place before comes back.
class XErrorCounter
{
public:
    explicit XErrorCounter (Xlib& xlib) : xlib_ (xlib) { previous_ = xlib_.setErrorHandler (count); }
    ~XErrorCounter() { xlib_.setErrorHandler (previous_); }

    static int errors() { return errors_.load(); }

private:
    static int count (void*, Xlib::ErrorEvent* event)
    {
        ++errors_;
        std::fprintf (stderr, "X error %d for request %d.%d on resource 0x%lx (serial %lu)\n", event->error_code,
                      event->request_code, event->minor_code, event->resourceid, event->serial);
        return 0;
    }

    Xlib& xlib_;
    Xlib::ErrorHandler previous_ = nullptr;
    static inline std::atomic<int> errors_ { 0 };
};

// Runs blocks of a playing transport while the message loop turns.
void runFor (Vst3TestHost& host, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        host.process (kTestBlock);
        pumpMessages (10);
    }
}

void openAndCloseManyTimes()
{
    Xlib xlib;
    ASSERT_TRUE (xlib.ready());
    PackFolder pack;
    pack.add ("kick.wav", 12000);
    pack.add ("snare.wav", 9000);

    Vst3TestHost host;
    const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    host.prepare (kTestRate, kTestBlock);
    host.play (120.0);

    // The test host's own window code walks the same windows: it is made as
    // tolerant as the plug-in's, so what is counted below is not the harness's.
    zib::velka::makeWindowTreeWalksTolerant();
    void* pointerDisplay = xlib.openDisplay (nullptr);
    ASSERT_NE (pointerDisplay, nullptr);
    XErrorCounter counter (xlib);

    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        auto* editor = host.openEditor();
        ASSERT_NE (editor, nullptr);
        runFor (host, 150);

        // The pointer crosses the pads and the header; now and then it rests
        // long enough for a tooltip to show.
        const auto area = editor->getScreenBounds();
        for (const auto& [fx, fy] : { std::pair { 0.3f, 0.15f }, std::pair { 0.6f, 0.5f }, std::pair { 0.77f, 0.08f } })
        {
            xlib.warpPointer (pointerDisplay, 0, xlib.defaultRoot (pointerDisplay), 0, 0, 0, 0,
                              area.getX() + juce::roundToInt (fx * static_cast<float> (area.getWidth())),
                              area.getY() + juce::roundToInt (fy * static_cast<float> (area.getHeight())));
            xlib.flush (pointerDisplay);
            runFor (host, 40);
        }
        runFor (host, cycle % 4 == 0 ? kTooltipRestMs : 100);

        // Closed as a host that keeps the editor does it, then as one that destroys it.
        if (cycle % 2 == 0)
        {
            host.editorWindow()->setVisible (false);
            runFor (host, 60);
            host.editorWindow()->setVisible (true);
            runFor (host, 100);
            host.editorWindow()->setVisible (false);
            runFor (host, 30);
        }
        host.closeEditor();
        runFor (host, 60);
    }
    runFor (host, 300);
    xlib.closeDisplay (pointerDisplay);
    EXPECT_EQ (XErrorCounter::errors(), 0);
}

const bool kRegistered = registerChildTest (kChildRunVariable, "EditorUnderWindowManager", "OpensAndClosesManyTimesWithoutAnXError",
                                            __FILE__, __LINE__, openAndCloseManyTimes);

TEST (EditorUnderWindowManager, ChildRunOpensAndClosesWithoutAnXError)
{
    if (isChildRun (kChildRunVariable))
        GTEST_SKIP() << "already the child run";

    PrivateDesktop desktop;
    ASSERT_TRUE (desktop.name().isNotEmpty()) << "Xvfb and openbox (scripts/setup-deps.sh) must start";

    const auto child = runChildTest (kChildRunVariable, "EditorUnderWindowManager.OpensAndClosesManyTimesWithoutAnXError",
                                     { "DISPLAY=" + desktop.name() });
    ASSERT_TRUE (child.started);
    EXPECT_TRUE (child.passed()) << child.output;
    EXPECT_FALSE (child.output.contains ("X error")) << child.output;
}
} // namespace

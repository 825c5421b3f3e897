#pragma once

// A bare VST3 host, for what JUCE's own hosting keeps to itself: it loads a
// bundle's module and talks to the plug-in's component and controller through
// the SDK's interfaces, with a component handler, plug frames and a run loop
// of the test's own. It shows how a plug-in calls back into its host: from
// inside which call, on which thread, and which run loop it leaves.
//
// Like a DAW, it gives every view the same run loop, and the thread that
// attaches a view and turns the run loop (dispatch) is the host's message
// thread. Until a view is attached the plug-in runs its messages on a thread
// of its own. Linux only; views need an X display.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zib::test
{
// A parameter's id as VST3 numbers it (Steinberg::Vst::ParamID).
using ParamId = std::uint32_t;

// The host's one run loop: what the plug-in registered with it, and a turn of it.
class RawRunLoop;

// What the host's component handler heard: restarts and edits.
struct RestartLog
{
    // restartComponent calls made by the thread holding the host's lock,
    // from inside a call the host made under it: a host that takes its lock
    // in restartComponent (Ardour does) waits on itself there forever.
    std::atomic<int> whileLocked { 0 };
    // Calls that waited for the lock, as a host's would.
    std::atomic<int> afterwards { 0 };
    // The flags of every call.
    std::atomic<int> flags { 0 };
    // Calls from a thread other than the host's message thread (the one that
    // made the instance): VST3 hosts take this call on their UI thread only.
    std::atomic<int> offHostThread { 0 };
    // performEdit calls: values the host takes for the user's own edits (it
    // records them as automation in write or touch mode and marks the
    // preset changed).
    std::atomic<int> edits { 0 };
    // beginEdit and endEdit calls: the user's gestures on a control.
    std::atomic<int> gestures { 0 };
};

class RawVst3Instance
{
public:
    // Loads the bundle's module (once per process) and makes one instance:
    // component and controller, initialised and connected as a host does,
    // the host giving the plug-in the name asked for.
    explicit RawVst3Instance (const juce::File& bundle, const juce::String& hostName = "Raw test host");
    ~RawVst3Instance();

    RawVst3Instance (const RawVst3Instance&) = delete;
    RawVst3Instance& operator= (const RawVst3Instance&) = delete;

    // Empty when it loaded; otherwise why not.
    const juce::String& error() const { return error_; }

    // The component's state, as a host saves it.
    juce::MemoryBlock componentState();
    // What a preset load saw inside its own call.
    struct HostRestore
    {
        // setComponentState answered success: a host such as Ardour then
        // reads every value back before it lets go of its lock, and only
        // values arriving later count as edits there.
        bool controllerAnsweredOk = false;
        // The automatable parameters' values, read right after
        // setComponentState with the lock still held (automatableParameters order).
        std::vector<double> valuesInsideTheCall;
    };

    // Restores a state as a host loading a preset does: component, then
    // controller, with the host's lock held around both calls.
    HostRestore restoreUnderHostLock (const juce::MemoryBlock& state);

    const RestartLog& restarts() const { return *restarts_; }

    // The controller's parameters as a host reads and sets them (normalised).
    std::vector<ParamId> automatableParameters();
    double parameter (ParamId id);
    void setParameter (ParamId id, double normalised);

    // Opens the editor's view in a desktop window of the host's, its frame
    // handing out the shared run loop; closeView removes it as hosts do.
    bool openView();
    void closeView();

    // The host's run loop, shared by every instance's view.
    static RawRunLoop& runLoop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::shared_ptr<RestartLog> restarts_;
    juce::String error_;
};

class RawRunLoop
{
public:
    // File descriptors the plug-in has registered with the loop right now.
    int registeredDescriptors() const;
    // Turns the loop for a while on this thread (the host's message thread):
    // every registered descriptor that is ready is handed to its handler.
    void dispatchFor (int milliseconds);

    struct Impl;
    Impl& impl() { return *impl_; }

    RawRunLoop();
    ~RawRunLoop();

private:
    std::unique_ptr<Impl> impl_;
};
} // namespace zib::test

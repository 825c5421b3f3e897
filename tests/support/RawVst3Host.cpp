/*
 * Loads a VST3 module straight from its bundle and plays the host to it through the SDK's bare
 * interfaces, so that a test can see what the plug-in asks of a host and on which thread. An
 * instance makes the component, then the controller that the component names, connects the two and
 * hands over a component handler; its destructor undoes this. The handler and the state restore
 * share one lock, which lets restart requests made inside the restoring call be told from the
 * others. Editor views register their descriptors with a single run loop, whose handlers run on
 * the thread that calls dispatchFor.
 */
#include "support/RawVst3Host.h"

// Keeps JUCE's header to the SDK's declarations; without the switch it would also pull SDK source
// files into this translation unit.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace zib::test
{
namespace
{
using Steinberg::FUnknown;
using Steinberg::kResultOk;
using Steinberg::TUID;
using Steinberg::tresult;
using Steinberg::uint32;

// The objects here live as long as the host keeps them; the plug-in's
// references to them need no counting.
#define RAW_HOST_UNCOUNTED                                                                                                                 \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                                     \
    uint32 PLUGIN_API release() override { return 1; }

// Serves queryInterface for an object with a single interface: it answers to that interface and to
// FUnknown. The caller names the interface explicitly, so the pointer stored is already converted
// to the type asked for. No reference is added because the counts here are fixed.
template <typename Interface>
tresult answer (Interface* self, const TUID asked, void** object)
{
    if (Steinberg::FUnknownPrivate::iidEqual (asked, Interface::iid) || Steinberg::FUnknownPrivate::iidEqual (asked, FUnknown::iid))
    {
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return Steinberg::kNoInterface;
}

// The plug-in module, loaded once per process and never unloaded (its
// threads and the other hosts in the process may still use it).
Steinberg::IPluginFactory* factoryOf (const juce::File& bundle, juce::String& error)
{
    // Keyed by the bundle's full path. The map has no lock of its own, so two threads must not
    // load modules at once. Failures are not stored, so a later call with the same bundle tries
    // again.
    static std::map<juce::String, Steinberg::IPluginFactory*> factories;
    const auto key = bundle.getFullPathName();
    if (auto found = factories.find (key); found != factories.end())
        return found->second;

    // A bundle named Foo.vst3 gives Contents/x86_64-linux/Foo.so.
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    void* module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        error = "cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
        return nullptr;
    }
    using Entry = bool (*) (void*);
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    // ModuleEntry takes the dlopen handle and has to succeed before the factory is asked for. The
    // test below checks both symbols first, so a module lacking either one is not entered.
    auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || ! entry (module))
    {
        error = "the module has no VST3 entry points";
        return nullptr;
    }
    auto* factory = getFactory();
    if (factory == nullptr)
        error = "the module gives no factory";
    else
        factories[key] = factory;
    return factory;
}

// The host's lock around a state restore, and who holds it.
struct HostLock
{
    // Not recursive: a thread that already holds it must not lock it again, which is why the
    // holder is recorded beside it.
    std::mutex mutex;
    // Atomic because restartComponent reads it without taking the mutex. The default id belongs to
    // no running thread, so it matches no caller while the lock is free.
    std::atomic<std::thread::id> holder {};
};

// The host's name for the plug-in; it makes no objects for it (JUCE's
// component and controller in one module connect without messages).
class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    explicit HostApplication (juce::String name) : name_ (std::move (name)) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override { return answer<IHostApplication> (this, asked, object); }
    RAW_HOST_UNCOUNTED

    tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
    {
        // Zeroed, and filled with at most 127 of its 128 units, so a longer name is cut and still
        // ends in a zero. The size copied is taken from this array because the parameter is a mere
        // pointer, whose sizeof would be that of an address.
        Steinberg::Vst::String128 ours {};
        const auto text = name_.toUTF16();
        for (int i = 0; i < 127 && text[i] != 0; ++i)
            ours[i] = static_cast<Steinberg::Vst::TChar> (text[i]);
        std::memcpy (name, ours, sizeof (ours));
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

private:
    const juce::String name_;
};

class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    // The constructing thread counts as the host's thread, so the instance has to be built on the
    // thread that later drives it, or the off-thread count means nothing.
    ComponentHandler (HostLock& lock, RestartLog& log) : lock_ (lock), log_ (log), hostThread_ (std::this_thread::get_id()) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override { return answer<IComponentHandler> (this, asked, object); }
    RAW_HOST_UNCOUNTED

    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override
    {
        // The begin and the end of an edit both count here, so one complete gesture adds two.
        ++log_.gestures;
        return kResultOk;
    }
    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        ++log_.edits;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override
    {
        ++log_.gestures;
        return kResultOk;
    }

    tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        // Counted before the lock is looked at, so a call from another thread shows up here as
        // well as under one of the two counts below.
        if (std::this_thread::get_id() != hostThread_)
            ++log_.offHostThread;
        // Flags gather over calls: 4 and then 8 leave 12. The log tells which flags were seen, not
        // how often.
        log_.flags.fetch_or (flags);
        // A host that locks here: the thread holding the lock would wait on
        // itself (counted instead); any other waits its turn.
        if (lock_.holder.load() == std::this_thread::get_id())
        {
            ++log_.whileLocked;
            return kResultOk;
        }
        // During a restore, a call from another thread blocks here until the restoring scope ends
        // and is counted after that. With no restore running the lock is free and the call is
        // counted at once.
        const std::lock_guard<std::mutex> taken (lock_.mutex);
        ++log_.afterwards;
        return kResultOk;
    }

private:
    HostLock& lock_;
    RestartLog& log_;
    const std::thread::id hostThread_;
};

// The host's side of an open editor. On Linux a VST3 view finds the host's run loop by querying
// its frame, so this object answers for an interface that it does not implement itself.
class PlugFrame final : public Steinberg::IPlugFrame
{
public:
    explicit PlugFrame (Steinberg::Linux::IRunLoop& loop) : loop_ (loop) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::Linux::IRunLoop::iid))
        {
            *object = &loop_;
            return kResultOk;
        }
        return answer<IPlugFrame> (this, asked, object);
    }
    RAW_HOST_UNCOUNTED

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* size) override
    {
        // Agrees to the size at once by calling back into the view within the same call. The
        // window around the view keeps the size openView gave it.
        return view != nullptr && size != nullptr ? view->onSize (size) : Steinberg::kInvalidArgument;
    }

private:
    Steinberg::Linux::IRunLoop& loop_;
};
} // namespace

// The list of handler and descriptor pairs behind RawRunLoop. The mutex guards the list alone and
// is not held while a handler runs, so a handler may register or unregister from inside its own
// callback.
struct RawRunLoop::Impl final : public Steinberg::Linux::IRunLoop
{
    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override { return answer<IRunLoop> (this, asked, object); }
    RAW_HOST_UNCOUNTED

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Drops every entry of the handler, whatever its descriptor; a handler that was not
        // registered is answered with success too.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }

    // JUCE's wrapper hands its descriptors to the loop and keeps its timers.
    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval) override
    {
        return Steinberg::kNotImplemented;
    }
    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler*) override { return Steinberg::kNotImplemented; }

    bool stillRegistered (const std::pair<Steinberg::Linux::IEventHandler*, int>& entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Compares handler and descriptor together, so a handler that has meanwhile moved to
        // another descriptor does not match its old entry.
        return std::find (handlers.begin(), handlers.end(), entry) != handlers.end();
    }

    std::mutex mutex;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
};

RawRunLoop::RawRunLoop() : impl_ (std::make_unique<Impl>()) {}
RawRunLoop::~RawRunLoop() = default;

int RawRunLoop::registeredDescriptors() const
{
    const std::lock_guard<std::mutex> lock (impl_->mutex);
    // Counts entries, so one handler with two descriptors counts as two.
    return static_cast<int> (impl_->handlers.size());
}

// Runs the handlers on the calling thread until the time is up. The time is checked between
// rounds, so a call may overrun by one wait of about 5 ms plus whatever the handlers take; with 0
// it returns without dispatching.
void RawRunLoop::dispatchFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Works on a copy: registering from a handler takes the same mutex and would deadlock if
        // it were still held. Each round copies afresh and so picks up new entries.
        std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
        {
            const std::lock_guard<std::mutex> lock (impl_->mutex);
            handlers = impl_->handlers;
        }
        std::vector<pollfd> fds;
        // Keeps the order of the handlers, since the loop below pairs the two lists by index.
        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });
        if (fds.empty())
        {
            juce::Thread::sleep (5);
            continue;
        }
        // Both a timeout (0) and an error such as an interrupting signal (-1) lead to another
        // round.
        if (poll (fds.data(), fds.size(), 5) <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i)
            // A handler may change what is registered while it runs.
            if ((fds[i].revents & POLLIN) != 0 && impl_->stillRegistered (handlers[i]))
                handlers[i].first->onFDIsSet (handlers[i].second);
    }
}

RawRunLoop& RawVst3Instance::runLoop()
{
    // Built at the first call and shared by all instances, so dispatching for one runs the
    // handlers of the others as well.
    static RawRunLoop loop;
    return loop;
}

// What one instance holds of the plug-in and lends to it. The raw pointers each stand for a
// reference that the instance must release itself. The lock is declared before the handler, which
// refers to it, and so is destroyed after it.
struct RawVst3Instance::Parts
{
    explicit Parts (const juce::String& hostName) : host (hostName) {}

    HostApplication host;
    HostLock lock;
    std::unique_ptr<ComponentHandler> handler;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    Steinberg::IPlugView* view = nullptr;
    std::unique_ptr<PlugFrame> frame;
    std::unique_ptr<juce::Component> window;
};

// Stops at the first step that fails, leaving a message in error_ and the later pointers null; the
// other methods and the destructor check for those nulls.
RawVst3Instance::RawVst3Instance (const juce::File& bundle, const juce::String& hostName)
    : parts_ (std::make_unique<Parts> (hostName)), restarts_ (std::make_shared<RestartLog>())
{
    parts_->handler = std::make_unique<ComponentHandler> (parts_->lock, *restarts_);
    auto* factory = factoryOf (bundle, error_);
    if (factory == nullptr)
        return;

    // Takes the first class in the audio effect category. The result of createInstance is not
    // looked at; the null check below catches a failure.
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, reinterpret_cast<void**> (&parts_->component));
            break;
        }
    }
    if (parts_->component == nullptr || parts_->component->initialize (&parts_->host) != kResultOk)
    {
        error_ = "no audio component";
        return;
    }
    // The component names the class of its controller. The conditions run in order, so the id is
    // filled before it is used and initialize is reached with a controller in hand.
    TUID controllerId {};
    if (parts_->component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, reinterpret_cast<void**> (&parts_->controller))
               != kResultOk
        || parts_->controller == nullptr || parts_->controller->initialize (&parts_->host) != kResultOk)
    {
        error_ = "no edit controller";
        return;
    }
    // Each successful query adds a reference, which the destructor gives back.
    parts_->component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&parts_->componentPoint));
    parts_->controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&parts_->controllerPoint));
    if (parts_->componentPoint == nullptr || parts_->controllerPoint == nullptr)
    {
        error_ = "component and controller cannot be connected";
        return;
    }
    parts_->componentPoint->connect (parts_->controllerPoint);
    parts_->controllerPoint->connect (parts_->componentPoint);
    parts_->controller->setComponentHandler (parts_->handler.get());
}

RawVst3Instance::~RawVst3Instance()
{
    // The view came from the controller, so it goes before the controller is terminated.
    closeView();
    if (parts_->componentPoint != nullptr && parts_->controllerPoint != nullptr)
    {
        parts_->componentPoint->disconnect (parts_->controllerPoint);
        parts_->controllerPoint->disconnect (parts_->componentPoint);
    }
    for (auto* point : { parts_->componentPoint, parts_->controllerPoint })
        if (point != nullptr)
            point->release();
    if (parts_->controller != nullptr)
    {
        // Takes the handler back first: it dies with parts_, and the plug-in must not keep a
        // pointer to it.
        parts_->controller->setComponentHandler (nullptr);
        parts_->controller->terminate();
        parts_->controller->release();
    }
    if (parts_->component != nullptr)
    {
        parts_->component->terminate();
        parts_->component->release();
    }
}

juce::MemoryBlock RawVst3Instance::componentState()
{
    // Reference counted and born with one reference, so it is released rather than deleted, after
    // its bytes are copied out. The result is empty when there is no component or getState fails.
    auto* stream = new Steinberg::MemoryStream();
    juce::MemoryBlock state;
    if (parts_->component != nullptr && parts_->component->getState (stream) == kResultOk)
        state.append (stream->getData(), static_cast<std::size_t> (stream->getSize()));
    stream->release();
    return state;
}

RawVst3Instance::HostRestore RawVst3Instance::restoreUnderHostLock (const juce::MemoryBlock& state)
{
    HostRestore seen;
    if (parts_->component == nullptr || parts_->controller == nullptr)
        return seen;
    // Gathered before the lock is taken, so that under it the controller is asked for nothing but
    // the values.
    const auto ids = automatableParameters();
    // Reads the caller's block in place without owning it, so the block has to outlive the stream.
    auto* stream = new Steinberg::MemoryStream (const_cast<void*> (state.getData()), static_cast<Steinberg::TSize> (state.getSize()));
    {
        const std::lock_guard<std::mutex> locked (parts_->lock.mutex);
        // Set after locking and cleared before unlocking, so a restart request from within these
        // calls is recognised as coming from the lock's own holder.
        parts_->lock.holder = std::this_thread::get_id();
        parts_->component->setState (stream);
        // The component has moved the read position; the controller must get the same state from
        // its start.
        stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        seen.controllerAnsweredOk = parts_->controller->setComponentState (stream) == kResultOk;
        // Read while the lock is still held, to show what a host sees before the restoring call is
        // over. The values follow the order of automatableParameters().
        for (const auto id : ids)
            seen.valuesInsideTheCall.push_back (parts_->controller->getParamNormalized (id));
        parts_->lock.holder = std::thread::id();
    }
    stream->release();
    return seen;
}

std::vector<ParamId> RawVst3Instance::automatableParameters()
{
    // ParamId is declared apart from the SDK's type; this stops the build if the two ever differ.
    static_assert (std::is_same_v<ParamId, Steinberg::Vst::ParamID>);
    std::vector<ParamId> ids;
    if (parts_->controller == nullptr)
        return ids;
    for (Steinberg::int32 i = 0; i < parts_->controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (parts_->controller->getParameterInfo (i, info) == kResultOk && (info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0)
            ids.push_back (info.id);
    }
    return ids;
}

double RawVst3Instance::parameter (ParamId id)
{
    // Normalised values lie from 0 to 1, so -1 can stand for a missing controller.
    return parts_->controller != nullptr ? parts_->controller->getParamNormalized (id) : -1.0;
}

void RawVst3Instance::setParameter (ParamId id, double normalised)
{
    // Tells the controller alone; no parameter change is queued for the component here.
    if (parts_->controller != nullptr)
        parts_->controller->setParamNormalized (id, normalised);
}

// Refuses a second view while one is open. If attaching fails the view stays held, so closeView
// has to run before another try.
bool RawVst3Instance::openView()
{
    if (parts_->controller == nullptr || parts_->view != nullptr)
        return false;
    parts_->view = parts_->controller->createView (Steinberg::Vst::ViewType::kEditor);
    if (parts_->view == nullptr)
        return false;
    Steinberg::ViewRect size {};
    parts_->view->getSize (&size);
    parts_->window = std::make_unique<juce::Component>();
    // A view that reports no size leaves the rectangle at zero, which becomes a window of 1 by 1.
    parts_->window->setSize (std::max (1, size.getWidth()), std::max (1, size.getHeight()));
    // Creates the native window; before this there is no handle to give to attached.
    parts_->window->addToDesktop (0);
    parts_->window->setVisible (true);
    parts_->frame = std::make_unique<PlugFrame> (runLoop().impl());
    // Set before attaching, so the view can already reach the run loop while it attaches.
    parts_->view->setFrame (parts_->frame.get());
    return parts_->view->attached (parts_->window->getWindowHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) == kResultOk;
}

void RawVst3Instance::closeView()
{
    if (parts_->view == nullptr)
        return;
    // The view is detached while its frame and parent window still exist, and those two go last.
    // Without an open view the method does nothing, so the destructor can call it in any state.
    parts_->view->removed();
    parts_->view->setFrame (nullptr);
    parts_->view->release();
    parts_->view = nullptr;
    parts_->frame.reset();
    parts_->window.reset();
}
} // namespace zib::test

#pragma once

// What a save writes, kept up to date by the side that edits the state, so
// that a save on any thread returns at once and holds every edit made before
// it. While a restore waits for the message thread or runs, the state is
// that restore's text; otherwise it is the parts the project document is
// built from, as taken at the last edit: the model, the kit's record of the
// pads with the delay's tempo sync, the engine's settings and the pads'
// sample references; a pad whose sound an open window still fetches holds
// its file.
//
// take and restoring: the thread editing the state (the message thread, or
// a host's thread restoring while no window is open). read: any thread. The
// lock is held only to swap or copy a pointer.

#include "window/StateParts.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zib::velka
{
class StateSnapshot
{
public:
    using Parts = StateParts;

    // What a save reads: a restore's text, or else the parts.
    struct Saved
    {
        std::optional<std::string> restoring;
        // The restore waits for the message thread, and its model will
        // follow what the host's parameters hold when it runs.
        bool restoringFollowsHost = false;
        std::shared_ptr<const Parts> parts;
    };

    // The state as it is now; it ends a restore's turn.
    void take (Parts parts);
    // A restore under way: its text is the state until the next take.
    void restoring (std::string text, bool followsHost);
    // A restore that ended without a new take: the last parts are the state again.
    void endRestoring() noexcept;
    Saved read() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const Parts> parts_ = std::make_shared<const Parts>(); // guarded by lock_
    std::shared_ptr<const std::string> restoring_;                         // guarded by lock_
    bool restoringFollowsHost_ = false;                                    // guarded by lock_
};
} // namespace zib::velka

#pragma once

// The process-wide active theme and the resolved colour of every token.
// Message thread only, no locks: widgets call resolve() while painting (it
// never allocates), the active-theme functions and the theme studio change the
// definition, and every change re-resolves all tokens and calls the listeners
// synchronously.

#include "ui/theme/Palette.h"
#include "ui/theme/ThemeTokens.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zib::ui
{
// One theme: identity, texts, palette and the theme's own token assignments.
// A token without an entry, or whose entry has a negative slot, takes its
// default assignment over the default palette.
struct ThemeDefinition
{
    std::string id;
    std::string name;
    std::string description;
    std::string inspiration;
    ThemePalette palette;
    TokenAssignments assignments;
    std::vector<std::string> warnings;
};

// A token's colour in a definition, without touching the registry: opaque
// black for an id outside the catalogue, transparent black for a fully
// transparent result.
juce::Colour resolveToken (const ThemeDefinition& definition, std::string_view id);

class ThemeRegistry
{
public:
    // Built on first call (thread-safe), holding the "default" definition.
    static ThemeRegistry& instance();

    // Each of these ends in rebuild(), so listeners hear every change once.
    void setTheme (const ThemeDefinition& definition);
    void setPalette (const ThemePalette& palette);
    // An id outside the catalogue only adds a warning to the active definition.
    void setAssignment (std::string_view id, const TokenAssignment& assignment);
    void clearAssignment (std::string_view id);

    static bool isKnownToken (std::string_view id) noexcept;

    // The registry's own copy; later changes update it in place.
    const ThemeDefinition& theme() const noexcept { return active_; }
    const ThemePalette& palette() const noexcept { return active_.palette; }

    // The resolved colour of a catalogue id, opaque black for any other id.
    // Never allocates.
    juce::Colour resolve (std::string_view id) const noexcept;

    // The active definition's assignment when it has one with slot >= 0,
    // else the token's default.
    TokenAssignment assignmentFor (std::string_view id) const noexcept;
    static TokenAssignment defaultAssignmentFor (std::string_view id) noexcept;
    // True when the active definition assigns the token differently from its
    // default (slot, variant or exact alpha).
    bool hasCustomAssignment (std::string_view id) const noexcept;

    // The 112-row catalogue in its fixed order.
    static const std::vector<TokenInfo>& tokenInfo();

    // Ids count up from 1 and are never reused.
    int addListener (std::function<void()> listener);
    void removeListener (int id);

    // Re-resolves every token from the active definition, then notifies.
    void rebuild();
    // Calls each listener registered when the pass starts and still
    // registered at its turn; listeners may add or remove listeners.
    void notifyListeners();

    ThemeRegistry (const ThemeRegistry&) = delete;
    ThemeRegistry& operator= (const ThemeRegistry&) = delete;

private:
    ThemeRegistry();

    ThemeDefinition active_;
    std::array<juce::Colour, kTokenCount> resolved_ {}; // by catalogue position
    std::map<int, std::function<void()>> listeners_;
    int nextListenerId_ = 1;
};
} // namespace zib::ui

namespace zib::velka
{
// Ring colours, read from the registry's resolved tokens at every call.
// i is clamped to 0..4: rings 0..3 and the centre voice (4).
juce::Colour ringAccent (int i);
juce::Colour cellBeat (int i);
// An empty cell of ring i: halfway to the window colour on a light theme,
// else the ring colour at 30 % of its alpha.
juce::Colour cellEmpty (int i);
juce::Colour cellTriggered (int i);
juce::Colour playhead();
} // namespace zib::velka

/*
 * Turns a theme's token assignments into finished colours and tells listeners when they may have
 * changed. The registry holds one active theme; an accepted change edits it and calls rebuild(),
 * which resolves the whole catalogue into resolved_ and then runs the listeners, so resolve() is
 * just an index lookup. resolveToken() gives the same answer for a definition that is not active,
 * without the cache. The zib::velka functions at the end ask the registry on each call and so
 * follow a theme change without state of their own.
 */
#include "ui/theme/ThemeRegistry.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
const juce::Colour kUnknownTokenColour { 0xff000000 };
const juce::Colour kTransparentBlack { 0x00000000 };

// Tokens without a theme assignment resolve over this palette, whatever the
// theme's own palette holds.
const ThemePalette& sharedDefaultPalette()
{
    static const ThemePalette palette = defaultThemePalette();
    return palette;
}

// Expects a known id: callers check tokenIndex() or take the id from the catalogue. A negative
// slot counts as no assignment.
juce::Colour resolveKnownToken (const ThemeDefinition& definition, std::string_view id)
{
    const auto own = definition.assignments.find (id);
    const auto colour = own != definition.assignments.end() && own->second.slot >= 0
                            ? resolveAssignment (definition.palette, own->second)
                            : resolveAssignment (sharedDefaultPalette(), defaultAssignment (id));
    // Any fully transparent result becomes the same value: 0x00ffffff turns into 0x00000000, so
    // leftover RGB cannot make two invisible colours differ.
    return colour.getAlpha() == 0 ? kTransparentBlack : colour;
}

ThemeDefinition initialDefinition()
{
    ThemeDefinition definition;
    definition.id = "default";
    definition.name = "Default";
    // No assignments are set, so each token takes its default.
    definition.palette = defaultThemePalette();
    return definition;
}
} // namespace

juce::Colour resolveToken (const ThemeDefinition& definition, std::string_view id)
{
    if (tokenIndex (id) < 0)
        return kUnknownTokenColour;
    return resolveKnownToken (definition, id);
}

ThemeRegistry& ThemeRegistry::instance()
{
    static ThemeRegistry registry;
    return registry;
}

ThemeRegistry::ThemeRegistry()
    : active_ (initialDefinition())
{
    // Fills resolved_ before the first resolve(); there are no listeners yet.
    rebuild();
}

void ThemeRegistry::setTheme (const ThemeDefinition& definition)
{
    active_ = definition;
    rebuild();
}

void ThemeRegistry::setPalette (const ThemePalette& palette)
{
    // Moves only the tokens the theme assigns itself; the others resolve over the shared default
    // palette and keep their colours.
    active_.palette = palette;
    rebuild();
}

void ThemeRegistry::setAssignment (std::string_view id, const TokenAssignment& assignment)
{
    if (! isKnownToken (id))
    {
        // The theme is unchanged apart from this warning, so there is no rebuild and no listener
        // runs.
        active_.warnings.push_back ("setAssignment: unknown token '" + std::string (id) + "' ignored");
        return;
    }
    active_.assignments.insert_or_assign (std::string (id), assignment);
    rebuild();
}

void ThemeRegistry::clearAssignment (std::string_view id)
{
    if (const auto found = active_.assignments.find (id); found != active_.assignments.end())
        active_.assignments.erase (found);
    // Runs even when nothing was erased, so listeners are called either way.
    rebuild();
}

bool ThemeRegistry::isKnownToken (std::string_view id) noexcept
{
    return tokenIndex (id) >= 0;
}

juce::Colour ThemeRegistry::resolve (std::string_view id) const noexcept
{
    const int index = tokenIndex (id);
    return index < 0 ? kUnknownTokenColour : resolved_[static_cast<std::size_t> (index)];
}

TokenAssignment ThemeRegistry::assignmentFor (std::string_view id) const noexcept
{
    const auto own = active_.assignments.find (id);
    // The same slot test as in resolveKnownToken(), so this is the assignment behind the resolved
    // colour.
    return own != active_.assignments.end() && own->second.slot >= 0 ? own->second : defaultAssignment (id);
}

TokenAssignment ThemeRegistry::defaultAssignmentFor (std::string_view id) noexcept
{
    return defaultAssignment (id);
}

bool ThemeRegistry::hasCustomAssignment (std::string_view id) const noexcept
{
    const auto own = active_.assignments.find (id);
    // An assignment that merely repeats the default does not count as custom.
    return own != active_.assignments.end() && own->second.slot >= 0 && own->second != defaultAssignment (id);
}

const std::vector<TokenInfo>& ThemeRegistry::tokenInfo()
{
    static const std::vector<TokenInfo> rows (tokenCatalogue().begin(), tokenCatalogue().end());
    return rows;
}

int ThemeRegistry::addListener (std::function<void()> listener)
{
    // Ids count up and are not reused, so an id in a running notification cannot come to mean a
    // newer listener.
    const int id = nextListenerId_++;
    listeners_.emplace (id, std::move (listener));
    return id;
}

void ThemeRegistry::removeListener (int id)
{
    listeners_.erase (id);
}

void ThemeRegistry::rebuild()
{
    const auto& catalogue = tokenCatalogue();
    // Relies on tokenIndex() returning the catalogue position, as resolve() reads resolved_ by
    // that index. The table must be complete before listeners run, because they may call
    // resolve().
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        resolved_[i] = resolveKnownToken (active_, catalogue[i].id);
    notifyListeners();
}

void ThemeRegistry::notifyListeners()
{
    // Listeners may add or remove listeners while they run: walk a snapshot of
    // the ids and look each one up again at its turn.
    std::vector<int> ids;
    ids.reserve (listeners_.size());
    for (const auto& entry : listeners_)
        ids.push_back (entry.first);

    // With ids 1, 2 and 3, if the first listener removes 3 and adds 4, only 1 and 2 run this time.
    // A listener that changes the theme starts a nested round, so it must not do so
    // unconditionally.
    for (const int id : ids)
    {
        const auto found = listeners_.find (id);
        if (found == listeners_.end() || ! found->second)
            continue;
        // Copy: the listener may remove itself while running.
        const auto listener = found->second;
        listener();
    }
}
} // namespace zib::ui

namespace zib::velka
{
namespace
{
constexpr int kRingColourCount = 5; // rings 0..3 and the centre voice
constexpr std::string_view kSeriesTokens[kRingColourCount] { "series.0", "series.1", "series.2", "series.3", "series.4" };

// Above this window brightness a theme counts as light.
constexpr float kLightWindowBrightness = 0.52f;
constexpr float kEmptyCellTowardsWindow = 0.5f;
constexpr float kEmptyCellAlpha = 0.3f;

const zib::ui::ThemeRegistry& registry() { return zib::ui::ThemeRegistry::instance(); }
} // namespace

juce::Colour ringAccent (int i)
{
    // Out-of-range rings take the nearest end: -1 gives "series.0" and 7 gives "series.4".
    return registry().resolve (kSeriesTokens[std::clamp (i, 0, kRingColourCount - 1)]);
}

juce::Colour cellBeat (int i)
{
    return ringAccent (i);
}

juce::Colour cellEmpty (int i)
{
    const auto ring = ringAccent (i);
    const auto window = registry().resolve ("surface.window");
    // Brightness is the largest RGB channel over 255: a grey window of 144 (0.56) counts as light
    // and mixes the ring halfway into the window colour, while 128 (0.50) counts as dark and keeps
    // the ring at 30% of its alpha.
    return window.getBrightness() > kLightWindowBrightness ? ring.interpolatedWith (window, kEmptyCellTowardsWindow)
                                                           : ring.withMultipliedAlpha (kEmptyCellAlpha);
}

// The ring index is ignored; triggered cells share one colour on all rings.
juce::Colour cellTriggered (int)
{
    return registry().resolve ("cell.active");
}

juce::Colour playhead()
{
    return registry().resolve ("playhead");
}
} // namespace zib::velka

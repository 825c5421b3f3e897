/*
 * Lets tests check JUCE components by their pixels and by their reactions to input. A scoped theme
 * gives colours that are easy to tell apart, the render functions paint a component into an image,
 * and the pixel functions count, compare or locate colours there. Gestures find the component
 * under a point in the root and call its mouse handlers directly, while typeKey and clickOnScreen
 * go through the window's peer and so need a real desktop window. The colour constants, the theme
 * registry, the look-and-feel, JUCE's current modifiers and the display lock are process-wide
 * state, so their scopes must nest and stay on the message thread.
 */
#include "support/WidgetTestKit.h"

#include "support/JuceTestEnvironment.h"
#include "ui/theme/BundledFonts.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#ifndef VELKA_TEST_OUTPUT_DIR
#error "VELKA_TEST_OUTPUT_DIR must be defined by the build"
#endif

namespace velka::test
{
namespace
{
// ---------------------------------------------------------------------------
// The test theme's colours: all on a grid of 0x33 steps, so any two differ by
// at least 0x33 in some channel. Widgets read the first block; the rest only
// has to stay out of its way.
struct ConstantColour
{
    // Points at the global constant itself, so the theme scope can both read the old colour and
    // write the new one through it.
    juce::Colour* constant;
    // Red, green and blue with the top byte left clear; opaque() adds the alpha.
    std::uint32_t rgb;
};

std::vector<ConstantColour> testConstants()
{
    using namespace ZIBColors;
    return {
        // Dark backgrounds.
        { &COLOR_WINDOW, 0x000033 },
        { &COLOR_SURFACE, 0x330000 },
        { &COLOR_SURFACE_HIGHER, 0x003300 },
        { &COLOR_CONTROL_INACTIVE, 0x330033 },
        { &COLOR_CHORD_BG, 0x333300 },
        { &COLOR_SLIDER_TRACK, 0x003333 },
        { &COLOR_SCROLLBAR_BG, 0x333333 },
        // Outlines.
        { &COLOR_BORDER, 0x666666 },
        { &COLOR_CONTROL_BORDER, 0x006666 },
        { &COLOR_CHORD_BORDER, 0x663300 },
        { &COLOR_KNOB_TRACK, 0x666600 },
        { &COLOR_SCROLLBAR_HANDLE, 0x660066 },
        // Text and marks.
        { &COLOR_TEXT, 0xffffcc },
        { &COLOR_TEXT_DIM, 0x99ccff },
        { &COLOR_CHECKBOX_MARK, 0xccffcc },
        // Accents and curves.
        { &COLOR_ACCENT, 0xff9900 },
        { &COLOR_ACCENT_ALERT, 0xff0000 },
        { &COLOR_ACCENT_SCALE, 0x0066ff },
        { &COLOR_ACCENT_BASS, 0x00ff00 },
        { &COLOR_SELECTION, 0xffff00 },
        { &COLOR_CONTROL_ACTIVE, 0x9900cc },
        { &COLOR_SLIDER_FILL, 0xff6699 },
        { &COLOR_SLIDER_THUMB, 0x66ffff },
        { &COLOR_KNOB, 0xcc6600 },
        { &COLOR_FILTER_CURVE, 0x00ccff },
        { &COLOR_DISTORTION_CURVE, 0xff3300 },
        { &COLOR_DELAY_CURVE, 0x00cc99 },
        { &COLOR_ANALOG_DELAY_CURVE, 0xcccc00 },
        { &COLOR_REVERB_CURVE, 0x9966ff },
        { &COLOR_CHORUS_CURVE, 0x3333ff },
        { &COLOR_COMP_LOW, 0xff00ff },
        { &COLOR_COMP_MID, 0x00ffcc },
        { &COLOR_COMP_HIGH, 0xcc3366 },
        { &COLOR_COMP_MONO, 0x6600ff },
        // Constants the widgets should not read; distinct so a wrong one shows.
        { &COLOR_SURFACE_DARKEST, 0x000099 },
        { &COLOR_SURFACE_CARD, 0x0000ff },
        { &COLOR_SURFACE_ELEVATED, 0x003399 },
        { &COLOR_SURFACE_BORDER, 0x0033ff },
        { &COLOR_TEXT_PRIMARY, 0x006633 },
        { &COLOR_ACCENT_PRIMARY, 0x0066cc },
        { &COLOR_FRETBOARD_WOOD, 0x009933 },
        { &COLOR_FRETBOARD_STRING, 0x009999 },
        { &COLOR_FRETBOARD_FRET, 0x00cc00 },
        { &COLOR_FRETBOARD_LABEL, 0x00cc66 },
        { &COLOR_FRETBOARD_LABEL_DIM, 0x00ff33 },
        { &COLOR_FRETBOARD_NUT, 0x00ff99 },
        { &COLOR_FRETBOARD_CHORD, 0x330099 },
        { &COLOR_FRETBOARD_ROOT, 0x3300ff },
        { &COLOR_PIANO_WHITE_KEY, 0x333399 },
        { &COLOR_PIANO_BLACK_KEY, 0x336600 },
        { &COLOR_PIANO_KEY_BORDER, 0x336666 },
        { &COLOR_PIANO_SEPARATOR, 0x3366cc },
        { &COLOR_PIANO_HIGHLIGHT_CHORD, 0x339900 },
        { &COLOR_PIANO_HIGHLIGHT_BASS, 0x339966 },
        { &COLOR_PIANO_HIGHLIGHT_SCALE, 0x3399cc },
        { &COLOR_PIANO_SCALE_TONE, 0x33cc00 },
        { &COLOR_CHECKBOX_FILL, 0x33cc66 },
        { &COLOR_ROOT_DOT, 0x33cccc },
        { &COLOR_MUTED_DOT, 0x33ff00 },
        { &COLOR_OPEN_DOT, 0x33ff66 },
        { &COLOR_ACTIVE_SPEAKER, 0x33ffcc },
        { &COLOR_INACTIVE_SPEAKER, 0x660000 },
        { &COLOR_MIDI_SPEAKER, 0x660099 },
        { &COLOR_BASS_NOTE, 0x663333 },
        { &COLOR_FRET_MARKER, 0x663399 },
        { &COLOR_FRET_MARKER_DOUBLE, 0x6633ff },
        { &COLOR_FRETBOARD_SCALE_TONE, 0x666699 },
        { &COLOR_CHORD_CELL_FILL, 0x6666ff },
        { &COLOR_CHORD_CELL_OUTLINE, 0x669933 },
        { &COLOR_CHORD_CELL_SELECTED, 0x669999 },
        { &COLOR_CHORD_CELL_PLAY_BAR, 0x6699ff },
        { &COLOR_CHORD_CELL_KEYBIND_ACCENT, 0x66cc33 },
        { &COLOR_CHORD_DETAILS_HEADER_BG, 0x66cc99 },
        { &COLOR_ADSR_1, 0x66ccff },
        { &COLOR_ADSR_2, 0x66ff33 },
        { &COLOR_ADSR_3, 0x66ffcc },
        { &COLOR_ADSR_4, 0x990033 },
        { &COLOR_SELECTION_OVERLAY, 0x990099 },
        { &COLOR_HOVER_OVERLAY, 0x993300 },
        { &COLOR_BG_LIGHT, 0x993366 },
        { &COLOR_ACCENT_ORANGE, 0x9933cc },
        { &COLOR_ACCENT_GOLD, 0x996633 },
        { &COLOR_TEXT_DIMMER, 0x996699 },
        { &COLOR_BORDER_DARK, 0x999900 },
        { &COLOR_MUTED, 0x999966 },
        { &COLOR_OPEN, 0x9999cc },
        { &COLOR_ROOT_GOLD, 0x99cc00 },
        { &COLOR_ROOT_GREEN, 0x99cc66 },
        { &COLOR_STRING, 0x99cccc },
        { &COLOR_FRET, 0x99ff66 },
        { &COLOR_DOT, 0x99ffcc },
        { &COLOR_KEY_BORDER, 0xcc0000 },
        { &COLOR_BLACK_KEY, 0xcc0066 },
        { &COLOR_WHITE_KEY, 0xcc00cc },
        { &COLOR_SCALE_HIGHLIGHT, 0xcc3300 },
        { &COLOR_NUT_LINE, 0xcc3399 },
        { &COLOR_HOVER, 0xcc33ff },
        { &COLOR_START_FRET, 0xcc6666 },
        { &COLOR_SUGG_BG, 0xcc66cc },
    };
}

struct TokenColour
{
    // Must equal the catalogue's id exactly. An id that matches nothing still takes up its palette
    // entry, but no token is assigned to it.
    const char* id;
    std::uint32_t rgb;
};

// The tokens the widgets and cards read, each with its own palette entry.
constexpr std::array<TokenColour, 10> kDistinctTokens { {
    { "surface.window", 0x000066 },
    { "textEditor.backgroundActive", 0x330066 },
    { "text.onActive", 0xffccff },
    { "series.0", 0xff6600 },
    { "series.1", 0x99ff00 },
    { "series.2", 0x0099ff },
    { "series.3", 0xff0099 },
    { "series.4", 0x66ff99 },
    { "playhead", 0xff99ff },
    { "harmony.outside", 0x996600 },
} };

// The remaining 38 palette entries, shared by every other token.
constexpr std::array<std::uint32_t, 38> kSharedTokenColours {
    0xcc9900, 0xcc9966, 0xcc99cc, 0xcccc33, 0xcccc99, 0xccccff, 0xccff33, 0xccff99, 0xff0033, 0xff00cc,
    0xff3366, 0xff33cc, 0xff6633, 0xff66cc, 0xff9933, 0xff9999, 0xffcc00, 0xffcc66, 0xffcccc, 0xffff66,
    0x0000cc, 0x003366, 0x0033cc, 0x006600, 0x006699, 0x009900, 0x009966, 0x0099cc, 0x00cc33, 0x00cccc,
    0x00ff66, 0x00ffff, 0x3300cc, 0x333366, 0x3333cc, 0x336633, 0x336699, 0x3366ff,
};

// Sets the alpha byte by OR, so 0x000066 becomes 0xff000066.
juce::Colour opaque (std::uint32_t rgb) { return juce::Colour (0xff000000u | rgb); }

// Variants in one palette slot. With 10 distinct and 38 shared colours there are 48 entries, which
// fill 48 / 3 = 16 slots.
constexpr int kVariants = 3;

// Palette entry n (0..47) is slot n / 3, variant n % 3.
zib::ui::TokenAssignment assignmentOf (int entry)
{
    // Entry 10 gives slot 3, variant 1. The cast needs PaletteVariant to number its values in the
    // order shade() uses (dark 0, base 1, light 2), or a token would resolve to a neighbouring
    // colour of its slot.
    return { entry / kVariants, static_cast<zib::ui::PaletteVariant> (entry % kVariants), 1.0f };
}

// Returns a reference so that the caller can assign the colour through it; any variant other than
// 0 or 1 means light.
juce::Colour& shade (zib::ui::PaletteSlot& slot, int variant)
{
    return variant == 0 ? slot.dark : (variant == 1 ? slot.base : slot.light);
}

// Fills the palette first and then points each token of the catalogue at one palette entry, so
// that a pixel's colour tells which of the distinct tokens painted it.
zib::ui::ThemeDefinition testDefinition()
{
    zib::ui::ThemeDefinition theme;
    theme.id = "velka_test";
    theme.name = "Test";
    theme.description = "Widely separated colours for pixel checks";

    // The distinct colours go in first: a token's index in kDistinctTokens is then also its
    // palette entry number, which the assignment loop below relies on.
    std::vector<std::uint32_t> entries;
    for (const auto& t : kDistinctTokens)
        entries.push_back (t.rgb);
    entries.insert (entries.end(), kSharedTokenColours.begin(), kSharedTokenColours.end());
    // The loop below reads exactly this many entries, so a change to either colour table or to the
    // slot count has to keep the sum equal.
    jassert (static_cast<int> (entries.size()) == zib::ui::kPaletteSlotCount * kVariants);

    // Slot 3, for example, takes entries 9, 10 and 11: the last distinct colour and the first two
    // shared ones.
    for (int slot = 0; slot < zib::ui::kPaletteSlotCount; ++slot)
    {
        theme.palette[static_cast<std::size_t> (slot)].name = "test" + std::to_string (slot);
        for (int variant = 0; variant < kVariants; ++variant)
            shade (theme.palette[static_cast<std::size_t> (slot)], variant)
                = opaque (entries[static_cast<std::size_t> (slot * kVariants + variant)]);
    }

    const int distinct = static_cast<int> (kDistinctTokens.size());
    int shared = 0;
    for (const auto& info : zib::ui::tokenCatalogue())
    {
        const auto own = std::find_if (kDistinctTokens.begin(), kDistinctTokens.end(),
                                       [&] (const TokenColour& t) { return info.id == t.id; });
        // Tokens without a colour of their own take the shared entries in turn: the first gets
        // entry 10, the 38th entry 47, and the 39th entry 10 again. They may therefore equal each
        // other, but not one of the distinct tokens.
        const int entry = own != kDistinctTokens.end()
                              ? static_cast<int> (own - kDistinctTokens.begin())
                              : distinct + (shared++ % static_cast<int> (kSharedTokenColours.size()));
        theme.assignments[std::string (info.id)] = assignmentOf (entry);
    }
    return theme;
}

class KitLookAndFeelHolder;
// Not an owner: it is set when lookAndFeel() creates the object and cleared by the object's own
// destructor.
KitLookAndFeelHolder* holder = nullptr;

// Owns the kit's look-and-feel; JUCE deletes it while shutting down, before
// the desktop and the message manager go.
class KitLookAndFeelHolder final : public juce::DeletedAtShutdown
{
public:
    // Without this, a call to lookAndFeel() after JUCE's shutdown would return a reference into
    // deleted memory; with it, the next call builds a new holder.
    ~KitLookAndFeelHolder() override { holder = nullptr; }

    ZibLookAndFeel lookAndFeel;
};

// Keeps ModifierKeys::currentModifiers equal to an event's modifiers while a
// handler runs: handlers that ask JUCE for the modifiers see the test's.
class ScopedCurrentModifiers
{
public:
    // The old value is copied in the initialiser, before the body overwrites it.
    explicit ScopedCurrentModifiers (juce::ModifierKeys mods) : previous_ (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }
    // Puts back what this scope found, so nested scopes have to end in reverse order, as locals
    // do.
    ~ScopedCurrentModifiers() { juce::ModifierKeys::currentModifiers = previous_; }

private:
    juce::ModifierKeys previous_;
};

// Left leaves the switch and shares the final return, which also covers a value outside the enum.
int buttonFlag (Button button)
{
    switch (button)
    {
        case Button::right: return juce::ModifierKeys::rightButtonModifier;
        case Button::middle: return juce::ModifierKeys::middleButtonModifier;
        case Button::left: break;
    }
    return juce::ModifierKeys::leftButtonModifier;
}

// JUCE's hit-testing from the root down, except that the root counts even
// when it is not visible (test components often are not).
juce::Component* componentAt (juce::Component& root, juce::Point<float> point)
{
    // Whole pixels decide the hit, so x = 10.7 tests column 10; the event built later keeps the
    // fractional position.
    const auto p = point.toInt();
    // A root that refuses the point in its own hitTest yields null, even where a child lies under
    // it.
    if (! root.getLocalBounds().contains (p) || ! root.hitTest (p.x, p.y))
        return nullptr;

    // Children are painted in index order, so the last one is on top and is asked first.
    // getComponentAt then descends into that child and skips invisible components.
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);
        if (auto* hit = child->getComponentAt (child->getLocalPoint (&root, p)))
            return hit;
    }
    return &root;
}

// Both positions are in the target's own coordinates, not the root's. The target is passed twice,
// as the component receiving the event and as the one it came from.
juce::MouseEvent makeEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                            juce::Point<float> downPosition, juce::Time downTime, int clicks, bool dragged)
{
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             juce::Time::getCurrentTime(),
             downPosition,
             downTime,
             clicks,
             dragged };
}

// An event outside any press: the down position and time are those of the event itself, so its
// distance from the press is zero.
juce::MouseEvent simpleEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return makeEvent (target, position, mods, position, now, 1, false);
}

// Subfolders are allowed, so cards/knob passes. Two dots in a row are refused anywhere, which
// rejects ../knob but also a..b.
bool nameIsSafe (const juce::String& name)
{
    return name.isNotEmpty() && ! juce::File::isAbsolutePath (name) && ! name.contains ("..")
           && ! name.startsWithChar ('/') && ! name.startsWithChar ('~');
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    // FileOutputStream opens an existing file at its end, so without the delete a second run would
    // append its PNG after the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

// Without a window manager, Xvfb lacks atoms such as WM_STATE that JUCE reads
// from every window; Xlib's default handler then ends the process on the
// harmless BadAtom reply. JUCE ignores X errors in standalone apps; a test
// executable is not one, so the kit does the same before it opens a window.
// Xlib is already loaded by JUCE; nothing happens when it is not.
void ignoreXErrors()
{
    // The static runs the lambda once per process and keeps its result. If Xlib is not loaded at
    // the first call, later calls do nothing either, so the desktop has to exist before that call.
    static const bool installed = []
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        // RTLD_NOLOAD gives a handle only for a library that is already in the process; it does
        // not load one.
        auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (xlib == nullptr)
            return false;
        auto* setHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler"));
        if (setHandler != nullptr)
            setHandler ([] (void*, void*) { return 0; });
        // Drops just the reference taken by the dlopen above. Whoever loaded Xlib still holds
        // theirs, so the library and the installed handler stay.
        dlclose (xlib);
        return setHandler != nullptr;
    }();
    juce::ignoreUnused (installed);
}

// Opens an X connection of its own and creates the named atoms on the server. The connection stays
// open for the object's lifetime because a server that resets when its last client leaves forgets
// its atoms.
WindowManagerAtoms::WindowManagerAtoms (std::initializer_list<const char*> names)
{
    library_ = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);
    auto* open = reinterpret_cast<OpenDisplay> (dlsym (library_, "XOpenDisplay"));
    auto* intern = reinterpret_cast<InternAtom> (dlsym (library_, "XInternAtom"));
    auto* sync = reinterpret_cast<Sync> (dlsym (library_, "XSync"));
    close_ = reinterpret_cast<CloseDisplay> (dlsym (library_, "XCloseDisplay"));
    // The display is opened last, after close_ is known to be present, so a connection that opens
    // can also be closed. Any failure just returns and leaves the atoms uncreated.
    if (open == nullptr || intern == nullptr || sync == nullptr || close_ == nullptr || (display_ = open (nullptr)) == nullptr)
        return;
    // The final 0 is Xlib's only_if_exists flag: a name that the server does not know yet is
    // created rather than answered with None.
    for (const char* name : names)
        intern (display_, name, 0);
    // Waits until the server has handled the requests, so the atoms exist when the constructor
    // returns; the 0 keeps queued events.
    sync (display_, 0);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    // The display goes before the library, because close_ points into the library's code.
    if (display_ != nullptr)
        close_ (display_);
    if (library_ != nullptr)
        dlclose (library_);
}

// ---------------------------------------------------------------------------

ZibLookAndFeel& lookAndFeel()
{
    // Builds the look-and-feel on first use, with the bundled fonts loaded ahead of it. The plain
    // new has its owner in DeletedAtShutdown. No lock guards the check, so calls belong on one
    // thread.
    if (holder == nullptr)
    {
        zib::ui::loadBundledFonts (zib::ui::embeddedFontAssets());
        holder = new KitLookAndFeelHolder();
    }
    return holder->lookAndFeel;
}

// What the destructor needs to undo the scope: the whole previous theme, and each constant's
// address with its old colour.
struct ScopedTestTheme::Saved
{
    zib::ui::ThemeDefinition definition;
    std::vector<std::pair<juce::Colour*, juce::Colour>> constants;
};

ScopedTestTheme::ScopedTestTheme() : saved_ (std::make_unique<Saved>())
{
    auto& registry = zib::ui::ThemeRegistry::instance();
    saved_->definition = registry.theme();
    for (const auto& c : testConstants())
    {
        // The old colour must be read before the next line overwrites it through the same pointer.
        saved_->constants.emplace_back (c.constant, *c.constant);
        *c.constant = opaque (c.rgb);
    }
    registry.setTheme (testDefinition());
    // Comes last, when both the constants and the registry already hold the test colours.
    lookAndFeel().applyThemeColours();
}

// Restores in the order of the constructor: constants, registry, then the look-and-feel, which is
// told last so that it works from the restored colours.
ScopedTestTheme::~ScopedTestTheme()
{
    for (const auto& [constant, colour] : saved_->constants)
        *constant = colour;
    zib::ui::ThemeRegistry::instance().setTheme (saved_->definition);
    lookAndFeel().applyThemeColours();
}

// Asks the registry on each call, so a colour fetched before a ScopedTestTheme begins or ends may
// differ from one fetched after it.
juce::Colour token (std::string_view id) { return zib::ui::ThemeRegistry::instance().resolve (id); }

// ---------------------------------------------------------------------------

juce::Image render (juce::Component& component, float scale)
{
    // Called for its side effect: the first use loads the bundled fonts before anything is
    // painted.
    lookAndFeel();
    const auto w = juce::roundToInt (static_cast<float> (component.getWidth()) * scale);
    const auto h = juce::roundToInt (static_cast<float> (component.getHeight()) * scale);
    // A component 33 wide at scale 1.25 gives 41.25, rounded to 41 pixels. An empty component
    // gives one transparent pixel instead of an invalid image.
    juce::Image image (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);
    if (w > 0 && h > 0)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The true makes JUCE ignore the component's own alpha level, so a faded component is
        // still painted at full strength.
        component.paintEntireComponent (g, true);
    }
    return image;
}

// Imitates a partial repaint: the given region, in component coordinates, is cleared and painted
// again while the rest keeps its old pixels. Comparing the result with a full render shows whether
// a component invalidated enough.
juce::Image repaintOnly (const juce::Image& shown, juce::Component& component, const juce::RectangleList<int>& region,
                         float scale)
{
    lookAndFeel();
    // juce::Image shares its pixels between copies, so without createCopy the clearing below would
    // change the caller's image.
    auto image = shown.createCopy();
    // Rounds outwards to whole pixels: a rectangle from x = 3 to 8 at scale 1.5 covers 4.5 to 12
    // and clears 4 to 12.
    for (const auto& r : region)
        image.clear ((r.toFloat() * scale).getSmallestIntegerContainer());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // False means that nothing is left to paint, as with an empty region; the copy is then
    // returned without painting.
    if (g.reduceClipRegion (region))
        component.paintEntireComponent (g, true);
    return image;
}

juce::File testOutputDir()
{
    // A failure to create the folder is not reported here; it shows when writePng() tries to write
    // into it.
    const juce::File dir (VELKA_TEST_OUTPUT_DIR);
    dir.createDirectory();
    return dir;
}

juce::File renderToTestOutput (juce::Component& component, const juce::String& name)
{
    if (! nameIsSafe (name))
    {
        ADD_FAILURE() << "renderToTestOutput: the name must be relative and free of \"..\": " << name;
        return {};
    }
    const auto base = testOutputDir().getChildFile (name);
    const auto oneX = base.getSiblingFile (base.getFileName() + "@1x.png");
    const auto twoX = base.getSiblingFile (base.getFileName() + "@2x.png");
    EXPECT_TRUE (writePng (render (component, 1.0f), oneX)) << oneX.getFullPathName();
    EXPECT_TRUE (writePng (render (component, 2.0f), twoX)) << twoX.getFullPathName();
    return oneX;
}

// The point is in component coordinates: (10.5, 4) at scale 2 reads pixel (21, 8). A point outside
// the image reads as transparent black.
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> point, float scale)
{
    // floor rather than a plain cast: -0.5 becomes -1 and is rejected below, while a cast would
    // turn it into column 0.
    const auto x = static_cast<int> (std::floor (point.x * scale));
    const auto y = static_cast<int> (std::floor (point.y * scale));
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return juce::Colours::transparentBlack;
    return image.getPixelAt (x, y);
}

// Paints the whole component for a single pixel; to read several points, render once and use
// pixelAt().
juce::Colour sampleAt (juce::Component& component, juce::Point<float> point, float scale)
{
    return pixelAt (render (component, scale), point, scale);
}

// The tolerance applies to each channel on its own, alpha included: with 4, 0x66 matches 0x6a but
// not 0x6b.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs (int (x) - int (y)) <= tolerance; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue())
           && near (a.getAlpha(), b.getAlpha());
}

int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // Images of different size count as wholly different, by the larger area: 10x10 against 12x10
    // gives 120.
    if (a.getBounds() != b.getBounds())
        return std::max (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += sameColour (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return n;
}

int countPixels (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += sameColour (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// The area is in component coordinates and grows to whole pixels: x from 1.5 to 3.5 at scale 1
// covers columns 1 to 3. Parts outside the image are cut off, so an area wholly outside counts 0.
int countPixels (const juce::Image& image, juce::Colour colour, juce::Rectangle<float> area, float scale, int tolerance)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            n += sameColour (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Returns the smallest rectangle around all matching pixels, so separate patches of one colour
// merge into one. The result is in component coordinates: columns 20 to 29 at scale 2 give x = 10
// and width 5. No match gives an empty rectangle.
juce::Rectangle<float> boundsOfColour (const juce::Image& image, juce::Colour colour, float scale, int tolerance)
{
    juce::Rectangle<int> found;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (sameColour (image.getPixelAt (x, y), colour, tolerance))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }
    if (! any || scale <= 0.0f)
        return {};
    return found.toFloat() / scale;
}

// ---------------------------------------------------------------------------

MouseGesture::MouseGesture (juce::Component& root, juce::ModifierKeys keys, Button button)
    : root_ (root), keys_ (keys), button_ (button)
{
}

// Dereferences the target, so callers first check that it still exists. The point is converted
// from root coordinates on each call, which follows a target that moves during the gesture.
juce::MouseEvent MouseGesture::eventAt (juce::Point<float> rootPoint, bool buttonHeld) const
{
    auto* target = target_.getComponent();
    const auto mods = buttonHeld ? keys_.withFlags (buttonFlag (button_)) : keys_;
    return makeEvent (*target, target->getLocalPoint (&root_, rootPoint), mods, downPoint_, downTime_, clicks_, dragged_);
}

// Picks the component that receives the rest of the gesture; later drags and the release go to it
// even when the point has left it, as in JUCE. Returns null outside the root, and the other calls
// then do nothing.
juce::Component* MouseGesture::down (juce::Point<float> point, int numberOfClicks)
{
    target_ = componentAt (root_, point);
    auto* target = target_.getComponent();
    if (target == nullptr)
        return nullptr;
    downPoint_ = target->getLocalPoint (&root_, point);
    lastPoint_ = point;
    downTime_ = juce::Time::getCurrentTime();
    // A count of 2 or more makes up() add the double-click call; anything below 1 counts as 1.
    clicks_ = std::max (numberOfClicks, 1);
    dragged_ = false;

    const auto e = eventAt (point, true);
    const ScopedCurrentModifiers mods (e.mods);
    target->mouseDown (e);
    return target;
}

void MouseGesture::dragTo (juce::Point<float> point)
{
    auto* target = target_.getComponent();
    if (target == nullptr)
        return;
    lastPoint_ = point;
    // Stays true once the pointer has left the press point, so coming back to it does not turn the
    // drag into a click again.
    dragged_ = dragged_ || target->getLocalPoint (&root_, point).getDistanceFrom (downPoint_) > 0.0f;
    const auto e = eventAt (point, true);
    const ScopedCurrentModifiers mods (e.mods);
    target->mouseDrag (e);
}

void MouseGesture::up() { up (lastPoint_); }

// Ends the gesture: mouseUp first, then mouseDoubleClick when the press was a second click without
// a drag.
void MouseGesture::up (juce::Point<float> point)
{
    auto* target = target_.getComponent();
    if (target == nullptr)
        return;
    lastPoint_ = point;
    // JUCE's mouseUp still carries the released button's flag.
    const auto e = eventAt (point, true);
    {
        // The current modifiers hold just the keys here, since the button is already up by the
        // time the handler runs; the event itself still names it.
        const ScopedCurrentModifiers mods (keys_);
        target->mouseUp (e);
    }
    // The target is checked again because mouseUp may have deleted the component.
    if (clicks_ >= 2 && ! dragged_ && target_ != nullptr)
    {
        const ScopedCurrentModifiers mods (keys_);
        target_->mouseDoubleClick (e);
    }
    // A further dragTo() or up() has no effect until the next down().
    target_ = nullptr;
}

juce::Component* click (juce::Component& root, juce::Point<float> point, juce::ModifierKeys keys, Button button)
{
    MouseGesture gesture (root, keys, button);
    auto* target = gesture.down (point);
    gesture.up (point);
    return target;
}

juce::Component* rightClick (juce::Component& root, juce::Point<float> point)
{
    return click (root, point, {}, Button::right);
}

// The handlers run as down, up, down, up, double-click. Each click does its own hit test, so if
// the first one rearranges the components the second may reach another; the component returned is
// the first one hit.
juce::Component* doubleClick (juce::Component& root, juce::Point<float> point, juce::ModifierKeys keys)
{
    MouseGesture first (root, keys);
    auto* target = first.down (point, 1);
    first.up (point);
    MouseGesture second (root, keys);
    second.down (point, 2);
    second.up (point); // also calls mouseDoubleClick
    return target;
}

// The moves are evenly spaced and the last lands on the end point: from x = 0 to 100 in 4 steps
// visits 25, 50, 75 and 100. Fewer than one step counts as one.
juce::Component* drag (juce::Component& root, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys,
                       int steps, Button button)
{
    MouseGesture gesture (root, keys, button);
    auto* target = gesture.down (from);
    const int n = std::max (steps, 1);
    for (int i = 1; i <= n; ++i)
        gesture.dragTo (from + (to - from) * (static_cast<float> (i) / static_cast<float> (n)));
    gesture.up (to);
    return target;
}

// Returns the component under the point, which need not be the one that scrolls: JUCE's default
// mouseWheelMove hands the event on to the parent.
juce::Component* wheel (juce::Component& root, juce::Point<float> point, float deltaY, float deltaX,
                        juce::ModifierKeys keys)
{
    auto* target = componentAt (root, point);
    if (target == nullptr)
        return nullptr;
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    const ScopedCurrentModifiers mods (keys);
    target->mouseWheelMove (simpleEvent (*target, target->getLocalPoint (&root, point), keys), details);
    return target;
}

// Sends enter and then move at the same point. No component gets an exit from this call; use
// leave() for that.
juce::Component* hover (juce::Component& root, juce::Point<float> point)
{
    auto* target = componentAt (root, point);
    if (target == nullptr)
        return nullptr;
    const auto e = simpleEvent (*target, target->getLocalPoint (&root, point), {});
    target->mouseEnter (e);
    target->mouseMove (e);
    return target;
}

// The point chooses which component is told that the mouse left, so it must lie inside that
// component, and the event carries that inner position.
juce::Component* leave (juce::Component& root, juce::Point<float> point)
{
    auto* target = componentAt (root, point);
    if (target == nullptr)
        return nullptr;
    target->mouseExit (simpleEvent (*target, target->getLocalPoint (&root, point), {}));
    return target;
}

// ---------------------------------------------------------------------------

juce::Component* pressKey (juce::Component& component, const juce::KeyPress& key)
{
    // Offers the key to the component and then to each parent until one accepts it, and returns
    // that one. Neither a window nor keyboard focus is needed, but key listeners are not asked;
    // typeKey() takes the full route.
    const ScopedCurrentModifiers mods (key.getModifiers());
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return c;
    return nullptr;
}

juce::Component* pressKey (juce::Component& component, int keyCode, juce::ModifierKeys keys, juce::juce_wchar character)
{
    return pressKey (component, juce::KeyPress (keyCode, keys, character));
}

// Sends the key through the window's peer, so the component with keyboard focus gets it, which may
// be another than the one passed in. Returns whether anything used the key.
bool typeKey (juce::Component& inWindow, const juce::KeyPress& key)
{
    auto* peer = inWindow.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "typeKey: the component is not in a window on the desktop";
        return false;
    }
    const ScopedCurrentModifiers mods (key.getModifiers());
    peer->handleKeyUpOrDown (true);
    const bool used = peer->handleKeyPress (key);
    // The press may have closed the window that took it.
    if (auto* still = inWindow.getPeer())
        still->handleKeyUpOrDown (false);
    return used;
}

void typeText (juce::Component& inWindow, const juce::String& text)
{
    for (auto c : text)
    {
        const bool capital = juce::CharacterFunctions::isUpperCase (c);
        // JUCE's key codes for letters are the capitals: a is sent as code A with character a, and
        // a capital A as the same code with shift added. Other characters go without shift.
        const auto code = static_cast<int> (juce::CharacterFunctions::toUpperCase (c));
        typeKey (inWindow, juce::KeyPress (code, capital ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(), c));
    }
}

// Unlike click(), this hands the events to the window's peer, so JUCE does its own hit-testing,
// focus changes and modal checks.
void clickOnScreen (juce::Component& component, juce::Point<float> point)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "clickOnScreen: the component is not in a window on the desktop";
        return;
    }
    // The peer expects positions relative to its own component, the one that sits on the desktop.
    const auto at = peer->getComponent().getLocalPoint (&component, point);
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto now = [] { return juce::Time::currentTimeMillis(); };
    const auto pressure = juce::MouseInputSource::defaultPressure;
    const auto orientation = juce::MouseInputSource::defaultOrientation;
    juce::Component::SafePointer<juce::Component> target (&component);
    // A move without buttons comes first, so JUCE has the pointer over the component before the
    // press arrives.
    peer->handleMouseEvent (mouse, at, {}, pressure, orientation, now());
    peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, pressure, orientation, now());
    // The press may have closed the window that took it.
    if (target != nullptr && target->getPeer() == peer)
        peer->handleMouseEvent (mouse, at, {}, pressure, orientation, now());
}

// ---------------------------------------------------------------------------

void pump (int milliseconds) { zib::test::pumpMessages (milliseconds); }

// Tests the condition before the first step, so one that already holds costs no step. A step is
// not interrupted, so the wait can run past the timeout by the length of one step.
bool stepUntil (const std::function<void()>& step, const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! condition())
    {
        // The condition gets one last look at the deadline, in case it has become true since the
        // loop tested it.
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();
        step();
    }
    return true;
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return stepUntil ([] { zib::test::pumpMessages (5); }, condition, timeoutMilliseconds);
}

// Waits until the messages posted so far have run: the queue is handled in order, so once this
// callback has run, those posted before it have too.
bool pumpPosted (int timeoutMilliseconds)
{
    // Shared with the callback because a timeout can return first; a local flag would be gone when
    // the late message writes to it.
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return pumpUntil ([ran] { return *ran; }, timeoutMilliseconds);
}

// ---------------------------------------------------------------------------

namespace
{
// One per process: how many ScopedDisplayLocks are alive, and the descriptor that holds the file
// lock, or -1 without one.
struct DisplayLockState
{
    int holders = 0;
    int fd = -1;
};

DisplayLockState& displayLockState()
{
    static DisplayLockState state;
    return state;
}

// One file per user and display. Slashes and colons are replaced so that the display stays part of
// a single file name: user 1000 on :0 gives velka-test-display-1000-_0.lock.
std::string displayLockPath()
{
    std::string display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none").toStdString();
    std::replace_if (display.begin(), display.end(), [] (char c) { return c == '/' || c == ':'; }, '_');
    return "/tmp/velka-test-display-" + std::to_string (::getuid()) + "-" + display + ".lock";
}
} // namespace

ScopedDisplayLock::ScopedDisplayLock()
{
    auto& state = displayLockState();
    // Only the first holder locks. A nested one that opened the file again would wait for its own
    // process, since flock treats each open as a separate owner.
    if (state.holders++ > 0)
        return;
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile; an inherited copy could
    // hold the lock after this process has closed its own.
    state.fd = ::open (displayLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without the lock the test still runs, only without protection.
    if (state.fd >= 0)
        while (::flock (state.fd, LOCK_EX) != 0 && errno == EINTR) {}
}

ScopedDisplayLock::~ScopedDisplayLock()
{
    auto& state = displayLockState();
    // The last holder releases the lock. The file stays on disk: if it were removed, another
    // process could lock a new file of the same name while a third still waits on the old one.
    if (--state.holders > 0 || state.fd < 0)
        return;
    ::flock (state.fd, LOCK_UN);
    ::close (state.fd);
    state.fd = -1;
}

// Puts the component's top-level parent on the desktop, shows it and waits until the component is
// showing. It does not wait for keyboard focus; grabFocus(), focusWindow() and activate() do.
ScopedDesktopPeer::ScopedDesktopPeer (juce::Component& component)
    : component_ (component), top_ (component.getTopLevelComponent())
{
    lookAndFeel();
    juce::Desktop::getInstance(); // loads Xlib
    ignoreXErrors();
    auto* top = top_.getComponent();
    wasVisible_ = top->isVisible();
    // A window that the test opened itself is used as it is, and the destructor then leaves it on
    // the desktop.
    if (top->getPeer() == nullptr)
    {
        top->addToDesktop (0);
        addedToDesktop_ = true;
    }
    top->setVisible (true);
    top->toFront (true);
    pumpUntil ([&] { return component_.isShowing(); });
}

ScopedDesktopPeer::~ScopedDesktopPeer()
{
    // The test may have deleted the window meanwhile, in which case there is nothing left to
    // restore.
    if (auto* top = top_.getComponent())
    {
        if (addedToDesktop_)
            top->removeFromDesktop();
        top->setVisible (wasVisible_);
    }
}

namespace
{
// How often a request is made again while a wait for it lasts.
constexpr int kAskAgainMs = 250;
} // namespace

// Repeats the request while it waits, because a window system may ignore a single one. With a
// timeout of 600 ms it asks at about 0, 250 and 500 ms, and the last wait is cut to the remaining
// 100. A condition that already holds is not asked for.
bool askUntil (const std::function<void()>& ask, const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! done())
    {
        const auto left = end - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return done();
        ask();
        if (pumpUntil (done, static_cast<int> (std::min<double> (left, kAskAgainMs))))
            return true;
    }
    return true;
}

// Asks for the window's focus first and then the component's, as a component cannot hold the
// keyboard while its window lacks it. It succeeds when the component itself has focus; focus on
// one of its children does not count.
bool ScopedDesktopPeer::grabFocus (int timeoutMilliseconds)
{
    return askUntil (
        [this] {
            if (auto* peer = component_.getPeer(); peer != nullptr && ! peer->isFocused())
                peer->grabFocus();
            component_.grabKeyboardFocus();
        },
        [this] { return component_.hasKeyboardFocus (false); }, timeoutMilliseconds);
}

// Waits for the window's focus alone and leaves the choice of the focused component to JUCE. The
// peer is looked up each time, since it can change or vanish during the wait.
bool ScopedDesktopPeer::focusWindow (int timeoutMilliseconds)
{
    return askUntil (
        [this] {
            if (auto* peer = component_.getPeer(); peer != nullptr && ! peer->isFocused())
                peer->grabFocus();
        },
        [this] { return component_.getPeer() != nullptr && component_.getPeer()->isFocused(); }, timeoutMilliseconds);
}

// Makes the same request as focusWindow() but is content once JUCE regards the process as being in
// front, whichever of its windows has the focus.
bool ScopedDesktopPeer::activate (int timeoutMilliseconds)
{
    return askUntil (
        [this] {
            if (auto* peer = component_.getPeer(); peer != nullptr && ! peer->isFocused())
                peer->grabFocus();
        },
        [] { return juce::Process::isForegroundProcess(); }, timeoutMilliseconds);
}
// Lists the visible alerts among the desktop's top-level components. The pointers are not owned
// and may dangle after messages are pumped, when a dismissed alert can be deleted.
std::vector<juce::AlertWindow*> alertsOnScreen()
{
    std::vector<juce::AlertWindow*> shown;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isVisible())
            shown.push_back (alert);
    return shown;
}
// Expects exactly one alert. The ASSERT macros return from this function alone, so a failure is
// recorded but the calling test goes on unless it checks for it.
void closeTheAlertOnScreen()
{
    const auto shown = alertsOnScreen();
    ASSERT_EQ (shown.size(), 1u);
    // Leaving the modal state does not delete the alert at once, so this pointer shows when it is
    // gone. An alert that its owner keeps alive would let the wait below time out and fail.
    juce::Component::SafePointer<juce::Component> gone (shown.front());
    shown.front()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return gone == nullptr; }));
}
} // namespace velka::test

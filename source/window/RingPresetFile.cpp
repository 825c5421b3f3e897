/*
 * Converts between a model's ring geometry and a JSON preset object, and ties the built-in
 * configurations to chooser ids. buildState() writes the fields that applyState() reads back, with
 * each ring passing through applyRing(), which fits the values to each other. Built-in ids are
 * table positions plus one and file ids continue after them, so the table, syncedId() and
 * fillChooser() must agree on the order.
 */
#include "window/RingPresetFile.h"

#include "core/Euclid.h"
#include "window/SavedFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace zib::velka::ring_presets
{
namespace
{
// Onsets are kept within 1..n-1, a range that is empty below two steps.
constexpr int kMinSteps = 2;
constexpr int kMaxSteps = 32;
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// The longest prefix of at most 15 bytes that ends on a character boundary,
// so a name cut to the model's field is still valid UTF-8.
void copyName (char (&dest)[kConfigNameSize], const juce::String& name)
{
    const std::string utf8 = name.toStdString();
    std::size_t n = std::min (utf8.size(), static_cast<std::size_t> (kConfigNameSize - 1));
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
    // starts it. If a two-byte character occupies bytes 14 and 15, n goes from 15 to 14 and the
    // whole character is dropped. A name that fits has n equal to its size and skips the loop.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char> (utf8[n]) & 0xC0) == 0x80)
        --n;
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // name.
    std::memset (dest, 0, sizeof (dest));
    std::memcpy (dest, utf8.data(), n);
}

// Reads n first because the limits of the other three depend on it. A missing property keeps the
// ring's value, limited to the new n: a ring with n 16 and k 8 given only n 4 ends with k 3. A
// property that is present but holds no number acts differently: n stays, k becomes 1, rotate and
// mult become 0. Without "n" the ring's own n must already be at least 2.
void applyRing (RingVoice& ring, const juce::var& json)
{
    auto* obj = json.getDynamicObject();
    if (obj == nullptr)
        return;

    using saved_files::readInt;
    if (obj->hasProperty ("n"))
        ring.n = readInt (obj->getProperty ("n"), ring.n, kMinSteps, kMaxSteps);
    if (obj->hasProperty ("k"))
    {
        const int k = readInt (obj->getProperty ("k"), 0, 0, kMaxSteps);
        ring.k = k <= 0 ? 1 : std::min (k, ring.n - 1);
    }
    else
    {
        ring.k = std::clamp (ring.k, 1, ring.n - 1); // a new n may leave the old onsets behind
    }
    if (obj->hasProperty ("rotate"))
        ring.rotate = readInt (obj->getProperty ("rotate"), 0, 0, ring.n - 1);
    else
        ring.rotate = std::clamp (ring.rotate, 0, ring.n - 1);

    // mult is an index into the choices for this n, not the multiplier itself, so its upper limit
    // changes with n.
    const int choices = static_cast<int> (multiplierChoices (ring.n).size());
    if (obj->hasProperty ("mult"))
        ring.mult = readInt (obj->getProperty ("mult"), 0, 0, choices - 1);
    else
        ring.mult = std::clamp (ring.mult, 0, choices - 1);
}
} // namespace

const std::array<BuiltIn, kBuiltInCount>& builtIns()
{
    // The order fixes the chooser ids; syncedId() repeats them as literals and has to change with
    // it.
    static const std::array<BuiltIn, kBuiltInCount> table { { { "All 8", "all8" },
                                                              { "All 16", "all16" },
                                                              { "Doubles", "doubles" },
                                                              { "Triple", "triple" },
                                                              { "All Primes", "allprime" } } };
    return table;
}

juce::var buildState (const Model& model)
{
    // Reference counted: the returned var takes ownership. Properties are set in a fixed order, so
    // equal models give equal text, which RingPresetChooser::showRestored() relies on.
    auto* root = new juce::DynamicObject();
    root->setProperty ("config", juce::String::fromUTF8 (model.config));
    root->setProperty ("anchor", static_cast<int> (model.anchor));

    juce::Array<juce::var> rings;
    for (const auto& r : model.rings)
    {
        auto* ring = new juce::DynamicObject();
        ring->setProperty ("n", static_cast<int> (r.n));
        ring->setProperty ("k", static_cast<int> (r.k));
        ring->setProperty ("rotate", static_cast<int> (r.rotate));
        ring->setProperty ("mult", static_cast<int> (r.mult));
        rings.add (juce::var (ring));
    }
    root->setProperty ("rings", rings);
    return juce::var (root);
}

bool applyState (Model& model, const juce::var& preset)
{
    auto* obj = preset.getDynamicObject();
    if (obj == nullptr)
        return false;

    // Surplus rings in the preset are ignored, and with fewer than kNumRings the remaining rings
    // stay as they are.
    if (const auto* rings = obj->getProperty ("rings").getArray())
        for (int i = 0; i < std::min (rings->size(), kNumRings); ++i)
            applyRing (model.rings[i], rings->getReference (i));

    if (obj->hasProperty ("anchor"))
        model.anchor = saved_files::readInt (obj->getProperty ("anchor"), 0, kIntMin, kIntMax);

    // The name is only copied, not looked up; the geometry comes from "rings" alone.
    if (obj->hasProperty ("config"))
        copyName (model.config, obj->getProperty ("config").toString());

    return true;
}

bool applyBuiltIn (Model& model, int index)
{
    if (index < 0 || index >= kBuiltInCount)
        return false;
    model.applyConfig (configByName (builtIns()[static_cast<size_t> (index)].config));
    return true;
}

int syncedId (const Model& model)
{
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    const std::string name (model.config, strnlen (model.config, kConfigNameSize));
    if (name == "all8")
        return 1;
    if (name == "all16")
        return 2;
    if (name == "triple")
        return 4;
    if (name == "allprime")
        return 5;
    return 3;
}

void fillChooser (juce::ComboBox& chooser, const juce::Array<juce::File>& files, const Model& model)
{
    chooser.clear (juce::dontSendNotification);
    int id = 1;
    for (const auto& b : builtIns())
        chooser.addItem (b.text, id++);
    // Ids run on from the built-ins, so files[0] gets 6 and an id minus kFirstFileId is the file's
    // index again.
    for (const auto& f : files)
        chooser.addItem (f.getFileNameWithoutExtension(), id++);
    chooser.setSelectedId (syncedId (model), juce::dontSendNotification);
}
} // namespace zib::velka::ring_presets

/*
 * Applies the difference between two JSON documents to a third. withChange parses the three texts
 * and hands them to mergedObject, which finds the changed keys; merged settles each changed value
 * and calls mergedObject again for nested objects, including those written inside strings. Where
 * the three values do not line up, the one from after replaces base's.
 */
#include "window/SnapshotMerge.h"

#include "window/SavedFiles.h"

namespace zib::velka::snapshot_merge
{
namespace
{
juce::var parsed (const juce::String& text) { return zib::ui::json::parse (text); }

bool same (const juce::var& a, const juce::var& b) { return juce::JSON::toString (a, true) == juce::JSON::toString (b, true); }

juce::var merged (const juce::var& base, const juce::var& before, const juce::var& after);

juce::var mergedObject (const juce::var& base, const juce::var& before, const juce::var& after)
{
    // Cloned because a copied var shares its object, and setting keys would then change the
    // caller's base.
    auto result = base.clone();
    auto* into = result.getDynamicObject();
    const auto changeKey = [&] (const juce::Identifier& key) {
        const auto& b = before.getProperty (key, {});
        const auto& a = after.getProperty (key, {});
        if (same (b, a))
            return;
        // Before {x:1,y:2}, after {y:3,z:4} and base {x:5,y:2,w:6} give {y:3,w:6,z:4}: a key the
        // change removed goes even where base holds another value for it.
        if (! after.getDynamicObject()->hasProperty (key))
            into->removeProperty (key);
        else
            into->setProperty (key, merged (base.getProperty (key, {}), b, a));
    };
    for (const auto& property : before.getDynamicObject()->getProperties())
        changeKey (property.name);
    for (const auto& property : after.getDynamicObject()->getProperties())
        if (! before.getDynamicObject()->hasProperty (property.name))
            changeKey (property.name);
    return result;
}

juce::var merged (const juce::var& base, const juce::var& before, const juce::var& after)
{
    if (same (before, after))
        return base;
    if (saved_files::isObject (base) && saved_files::isObject (before) && saved_files::isObject (after))
        return mergedObject (base, before, after);
    const auto* baseItems = base.getArray();
    const auto* beforeItems = before.getArray();
    const auto* afterItems = after.getArray();
    // Arrays of unequal length cannot be matched by index and fall through to after.
    if (baseItems != nullptr && beforeItems != nullptr && afterItems != nullptr && baseItems->size() == beforeItems->size()
        && beforeItems->size() == afterItems->size())
    {
        juce::Array<juce::var> items;
        for (int i = 0; i < baseItems->size(); ++i)
            items.add (merged (baseItems->getReference (i), beforeItems->getReference (i), afterItems->getReference (i)));
        return items;
    }
    // A text holding a document (the model's preset text) changes where it changed.
    if (base.isString() && before.isString() && after.isString())
    {
        const auto b = parsed (base.toString());
        const auto from = parsed (before.toString());
        const auto to = parsed (after.toString());
        // Written as text again, so the value stays a string in the result instead of becoming a
        // nested object.
        if (saved_files::isObject (b) && saved_files::isObject (from) && saved_files::isObject (to))
            return saved_files::jsonLine (mergedObject (b, from, to));
    }
    // A changed leaf lands here whatever base held: before 1, after 2 and base 7 give 2.
    return after;
}
} // namespace

std::string withChange (const std::string& base, const std::string& before, const std::string& after)
{
    const auto b = parsed (juce::String::fromUTF8 (base.data(), static_cast<int> (base.size())));
    const auto from = parsed (juce::String::fromUTF8 (before.data(), static_cast<int> (before.size())));
    const auto to = parsed (juce::String::fromUTF8 (after.data(), static_cast<int> (after.size())));
    if (! saved_files::isObject (b) || ! saved_files::isObject (from) || ! saved_files::isObject (to))
        return base;
    return saved_files::jsonLine (mergedObject (b, from, to)).toStdString();
}
} // namespace zib::velka::snapshot_merge

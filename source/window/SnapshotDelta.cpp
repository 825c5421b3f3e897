/*
 * Replays the difference between two JSON values on a third. Both public walks first settle what
 * same can decide, then recurse into objects by key and into arrays of one length by index. They
 * part ways at a value that cannot be split: carried takes to, while followed takes it only where
 * target still equals from. Results are built on clones, because copies of a juce::var share their
 * object or array.
 */
#include "window/SnapshotDelta.h"

#include "window/SavedFiles.h"

#include <optional>

namespace zib::velka::snapshot_delta
{
namespace
{
// Three arrays of one length, element by element; nothing for anything else.
template <typename Each>
std::optional<juce::var> elementWise (const juce::var& target, const juce::var& from, const juce::var& to, Each each)
{
    const auto* fa = from.getArray();
    const auto* ta = to.getArray();
    const auto* target_a = target.getArray();
    if (fa == nullptr || ta == nullptr || target_a == nullptr || fa->size() != ta->size() || ta->size() != target_a->size())
        return std::nullopt;
    juce::Array<juce::var> result;
    for (int i = 0; i < ta->size(); ++i)
        result.add (each (target_a->getReference (i), fa->getReference (i), ta->getReference (i)));
    return juce::var (result);
}
} // namespace

bool same (const juce::var& a, const juce::var& b)
{
    if (auto* x = a.getDynamicObject(); x != nullptr)
    {
        auto* y = b.getDynamicObject();
        // With equal key counts, finding each key of x in y is enough: y can hold no further key,
        // and the order of keys does not matter.
        if (y == nullptr || x->getProperties().size() != y->getProperties().size())
            return false;
        for (const auto& p : x->getProperties())
            if (! y->hasProperty (p.name) || ! same (p.value, y->getProperty (p.name)))
                return false;
        return true;
    }
    if (const auto* x = a.getArray(); x != nullptr)
    {
        const auto* y = b.getArray();
        if (y == nullptr || x->size() != y->size())
            return false;
        for (int i = 0; i < x->size(); ++i)
            if (! same (x->getReference (i), y->getReference (i)))
                return false;
        return true;
    }
    if (b.getDynamicObject() != nullptr || b.getArray() != nullptr)
        return false;
    // Compared as JSON text, the number 1 and the string "1" stay apart, where var's own
    // comparison would convert between them.
    return juce::JSON::toString (a) == juce::JSON::toString (b);
}

juce::var carried (const juce::var& target, const juce::var& from, const juce::var& to)
{
    if (same (from, to))
        return target;
    auto* f = from.getDynamicObject();
    auto* t = to.getDynamicObject();
    if (f != nullptr && t != nullptr && target.getDynamicObject() != nullptr)
    {
        auto result = target.clone();
        auto* r = result.getDynamicObject();
        for (const auto& p : t->getProperties())
        {
            // A key the change added reads as void in from, so the recursion ends at to.clone()
            // and the new value arrives whole.
            const auto before = f->getProperty (p.name);
            if (! same (before, p.value))
                r->setProperty (p.name, carried (r->getProperty (p.name), before, p.value));
        }
        for (const auto& p : f->getProperties())
            if (! t->hasProperty (p.name))
                r->removeProperty (p.name);
        return result;
    }
    if (auto each = elementWise (target, from, to, [] (const auto& a, const auto& b, const auto& c) { return carried (a, b, c); }))
        return *each;
    // Changed leaves and values of unlike shape end here. With from [1,2] and to [1,5], target
    // [9,2] becomes [9,5]; a to of another length replaces the array whole.
    return to.clone();
}

juce::var followed (const juce::var& target, const juce::var& from, const juce::var& to)
{
    // This is where a changed leaf moves: from [1,2] to [3,5] turns target [9,2] into [9,5], since
    // 9 is no longer the 1 the change started from.
    if (same (target, from))
        return to.clone();
    if (same (from, to))
        return target;
    auto* f = from.getDynamicObject();
    auto* t = to.getDynamicObject();
    if (f != nullptr && t != nullptr && target.getDynamicObject() != nullptr)
    {
        auto result = target.clone();
        auto* r = result.getDynamicObject();
        for (const auto& p : f->getProperties())
        {
            if (! r->hasProperty (p.name))
                continue; // not as it was before the change
            if (t->hasProperty (p.name))
                r->setProperty (p.name, followed (r->getProperty (p.name), p.value, t->getProperty (p.name)));
            else if (same (r->getProperty (p.name), p.value))
                r->removeProperty (p.name); // the change removed it
        }
        // Keys the first loop removed are in f, so they cannot come back here; a key target
        // already has keeps target's value.
        for (const auto& p : t->getProperties())
            if (! f->hasProperty (p.name) && ! r->hasProperty (p.name))
                r->setProperty (p.name, p.value.clone()); // the change added it
        return result;
    }
    if (auto each = elementWise (target, from, to, [] (const auto& a, const auto& b, const auto& c) { return followed (a, b, c); }))
        return *each;
    return target; // not as it was before the change
}

std::string carried (const std::string& target, const std::string& from, const std::string& to)
{
    const auto parse = [] (const std::string& text) { return zib::ui::json::parse (text.data(), text.size()); };
    const auto t = parse (target), f = parse (from), n = parse (to);
    if (! saved_files::isObject (t) || ! saved_files::isObject (f) || ! saved_files::isObject (n))
        return target;
    return saved_files::jsonLine (carried (t, f, n)).toStdString();
}
} // namespace zib::velka::snapshot_delta

#pragma once

// What loading a document's samples (a kit, a project, an undo step, a
// rescan, a restored state) or a Random Fill met that the user should hear:
// each pad that did not take its sample, with the sample's reference and the
// reason in words for the user. A plain value: any thread.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace zib::velka
{
// One pad that did not take the sample it was given.
struct SampleRefusal
{
    int pad = 0;            // 0..15
    juce::String reference; // the sample as the document named it
    juce::String reason;    // the decode's words; empty when not known
};

class SampleRefusals
{
public:
    void add (int pad, const juce::String& reference, const juce::String& reason = {}) { items_.push_back ({ pad, reference, reason }); }
    void append (const SampleRefusals& other) { items_.insert (items_.end(), other.items_.begin(), other.items_.end()); }

    bool isEmpty() const noexcept { return items_.empty(); }
    int size() const noexcept { return static_cast<int> (items_.size()); }
    const SampleRefusal& operator[] (int i) const { return items_[static_cast<std::size_t> (i)]; }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

    // In pad order, pads of one number in the order added.
    void sortByPad()
    {
        std::stable_sort (items_.begin(), items_.end(), [] (const SampleRefusal& a, const SampleRefusal& b) { return a.pad < b.pad; });
    }

    // The references alone, in order.
    juce::StringArray references() const
    {
        juce::StringArray refs;
        for (const auto& item : items_)
            refs.add (item.reference);
        return refs;
    }

private:
    std::vector<SampleRefusal> items_;
};

struct KitLoadReport
{
    // What a refused pad holds afterwards: nothing (a document names its
    // sample, so the pad must not keep another under that name) or what it
    // had (Random Fill).
    enum class RefusedPads
    {
        emptied,
        kept
    };

    SampleRefusals missingSamples;  // no file by that reference
    SampleRefusals unloadedSamples; // the file is there; the pad did not take it
    RefusedPads refusedPads = RefusedPads::emptied;

    bool isEmpty() const noexcept { return missingSamples.isEmpty() && unloadedSamples.isEmpty(); }
    void append (const KitLoadReport& other)
    {
        missingSamples.append (other.missingSamples);
        unloadedSamples.append (other.unloadedSamples);
    }
};
} // namespace zib::velka

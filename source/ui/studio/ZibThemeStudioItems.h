#pragma once

// The studio's tree items and the small text helpers its parts share.
// Private to source/ui/studio. Message thread only.

#include "ui/studio/ZibThemeStudio.h"

#include <string_view>

namespace zib::ui::studio
{
// Upper-cases the first character of every space-separated word; the rest,
// spacing included, stays as it is.
juce::String titleCase (const juce::String& text);
// "Dark", "Base" or "Light".
juce::String variantTitle (PaletteVariant variant);
// The query is already trimmed and lower-cased.
bool matchesQuery (const juce::String& text, const juce::String& query);
// The name of a catalogue group number; "Tokens" for any other number.
juce::String groupName (int group);
juce::String toJuce (std::string_view text);

// Text and icons on an active (selected) background.
juce::Colour textOnActive();
// Secondary text on a background: the dim text colour where it reads
// (a contrast of 4.5:1), else the text colour.
juce::Colour dimTextOn (juce::Colour background);
} // namespace zib::ui::studio

namespace zib::ui
{
class ZibThemeStudio::GroupItem : public juce::TreeViewItem
{
public:
    explicit GroupItem (juce::String title) : title_ (std::move (title)) {}

    const juce::String& title() const noexcept { return title_; }

    bool mightContainSubItems() override { return true; }
    bool canBeSelected() const override { return false; }
    int getItemHeight() const override { return 30; }
    juce::String getUniqueName() const override { return "group:" + title_; }
    void paintItem (juce::Graphics&, int width, int height) override;

private:
    juce::String title_;
};

class ZibThemeStudio::SlotItem : public juce::TreeViewItem
{
public:
    SlotItem (ZibThemeStudio& studio, int slot) : studio_ (studio), slot_ (slot) {}

    int slot() const noexcept { return slot_; }

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 26; }
    juce::String getUniqueName() const override { return "palette:" + juce::String (slot_); }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

private:
    ZibThemeStudio& studio_;
    int slot_;
};

class ZibThemeStudio::TokenItem : public juce::TreeViewItem
{
public:
    TokenItem (ZibThemeStudio& studio, int index);

    const std::string& tokenId() const noexcept { return tokenId_; }

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 26; }
    juce::String getUniqueName() const override { return "token:" + studio::toJuce (tokenId_); }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

private:
    ZibThemeStudio& studio_;
    int index_;
    std::string tokenId_;
    juce::String label_;
};
} // namespace zib::ui

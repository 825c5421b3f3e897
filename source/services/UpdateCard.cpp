/*
 * Shows the state of the updater as a settings card and turns clicks into calls on it. The card
 * keeps no update state of its own apart from a note and the folder's text: refresh reads the rest
 * from the updater, both after the card's own actions and when the broadcaster reports a change.
 * It also decides which buttons are visible and then lays the card out again, and paint draws into
 * the areas that resized has stored.
 */
#include "services/UpdateCard.h"

#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>

namespace zib::ui
{
using update::Updater;

UpdateCard::UpdateCard (Updater& updater, juce::ChangeBroadcaster& broadcaster)
    : updater_ (updater), broadcaster_ (broadcaster)
{
    // Set without a notification, so that showing the stored setting does not write it back.
    checksSwitch_.setToggleState (updater_.checksEnabled(), juce::dontSendNotification);
    checksSwitch_.onClick = [this] { updater_.setChecksEnabled (checksSwitch_.getToggleState()); };
    updateButton_.onClick = [this] { updatePressed(); };
    chooseButton_.onClick = [this] { chooseFolder(); };
    defaultButton_.onClick = [this]
    {
        // An empty File tells the updater to go back to its default folder.
        updater_.setVst3Folder (juce::File());
        refresh();
    };

    addAndMakeVisible (checksSwitch_);
    addAndMakeVisible (updateButton_);
    // Where no folder is offered, neither button becomes a child of the card. The Default button
    // starts hidden, and refresh shows it once a custom folder is set.
    if (updater_.offersVst3Folder())
    {
        addAndMakeVisible (chooseButton_);
        addChildComponent (defaultButton_);
    }
    broadcaster_.addChangeListener (this);
    refresh();
}

UpdateCard::~UpdateCard()
{
    // The broadcaster is held by reference and goes on calling its listeners, so the card has to
    // leave the list before its members are destroyed.
    broadcaster_.removeChangeListener (this);
    chooser_.reset();
}

void UpdateCard::setHeaderContent (juce::Component* content)
{
    // The old content may have been moved to another parent in the meantime, so it is taken out
    // only while it is still a child of this card. A null content leaves the header empty.
    if (headerContent_ != nullptr && headerContent_->getParentComponent() == this)
        removeChildComponent (headerContent_);
    headerContent_ = content;
    if (headerContent_ != nullptr)
        addAndMakeVisible (headerContent_);
    resized();
}

void UpdateCard::refresh()
{
    const auto state = updater_.state();
    const bool ready = state == Updater::State::ready;
    updateButton_.setButtonText (! ready ? "Check Now" : updater_.isPlugin() ? "Install Update" : "Restart To Update");
    updateButton_.setPrimary (ready);
    updateButton_.setEnabled (state != Updater::State::downloading);
    checksSwitch_.setToggleState (updater_.checksEnabled(), juce::dontSendNotification);
    // Has to be settled before resized() below, which makes room for this button only while it is
    // visible.
    defaultButton_.setVisible (updater_.offersVst3Folder() && updater_.hasCustomVst3Folder());
    folderText_ = updater_.vst3Folder().getFullPathName();   // read here: paint does no file access
    resized();
    repaint();
}

void UpdateCard::updatePressed()
{
    if (updater_.state() == Updater::State::ready)
    {
        install();
        return;
    }
    updater_.checkNow();
    refresh();
}

// A false result from installAndQuit covers three outcomes: a failure, an update installed in
// place, and a package merely shown in the file browser. The first two appear in statusText(), so
// a refresh is enough; the last leaves the updater ready and gets a note of the card's own.
void UpdateCard::install()
{
    if (updater_.installAndQuit())
        return;
    // Failed (the status says what is missing), or installed in place.
    if (updater_.state() == Updater::State::failed || updater_.installedVersion().isNotEmpty())
    {
        refresh();
        return;
    }
    // Only left: the package was shown in the file browser.
    note_ = "Opened The Download, Install It To Finish";
    repaint();
}

void UpdateCard::chooseFolder()
{
    chooser_ = zib::ui::dialogs::makeChooser ("VST3 Folder", updater_.vst3Folder(), juce::String(), dialogParent);
    juce::Component::SafePointer<UpdateCard> safe (this);
    zib::ui::dialogs::launch (*chooser_, dialogParent, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                           [safe] (const zib::ui::dialogs::FileDialog& chooser)
                           {
                               const auto folder = chooser.getResult();
                               // The card can be deleted while the chooser is open; the
                               // SafePointer then reads null and the choice is dropped.
                               if (safe == nullptr || folder == juce::File())
                                   return;
                               safe->updater_.setVst3Folder (folder);
                               safe->refresh();
                           });
}

void UpdateCard::resized()
{
    auto inner = getLocalBounds().reduced (kInset);
    inner.setSize (std::max (inner.getWidth(), 0), std::max (inner.getHeight(), 0));

    // Each strip takes at most the height that is left, so a card too low for all its rows ends
    // with empty ones.
    const auto header = inner.removeFromTop (std::min (kRowHeight, inner.getHeight()));
    if (headerContent_ != nullptr)
        headerContent_->setBounds (header);

    auto row = inner.removeFromTop (std::min (kRowHeight, inner.getHeight()));
    // The switch gets its width first, then the button, and the status text takes the rest with a
    // gap of 12 on each side. In a row of 400 with a switch of 160 and a button of 96, the text
    // starts at 172 and is 120 wide.
    const int switchWidth = std::min (checksSwitch_.naturalWidth(), row.getWidth());
    checksSwitch_.setBounds (row.getX(), row.getY(), switchWidth, row.getHeight());
    const int buttonWidth = std::min (std::max (kMinButtonWidth, updateButton_.naturalWidth()), row.getWidth() - switchWidth);
    updateButton_.setBounds (row.getRight() - buttonWidth, row.getY(), buttonWidth, row.getHeight());
    statusArea_ = { row.getX() + switchWidth + 12, row.getY(),
                    std::max (row.getWidth() - switchWidth - buttonWidth - 24, 0), row.getHeight() };

    // Emptied first, because paint takes an empty row as the sign that no folder is offered.
    vst3Row_ = {};
    folderArea_ = {};
    if (updater_.offersVst3Folder())
    {
        inner.removeFromTop (std::min (kGap, inner.getHeight()));
        vst3Row_ = inner.removeFromTop (std::min (kRowHeight, inner.getHeight()));
        // Filled from the right: Choose, then Default if visible, and the folder's path gets what
        // remains.
        auto rest = vst3Row_.withTrimmedLeft (std::min (kCaptionWidth, vst3Row_.getWidth()));
        chooseButton_.setBounds (
            rest.removeFromRight (std::min (std::max (kMinButtonWidth, chooseButton_.naturalWidth()), rest.getWidth())));
        if (defaultButton_.isVisible())
        {
            rest.removeFromRight (std::min (8, rest.getWidth()));
            defaultButton_.setBounds (rest.removeFromRight (std::min (defaultButton_.naturalWidth(), rest.getWidth())));
        }
        rest.removeFromRight (std::min (8, rest.getWidth()));
        folderArea_ = rest;
    }

    inner.removeFromTop (std::min (kGap, inner.getHeight()));
    noteArea_ = inner;
}

void UpdateCard::paint (juce::Graphics& g)
{
    card::drawCard (g, getLocalBounds().toFloat());
    // Long texts are cut at their areas rather than run under the buttons.
    const auto drawClipped = [&g] (const juce::String& text, juce::Rectangle<int> area)
    {
        // Restores the clip region when the lambda returns; otherwise the area of one text would
        // also cut whatever is drawn next.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area);
        card::drawDetail (g, text, area.toFloat(), juce::Justification::centredLeft);
    };
    drawClipped (updater_.statusText(), statusArea_);
    if (! vst3Row_.isEmpty())
    {
        card::drawCaption (g, "VST3 Folder", vst3Row_.withWidth (std::min (kCaptionWidth, vst3Row_.getWidth())).toFloat());
        drawClipped (folderText_, folderArea_);
    }
    if (note_.isNotEmpty())
    {
        g.setColour (ZIBColors::COLOR_TEXT);
        g.setFont (getDefaultFont (12.0f).boldened());
        g.drawText (note_, noteArea_, juce::Justification::centredLeft, true);
    }
}
} // namespace zib::ui

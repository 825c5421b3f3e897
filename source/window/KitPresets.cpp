/*
 * Turns a choice in the kit chooser into a question on the card and applies the kit only once Load
 * is pressed. Chooser ids are list positions plus one, with 0 for none, and currentId is what the
 * chooser falls back to when the question is cancelled. chooserChanged leads to askKitLoad, which
 * sets pending; cancel or load then ends the question. The chooser and the window are held by
 * reference and must outlive this object.
 */
#include "window/KitPresets.h"

#include "ui/theme/ZibDesign.h"
#include "window/KitDocument.h"

namespace zib::velka
{
namespace
{
constexpr float kBackdropAlpha = 0.6f;
}

KitLoadBackdrop::KitLoadBackdrop()
{
    addAndMakeVisible (card);
}

void KitLoadBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (ZIBColors::COLOR_WINDOW.withAlpha (kBackdropAlpha));
}

void KitLoadBackdrop::resized()
{
    card.setBounds ((getWidth() - zib::ui::KitLoadCard::kWidth) / 2, (getHeight() - card.naturalHeight()) / 2,
                    zib::ui::KitLoadCard::kWidth, card.naturalHeight());
}

KitPresets::KitPresets (juce::ComboBox& c, juce::Component& w) : chooser (c), window (w) {}

KitPresets::~KitPresets()
{
    if (overlay != nullptr)
        window.removeChildComponent (overlay.get());
}

void KitPresets::refresh (const juce::File& workspace)
{
    files = saved_files::listDocuments (workspace, kKitExtension);
    kitCache.keepOnly (files);
    fillChooser();
    chooser.setSelectedId (0, juce::dontSendNotification);
    currentId = 0;
}

void KitPresets::relist (const juce::File& workspace)
{
    auto listed = saved_files::listDocuments (workspace, kKitExtension);
    // Comes before the early return, since a kit's contents can change while the list stays the
    // same.
    kitCache.keepOnly (listed);
    if (listed == files)
        return;
    // Copies, as files is replaced below. With currentId 0 the index is -1, for which juce::Array
    // gives a default File, taken below to mean none.
    const auto current = files[currentId - 1];
    const auto shown = files[chooser.getSelectedItemIndex()];
    files = std::move (listed);
    fillChooser();
    // If a new file is listed ahead of the current kit, its id goes from 2 to 3; if the kit is
    // gone, indexOf gives -1 and the id becomes 0.
    currentId = current == juce::File() ? 0 : files.indexOf (current) + 1;
    chooser.setSelectedId (shown == juce::File() ? 0 : files.indexOf (shown) + 1, juce::dontSendNotification);
}

void KitPresets::fillChooser()
{
    chooser.clear (juce::dontSendNotification);
    for (int i = 0; i < files.size(); ++i)
        chooser.addItem (files[i].getFileNameWithoutExtension(), i + 1);
}

void KitPresets::chooserChanged()
{
    const int index = chooser.getSelectedItemIndex();
    if (index >= 0 && index < files.size())
        askKitLoad (files[index]);
}

void KitPresets::step (int delta)
{
    const int index = saved_files::stepIndex (files.size(), chooser.getSelectedItemIndex(), delta);
    // Notifies, unlike the other selections here, so the chooser's change handler runs as it does
    // for a choice by hand.
    if (index >= 0)
        chooser.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void KitPresets::showApplied (int index)
{
    currentId = index >= 0 && index < files.size() ? index + 1 : 0;
    chooser.setSelectedId (currentId, juce::dontSendNotification);
}

void KitPresets::showKitHeld (const std::function<bool (const juce::var& kit)>& holds)
{
    const auto held = [&] (int index) { return index >= 0 && index < files.size() && holds (kitCache.contents (files[index])); };
    // The current kit is tried first, so when several listed kits match, the chooser does not jump
    // to another one.
    int index = held (currentId - 1) ? currentId - 1 : -1;
    for (int i = 0; index < 0 && i < files.size(); ++i)
        if (held (i))
            index = i;
    showApplied (index);
}

void KitPresets::askKitLoad (const juce::File& file)
{
    pending = file;
    if (overlay == nullptr)
    {
        overlay = std::make_unique<KitLoadBackdrop>();
        window.addChildComponent (*overlay);
        overlay->onClick = [this] { cancel(); };
        overlay->card.onCancel = [this] { cancel(); };
        overlay->card.onLoad = [this] (const zib::ui::KitLoadCard::Options& o) { load (o); };
    }
    overlay->card.setKitName (file.getFileNameWithoutExtension());
    // The card is reused, so the last answer is reset: mixer off, ring assignments on.
    overlay->card.setOptions ({ false, true });
    overlay->showOver (overlay->card);
}

void KitPresets::cancel()
{
    if (overlay != nullptr)
        overlay->hide();
    chooser.setSelectedId (currentId, juce::dontSendNotification);
}

void KitPresets::load (const zib::ui::KitLoadCard::Options& options)
{
    if (overlay != nullptr)
        overlay->hide();

    const auto kit = saved_files::parseSavedJson (pending);
    if (saved_files::isObject (kit) && applyKit)
        applyKit (kit, options);

    currentId = files.indexOf (pending) + 1;
    chooser.setSelectedId (currentId, juce::dontSendNotification);
}
} // namespace zib::velka

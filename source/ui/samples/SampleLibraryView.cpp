// What the sample browser shows: its layout, the sound rows, the detail view,
// the play button and the preview volume bar.

#include "ui/samples/SampleLibrary.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kRowHeight = 26;
constexpr int kThumbSlot = 110;
constexpr int kNoticeGap = 8; // between the "Favorites" row and the no-folder notice
// Both ends are in decibels, and setValue(), change() and positionToVolume() all clamp to them, so
// the bar's level stays inside this range.
constexpr float kVolumeMin = -60.0f;
constexpr float kVolumeMax = 6.0f;
constexpr float kVolumeKnee = -24.0f; // a third of the track lies below it
// Width kept free at the right of the volume bar for the level text. track() subtracts it, so
// mouse positions and the drawn bar agree on where the track ends.
constexpr float kValueTextWidth = 58.0f;

juce::Colour onActiveColour()
{
    // Looked up on each call rather than kept in a static, so a paint uses whatever the registry
    // resolves at that moment.
    return zib::ui::ThemeRegistry::instance().resolve ("text.onActive");
}

juce::Font uiFont (float height)
{
    return getDefaultFont (height).boldened();
}

juce::Font drawFont (float height)
{
    return getDrawFont (height).boldened();
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

juce::Path star (juce::Point<float> centre, float inner, float outer)
{
    juce::Path path;
    path.addStar (centre, 5, inner, outer, 0.0f);
    return path;
}
} // namespace

namespace zib::ui
{
// Builds the child components and ties their callbacks to the browser. The callbacks run later, on
// user input, so they may use members that are created further down. The straight-line code may
// not, which is why styleSearch() comes after the list is made.
SampleLibrary::SampleLibrary()
{
    folderPane_ = std::make_unique<FolderPane> (*this);
    addAndMakeVisible (*folderPane_);

    search_.setTextToShowWhenEmpty ("Search Library", ZIBColors::COLOR_TEXT_DIM);
    search_.setTitle ("Search Library");
    search_.setSelectAllWhenFocused (true);
    search_.setIndents (8, 6);
    search_.onTextChange = [this] { searchChanged(); };
    // Return moves the focus from the search box to the results, so the arrow keys work on the
    // list at once. list_ does not exist yet at this point, but it is read only when the key is
    // pressed.
    search_.onReturnKey = [this] { list_->grabKeyboardFocus(); };
    addAndMakeVisible (search_);

    autoPlay_ = std::make_unique<RuledButton> ("Auto Play");
    autoPlay_->setClickingTogglesState (true);
    // Starts switched on. No notification is sent, because this sets the initial state and is not
    // a click.
    autoPlay_->setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (*autoPlay_);

    changeFolder_ = std::make_unique<RuledButton> ("Change Folder");
    changeFolder_->onClick = [this]
    {
        if (onChooseFolder)
            onChooseFolder();
    };
    addAndMakeVisible (*changeFolder_);

    list_ = std::make_unique<SoundList> (*this);
    addAndMakeVisible (*list_);

    playButton_ = std::make_unique<PlayButton>();
    playButton_->onClick = [this]
    {
        // The button does not flip its own state on a click. The click is turned into a start or a
        // stop from what isPlaying() says, and the picture changes when setPlaying() is called.
        if (! playButton_->isPlaying())
            previewSelected (false);
        else
            stopPreview();
    };
    addAndMakeVisible (*playButton_);

    volumeBar_ = std::make_unique<VolumeBar>();
    volumeBar_->onChange = [this] (float dB)
    {
        // The level is stored before the callback is tried, so the browser keeps it even when
        // nobody listens.
        previewDb_ = dB;
        if (onPreviewVolume)
            onPreviewVolume (dB);
    };
    addAndMakeVisible (*volumeBar_);

    load_ = std::make_unique<RuledButton> ("Load to Pad 1");
    load_->onClick = [this]
    {
        // Loads the sound in the detail view, looked up by key and not by the list's selection. If
        // the key has no row in the current entries, for example because the list has changed, the
        // click does nothing.
        const int row = rowForKey (shownKey_);
        if (row >= 0 && shownKey_.isNotEmpty())
        {
            // The path is copied out of the entry, so the callback does not depend on entries_
            // staying as it is. The file is then checked on disk, since it may have gone since the
            // list was built.
            const auto file = entries_[static_cast<std::size_t> (row)].file;
            if (file.existsAsFile() && onLoadToPad)
                onLoadToPad (file);
        }
    };
    addAndMakeVisible (*load_);

    styleSearch();
    // Comes last, so the widgets exist and are styled before the worker is handed a reference to
    // this object.
    worker_ = std::make_unique<ThumbWorker> (*this);
}

// The colours are copied into the child components, so they do not follow a theme change by
// themselves. lookAndFeelChanged() runs this again for that reason. It dereferences list_, which
// must exist by then.
void SampleLibrary::styleSearch()
{
    using namespace ZIBColors;
    search_.setColour (juce::TextEditor::backgroundColourId, COLOR_SURFACE);
    search_.setColour (juce::TextEditor::textColourId, COLOR_TEXT);
    search_.setColour (juce::TextEditor::outlineColourId, COLOR_BORDER);
    search_.setColour (juce::TextEditor::focusedOutlineColourId, COLOR_ACCENT);
    search_.setColour (juce::TextEditor::highlightColourId, COLOR_SELECTION);
    search_.setColour (juce::CaretComponent::caretColourId, COLOR_TEXT);
    search_.setFont (uiFont (13.0f));
    // setFont() affects text entered from now on. This call also changes what is already typed.
    search_.applyFontToAllText (uiFont (13.0f));
    // The placeholder's colour can be given only along with its text, so the same words are set
    // again to renew the colour.
    search_.setTextToShowWhenEmpty ("Search Library", COLOR_TEXT_DIM);
    list_->setColour (juce::ListBox::backgroundColourId, COLOR_SURFACE);
}

void SampleLibrary::lookAndFeelChanged()
{
    styleSearch();
    repaint();
}

// --- Layout --------------------------------------------------------------------

void SampleLibrary::resized()
{
    static trace::Site site { "SampleLibrary::resized" };
    trace::Scope scope { site };

    const int innerHeight = std::max (getHeight() - 24, 0);
    auto inner = juce::Rectangle<int> (14, 12, std::max (getWidth() - 28, 0), innerHeight);

    folderColumn_ = inner.removeFromLeft (std::min (inner.getWidth(), 270));
    inner.removeFromLeft (std::min (inner.getWidth(), 16));
    const int rest = inner.getWidth();
    // The sound and detail columns share the rest equally, less the 16 pixel gap between them,
    // until the sound column reaches its limit of 440. That happens at a rest of 896, and any
    // further width goes to the detail column.
    int t = std::min ((rest - 16) / 2, 440);
    if (rest < 536)
        t = 260;
    // 316 is the 16 pixel gap plus 300 for the detail column, which therefore has priority when
    // space is short. A rest of 500 gives 500 - 316 = 184 for the sounds and 300 for the details.
    // Below 316 the result is negative, and the clamp that follows turns it into 0.
    t = std::min (t, rest - 316);
    // A browser this cramped has no room for the detail column's minimum:
    // the sound column keeps what there is rather than going negative.
    soundColumn_ = inner.removeFromLeft (std::clamp (t, 0, rest));
    inner.removeFromLeft (std::min (inner.getWidth(), 16));
    detailColumn_ = inner;

    {
        auto column = folderColumn_;
        const int buttonHeight = std::min (innerHeight, 28);
        const auto buttonRow = column.removeFromBottom (buttonHeight);
        changeFolder_->setBounds (buttonRow.withWidth (std::min (buttonRow.getWidth(), changeFolder_->naturalWidth())));
        column.removeFromBottom (std::min (column.getHeight(), 6));
        // The 14 pixels left free at the right keep the folder list clear of the divider that
        // paint() draws along the column's edge.
        folderPane_->setBounds (column.withWidth (std::max (column.getWidth() - 14, 0)));
    }
    {
        auto column = soundColumn_;
        auto top = column.removeFromTop (std::min (column.getHeight(), 28));
        autoPlay_->setBounds (top.removeFromRight (std::min (top.getWidth(), autoPlay_->naturalWidth())));
        top.removeFromRight (std::min (top.getWidth(), 8));
        search_.setBounds (top);
        column.removeFromTop (std::min (column.getHeight(), 8));
        // Leaves two pixels on each side for the frame. paint() draws it around the list's bounds
        // expanded by the same two pixels, so the two values must change together.
        const auto listBounds = column.reduced (std::min (2, column.getWidth() / 2), std::min (2, column.getHeight() / 2));
        // Must be read before setBounds(), which overwrites the old height it is compared with.
        const bool grew = listBounds.getHeight() > list_->getHeight();
        list_->setBounds (listBounds);
        // A selection made while the list had no room scrolled it as far as
        // that little room asked: with room now, the selected row comes into view.
        if (grew && list_->getSelectedRow() >= 0)
            list_->scrollToEnsureRowIsOnscreen (list_->getSelectedRow());
    }
    {
        auto column = detailColumn_;
        column.removeFromLeft (std::min (column.getWidth(), 8));
        header_ = column.removeFromTop (std::min (column.getHeight(), 22));
        column.removeFromTop (std::min (column.getHeight(), 6));
        auto controls = column.removeFromBottom (std::min (column.getHeight(), 28));
        column.removeFromBottom (std::min (column.getHeight(), 8));
        waveBox_ = column;

        playButton_->setBounds (controls.removeFromLeft (std::min (controls.getWidth(), 32)));
        controls.removeFromLeft (std::min (controls.getWidth(), 10));
        // The load button is taken from the right before the speaker and the volume bar are
        // placed, so in a narrow column it is the volume bar that shrinks. The bar gets what
        // remains, up to 200 pixels.
        load_->setBounds (controls.removeFromRight (std::min (controls.getWidth(), load_->naturalWidth())));
        controls.removeFromRight (std::min (controls.getWidth(), 10));
        speakerBox_ = controls.removeFromLeft (std::min (controls.getWidth(), 18));
        controls.removeFromLeft (std::min (controls.getWidth(), 6));
        volumeBar_->setBounds (controls.removeFromLeft (std::min (std::max (controls.getWidth(), 0), 200)));
    }
}

// --- Paint ---------------------------------------------------------------------

void SampleLibrary::paint (juce::Graphics& g)
{
    static trace::Site site { "SampleLibrary::paint" };
    trace::Scope scope { site };
    using namespace ZIBColors;

    g.fillAll (COLOR_SURFACE);
    g.setColour (COLOR_BORDER);
    g.drawRect (getLocalBounds(), 3);

    if (! root_.isDirectory())
    {
        g.setColour (COLOR_TEXT_DIM);
        g.setFont (uiFont (12.0f));
        // Below the "Favorites" row, which the folder list shows even without a folder.
        auto& rows = folderPane_->folderList();
        const int top = folderPane_->getY() + rows.getY() + rows.getRowHeight() + kNoticeGap;
        g.drawText ("No Library Folder", folderPane_->getBounds().withY (top).withHeight (20), juce::Justification::centredTop, true);
    }

    g.setColour (COLOR_BORDER.withAlpha (0.14f));
    g.fillRect (juce::Rectangle<int> (folderColumn_.getRight() - 2, folderColumn_.getY(), 2, folderColumn_.getHeight()));
    // The gap between the columns is 16 pixels wide, so a two pixel line starting 9 pixels left of
    // the detail column lies exactly in its middle.
    g.fillRect (juce::Rectangle<int> (detailColumn_.getX() - 9, detailColumn_.getY(), 2, detailColumn_.getHeight()));

    g.setColour (COLOR_BORDER);
    g.drawRect (list_->getBounds().expanded (2), 2);

    // The heading needs a row for the shown key, but the waveform below does not. When the sound
    // has no row in the list, its name and info go blank while shownWave_ is still drawn.
    const int row = rowForKey (shownKey_);
    if (row >= 0 && shownKey_.isNotEmpty())
    {
        const auto& entry = entries_[static_cast<std::size_t> (row)];
        const auto info = shownInfo();
        const auto infoFont = drawFont (10.0f);
        // The info text may take half the header at most, so a long one is cut short and the name
        // keeps the other half.
        const float infoWidth = std::min (textWidth (infoFont, info) + 4.0f, header_.getWidth() / 2.0f);
        auto header = header_.toFloat();
        const auto infoBox = header.removeFromRight (infoWidth);
        g.setColour (COLOR_TEXT_DIM);
        g.setFont (infoFont);
        g.drawText (info, infoBox, juce::Justification::centredRight, true);
        g.setColour (COLOR_TEXT);
        g.setFont (uiFont (17.0f));
        g.drawFittedText (entry.displayName, header.toNearestInt(), juce::Justification::centredLeft, 1, 0.85f);
    }

    g.setColour (COLOR_SURFACE_HIGHER);
    g.fillRect (waveBox_);
    g.setColour (COLOR_BORDER);
    g.drawRect (waveBox_, 2);
    const auto inset = waveBox_.toFloat().reduced (3.0f);
    if (shownWave_ != nullptr && shownWave_->numFrames() > 0 && ! inset.isEmpty())
    {
        sample::drawColumns (g, *shownWave_, 0.0, shownWave_->numFrames(), inset, COLOR_TEXT.withAlpha (0.72f), {});
        // The position line belongs to the sound being previewed, which need not be the one shown
        // here. The position is a fraction of the whole sound, and a negative value means there is
        // nothing to mark. Subtracting one pixel centres the two pixel line on it.
        if (shownKey_ == previewKey_)
            if (const float position = displayedPosition(); position >= 0.0f)
            {
                g.setColour (COLOR_ACCENT_ALERT);
                g.fillRect (juce::Rectangle<float> (inset.getX() + position * inset.getWidth() - 1.0f, inset.getY(), 2.0f,
                                                    inset.getHeight()));
            }
    }
    if (notice_.isNotEmpty() && ! inset.isEmpty())
    {
        // Over the waveform, on a plate of the box's own colour.
        // A reason too long for one line (a refused file's name and why) takes two.
        const auto font = uiFont (13.0f);
        // The 16 pixels cover the plate's inner margin of 6 on each side plus 4 to spare, so a
        // notice that just fits on one line is not squeezed.
        const float wanted = textWidth (font, notice_) + 16.0f;
        const bool twoLines = wanted > inset.getWidth();
        const auto plate = inset.withSizeKeepingCentre (std::min (inset.getWidth(), wanted),
                                                        std::min (inset.getHeight(), twoLines ? 42.0f : 24.0f));
        g.setColour (COLOR_SURFACE_HIGHER);
        g.fillRect (plate);
        g.setColour (COLOR_ACCENT_ALERT);
        g.setFont (font);
        g.drawFittedText (notice_, plate.reduced (6.0f, 0.0f).toNearestInt(), juce::Justification::centred, twoLines ? 2 : 1, 0.9f);
    }

    // Speaker: a 16 x 16 figure centred in its box.
    const auto origin = speakerBox_.toFloat().getCentre() - juce::Point<float> (8.0f, 8.0f);
    // The points are in the figure's own 16 x 16 coordinates. The translation to the speaker box
    // is applied when the path is filled and stroked.
    juce::Path speaker;
    speaker.startNewSubPath (0, 5);
    speaker.lineTo (4, 5);
    speaker.lineTo (9, 1);
    speaker.lineTo (9, 15);
    speaker.lineTo (4, 11);
    speaker.lineTo (0, 11);
    speaker.closeSubPath();
    juce::Path arc;
    // JUCE measures these angles in radians clockwise from the top, so 0.6 to 2.55 is a bow on the
    // right-hand side, about 34 to 146 degrees, in front of the speaker's mouth.
    arc.addCentredArc (9.0f, 8.0f, 4.5f, 4.5f, 0.0f, 0.6f, 2.55f, true);
    const auto at = juce::AffineTransform::translation (origin);
    g.setColour (COLOR_TEXT);
    g.fillPath (speaker, at);
    g.strokePath (arc, juce::PathStrokeType (1.5f), at);
}

// Splits a row into star, name, thumbnail and length. The fixed parts are cut from the two ends
// and the name gets what is left, so it absorbs each change in width. Each cut is limited to the
// space available, so a very narrow row yields empty boxes and not negative ones.
SampleLibrary::RowLayout SampleLibrary::rowLayout (int width, int height)
{
    RowLayout layout;
    auto content = juce::Rectangle<int> (0, 0, std::max (width - 10, 0), height);
    layout.star = content.removeFromLeft (std::min (content.getWidth(), 24));
    layout.length = content.removeFromRight (std::min (content.getWidth(), 56));
    content.removeFromRight (std::min (content.getWidth(), 10));
    // The thumbnail is dropped when the name would become too short. At a row width of 331, 331 -
    // 10 - 24 - 56 - 10 = 231 remains, which leaves 111 for the name after the slot and its gap.
    // One pixel less and the name gets all 230. An empty thumb box tells the painter to skip it.
    if (content.getWidth() >= 231)
    {
        const auto slot = content.removeFromRight (kThumbSlot);
        layout.thumb = { slot.getX(), 4, kThumbSlot, std::max (height - 8, 0) };
        content.removeFromRight (std::min (content.getWidth(), 10));
    }
    layout.name = content;
    return layout;
}

void SampleLibrary::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    static trace::Site site { "SampleLibrary::paintListBoxItem" };
    trace::Scope scope { site };
    using namespace ZIBColors;

    // A JUCE list box may ask for rows beyond the end of the data, so the index is checked before
    // entries_ is touched.
    if (row < 0 || row >= static_cast<int> (entries_.size()))
        return;
    const auto& entry = entries_[static_cast<std::size_t> (row)];
    // Thumbnails are asked for as rows are painted, so the rows on screen are the ones that cause
    // work here. Until the result is there, the row is drawn without its peaks.
    requestThumb (entry);

    if (selected)
    {
        g.setColour (COLOR_CONTROL_ACTIVE);
        g.fillRect (0, 0, width, height);
    }
    g.setColour (COLOR_BORDER.withAlpha (0.14f));
    g.fillRect (0, height - 1, width, 1);

    const auto text = selected ? onActiveColour() : COLOR_TEXT;
    const auto secondary = selected ? text : COLOR_TEXT_DIM;
    const auto layout = rowLayout (width, height);

    const auto starShape = star (layout.star.toFloat().getCentre(), 2.42f, 5.5f);
    if (favourites_.contains (entry.key))
    {
        g.setColour (COLOR_ACCENT_ALERT);
        g.fillPath (starShape);
    }
    else
    {
        g.setColour (text.withAlpha (0.3f));
        g.strokePath (starShape, juce::PathStrokeType (1.2f));
    }

    auto nameBox = layout.name;
    // Search results can come from different folders, so each row starts with its folder's text.
    // In the favourites view that prefix is left out, even with a search text present.
    if (searchText_.isNotEmpty() && ! favouritesView_)
    {
        const auto font = drawFont (10.0f);
        const auto folder = entry.folderText.toUpperCase();
        const int boxWidth = std::min (juce::roundToInt (std::ceil (textWidth (font, folder))) + 8, nameBox.getWidth());
        g.setColour (secondary);
        g.setFont (font);
        // removeFromLeft() also shrinks nameBox, so this has to happen before the name is drawn
        // into what remains. The 8 pixels added to the text's width form the gap between the two.
        g.drawText (folder, nameBox.removeFromLeft (boxWidth), juce::Justification::centredLeft, true);
    }
    g.setColour (text);
    g.setFont (uiFont (13.0f));
    g.drawFittedText (entry.displayName, nameBox, juce::Justification::centredLeft, 1, 0.9f);

    const auto* thumb = thumbFor (entry.key);
    if (! layout.thumb.isEmpty() && thumb != nullptr && ! thumb->peaks.empty())
    {
        const auto slot = layout.thumb.toFloat();
        const float step = slot.getWidth() / static_cast<float> (thumb->peaks.size());
        g.setColour (selected ? text.withAlpha (0.75f) : COLOR_TEXT_DIM);
        for (std::size_t i = 0; i < thumb->peaks.size(); ++i)
        {
            // The square root lifts quiet passages that would otherwise hardly show. In a row 26
            // high the slot is 18, so a peak of 0.25 gives 9 * 0.5 = 4.5 above and below the
            // centre, not 2.25. The lower limit of 0.5 keeps silence visible as a one pixel line,
            // and negative peaks are raised to zero before the root is taken.
            const float half = std::max (slot.getHeight() / 2.0f * std::sqrt (std::max (thumb->peaks[i], 0.0f)), 0.5f);
            g.fillRect (juce::Rectangle<float> (slot.getX() + step * static_cast<float> (i), slot.getCentreY() - half,
                                                std::max (step, 1.0f), 2.0f * half));
        }
    }
    // Depends on the slot and not on the thumbnail, so the position also shows while the peaks are
    // still to come.
    if (entry.key == previewKey_ && ! layout.thumb.isEmpty())
        if (const float position = displayedPosition(); position >= 0.0f)
        {
            g.setColour (COLOR_ACCENT_ALERT);
            g.fillRect (juce::Rectangle<float> (layout.thumb.getX() + position * kThumbSlot - 1.0f, 2.0f, 2.0f,
                                                std::max (height - 4.0f, 0.0f)));
        }

    g.setColour (secondary);
    g.setFont (drawFont (11.0f));
    g.drawText (lengthText (entry.key), layout.length, juce::Justification::centredRight, true);
}

// --- Sound list ----------------------------------------------------------------

SampleLibrary::SoundList::SoundList (SampleLibrary& owner) : juce::ListBox ("Sounds", &owner), owner_ (owner)
{
    setRowHeight (kRowHeight);
    setMultipleSelectionEnabled (false);
    setOutlineThickness (0);
    setTitle ("Sounds");
    setColour (backgroundColourId, ZIBColors::COLOR_SURFACE);
}

// Returning false hands Backspace on to the parent components. The base class would otherwise take
// it as a delete request for the selected row.
bool SampleLibrary::SoundList::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::backspaceKey))
        return false;
    return juce::ListBox::keyPressed (key);
}

// Supplies the picture that follows the mouse while a sound is dragged. Multiple selection is off,
// so the first row stands for the whole drag. An empty or outdated row set falls back to the
// list's standard picture.
juce::ScaledImage SampleLibrary::SoundList::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y)
{
    const int row = rows.isEmpty() ? -1 : rows[0];
    if (row < 0 || row >= static_cast<int> (owner_.entries_.size()))
        return juce::ListBox::createSnapshotOfRows (rows, x, y);

    const auto& entry = owner_.entries_[static_cast<std::size_t> (row)];
    const auto* thumb = owner_.thumbFor (entry.key);
    const float scale = getApproximateScaleFactorForComponent (this);
    auto image = dragImage (entry.displayName, thumb != nullptr ? thumb->peaks : std::vector<float>(),
                            owner_.dragCardSize_, scale);
    const auto mouse = getMouseXYRelative();
    // The scaled bounds are in the component's units and not in image pixels, so the offset stays
    // right on high-density displays. The width serves for both axes, which centres a square card
    // on the mouse.
    const auto side = static_cast<int> (image.getScaledBounds().getWidth());
    x = mouse.x - side / 2;
    y = mouse.y - side / 2;
    return image;
}

// --- Play button ---------------------------------------------------------------

SampleLibrary::PlayButton::PlayButton() : juce::Button ("Play")
{
    setTitle ("Play");
}

// Changes the look and the title but starts or stops nothing. The title is what accessibility
// tools read out, so it names what a click would do next.
void SampleLibrary::PlayButton::setPlaying (bool playing)
{
    if (playing_ == playing)
        return;
    playing_ = playing;
    setTitle (playing ? "Stop" : "Play");
    repaint();
}

void SampleLibrary::PlayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace ZIBColors;
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (playing_ ? COLOR_CONTROL_ACTIVE : (highlighted || down) ? COLOR_SURFACE_HIGHER : COLOR_SURFACE);
    g.fillRect (box);
    g.setColour (COLOR_BORDER);
    g.drawRect (box, 2.0f);

    const auto glyph = juce::Rectangle<float> (12.0f, 12.0f).withCentre (box.getCentre());
    g.setColour (playing_ ? onActiveColour() : COLOR_TEXT);
    if (playing_)
        g.fillRect (glyph.getX() + 1.0f, glyph.getY() + 1.0f, 10.0f, 10.0f);
    else
    {
        juce::Path triangle;
        triangle.addTriangle (glyph.getX() + 1.0f, glyph.getY(), glyph.getX() + 1.0f, glyph.getY() + 12.0f,
                              glyph.getX() + 12.0f, glyph.getY() + 6.0f);
        g.fillPath (triangle);
    }
}

// --- Volume bar ----------------------------------------------------------------

float SampleLibrary::volumeToPosition (float dB)
{
    // Two straight pieces that meet at the knee at exactly one third. The upper 30 dB share the
    // other two thirds, which gives the range used most a finer scale: 0 dB lies at 1/3 + 24/30 *
    // 2/3, about 0.87. Below the knee, -42 dB gives 18/36/3, about 0.17.
    if (dB >= kVolumeKnee)
        return 1.0f / 3.0f + (dB - kVolumeKnee) / 30.0f * (2.0f / 3.0f);
    return std::max ((dB - kVolumeMin) / 36.0f, 0.0f) / 3.0f;
}

float SampleLibrary::positionToVolume (float position)
{
    // A position that is not finite counts as the left end, since std::clamp would let a NaN
    // through.
    const float p = std::isfinite (position) ? std::clamp (position, 0.0f, 1.0f) : 0.0f;
    // The inverse of volumeToPosition(), so the knee and both slopes must be changed in both
    // places. A position of 0.5 gives -24 + (0.5 - 1/3) * 45 = -16.5 dB.
    float dB = p >= 1.0f / 3.0f ? kVolumeKnee + (p - 1.0f / 3.0f) * 1.5f * 30.0f : kVolumeMin + 3.0f * p * 36.0f;
    // Anything closer to zero than 0.6 dB snaps to exactly 0, which makes unity gain easy to hit
    // with the mouse. Other values are rounded to half decibels, so -16.7 becomes -16.5.
    dB = std::abs (dB) < 0.6f ? 0.0f : std::round (dB * 2.0f) / 2.0f;
    return std::clamp (dB, kVolumeMin, kVolumeMax);
}

SampleLibrary::VolumeBar::VolumeBar()
{
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    setTitle ("Preview Volume");
}

// For setting the level from code: it repaints but does not call onChange, unlike change(), which
// serves user input. A value that is not finite leaves the current level as it is.
void SampleLibrary::VolumeBar::setValue (float dB)
{
    const float v = std::isfinite (dB) ? std::clamp (dB, kVolumeMin, kVolumeMax) : dB_;
    if (v != dB_)
    {
        dB_ = v;
        repaint();
    }
}

// The part of the component that carries the scale, without the text at the right. The 6 pixels
// taken off above and below leave room for the handle, which paint() draws 4 pixels taller than
// the track at each end.
juce::Rectangle<float> SampleLibrary::VolumeBar::track() const
{
    auto bounds = getLocalBounds().toFloat();
    bounds.removeFromRight (std::min (bounds.getWidth(), kValueTextWidth));
    return bounds.reduced (0.0f, std::min (6.0f, bounds.getHeight() / 2.0f));
}

// The handle is 6 pixels wide, so its centre travels between 3 pixels from either end and it does
// not stick out. In a bar 200 wide the track is 142 and the travel 136, which puts 0 dB near x =
// 121.
float SampleLibrary::VolumeBar::xForValue (float dB) const
{
    const float usable = std::max (track().getWidth() - 6.0f, 0.0f);
    return track().getX() + 3.0f + volumeToPosition (dB) * usable;
}

// Undoes the arithmetic of xForValue() with the same 3 pixel inset. In a 200 pixel bar, x = 71
// gives 68 / 136 = 0.5, hence -16.5 dB. The divisor is at least 1, so a bar too narrow for any
// travel does not divide by zero.
void SampleLibrary::VolumeBar::setFromX (float x)
{
    const auto t = track();
    const float usable = std::max (t.getWidth() - 6.0f, 0.0f);
    change (positionToVolume ((x - t.getX() - 3.0f) / std::max (usable, 1.0f)));
}

// The mouse, wheel and key handlers all end here. An unchanged value stops early, so dragging
// within one half-decibel step, or pressing a key at the end of the range, causes neither a
// repaint nor a callback.
void SampleLibrary::VolumeBar::change (float dB)
{
    const float v = std::clamp (dB, kVolumeMin, kVolumeMax);
    if (v == dB_)
        return;
    dB_ = v;
    repaint();
    if (onChange)
        onChange (dB_);
}

void SampleLibrary::VolumeBar::mouseDown (const juce::MouseEvent& event)
{
    setFromX (event.position.x);
}

void SampleLibrary::VolumeBar::mouseDrag (const juce::MouseEvent& event)
{
    setFromX (event.position.x);
}

void SampleLibrary::VolumeBar::mouseDoubleClick (const juce::MouseEvent&)
{
    // Goes through change(), so the reset is reported like any other edit. It follows the
    // mouseDown() of the same click, which has already moved the level to the pointer, and so has
    // the last word.
    change (0.0f);
}

void SampleLibrary::VolumeBar::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Uses the direction of the wheel and not its strength, so each event moves the level by one
    // decibel.
    change (dB_ + (wheel.deltaY > 0.0f ? 1.0f : -1.0f));
}

bool SampleLibrary::VolumeBar::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::upKey))
    {
        change (dB_ + 1.0f);
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        change (dB_ - 1.0f);
        return true;
    }
    return false;
}

juce::String SampleLibrary::VolumeBar::valueText (float dB)
{
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    if (dB <= kVolumeMin)
        return minus + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) + " dB";
    // The threshold of 0.05 matches the single decimal shown: a value that would print as 0.0 gets
    // no sign. The sign is added by hand and the number printed from its absolute value, so a
    // minus does not appear twice.
    const juce::String sign = dB > 0.05f ? "+" : dB < -0.05f ? minus : juce::String();
    return sign + juce::String (std::abs (dB), 1) + " dB";
}

void SampleLibrary::VolumeBar::paint (juce::Graphics& g)
{
    static trace::Site site { "SampleLibrary::VolumeBar::paint" };
    trace::Scope scope { site };
    using namespace ZIBColors;

    const auto t = track();
    g.setColour (COLOR_SURFACE_HIGHER);
    g.fillRect (t);
    g.setColour (COLOR_BORDER);
    g.drawRect (t, 2.0f);

    const float x = xForValue (dB_);
    g.setColour (COLOR_CONTROL_ACTIVE);
    // Filled from inside the two pixel frame up to the handle's centre. Near the left end that
    // width could become negative, hence the limit at zero.
    g.fillRect (juce::Rectangle<float> (t.getX() + 2.0f, t.getY() + 2.0f, std::max (x - t.getX() - 2.0f, 0.0f),
                                        std::max (t.getHeight() - 4.0f, 0.0f)));
    g.setColour (COLOR_TEXT.withAlpha (0.35f));
    // A faint mark at 0 dB, placed with xForValue() so that it lines up with the handle when the
    // level is zero.
    g.fillRect (juce::Rectangle<float> (xForValue (0.0f) - 0.75f, t.getY(), 1.5f, t.getHeight()));

    const bool hot = isMouseOverOrDragging() || hasKeyboardFocus (false);
    g.setColour (hot ? COLOR_ACCENT : COLOR_TEXT);
    g.fillRect (juce::Rectangle<float> (x - 3.0f, t.getY() - 4.0f, 6.0f, t.getHeight() + 8.0f));

    auto bounds = getLocalBounds().toFloat();
    g.setColour (COLOR_TEXT);
    g.setFont (drawFont (11.0f));
    g.drawText (valueText (dB_), bounds.removeFromRight (std::min (bounds.getWidth(), kValueTextWidth)),
                juce::Justification::centredRight, false);
}
} // namespace zib::ui

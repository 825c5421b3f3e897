// The sample browser's navigation column: "Up", the breadcrumb and the
// folder list.

#include "ui/samples/SampleLibrary.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>

namespace
{
// The gap leaves room for the chevron, which paint() draws from 8.5 to 3.5 px left of a crumb's
// box.
constexpr float kCrumbGap = 12.0f;
constexpr float kCollapseBelow = 20.0f; // a second crumb this narrow is already "..."
const juce::String kEllipsis { "..." };

juce::Font crumbFont()
{
    return getDefaultFont (12.0f).boldened();
}

// Measures with the font paint() draws in, so the layout and the drawn text agree.
float crumbWidth (const juce::String& text)
{
    return crumbFont().getStringWidthFloat (text) + 2.0f;
}

float totalWidth (const std::vector<float>& widths)
{
    float total = 0.0f;
    for (const float w : widths)
        total += w;
    // There is one gap fewer than there are crumbs. The size is cast to int before the subtraction
    // because an unsigned 0 - 1 would wrap, and the max makes an empty list total 0. Widths 40, 14
    // and 60 give 114 + 24 = 138.
    return total + kCrumbGap * static_cast<float> (std::max<int> (static_cast<int> (widths.size()) - 1, 0));
}
} // namespace

namespace zib::ui
{
SampleLibrary::FolderPane::FolderPane (SampleLibrary& owner) : owner_ (owner), list_ ("Folders", this)
{
    up_ = std::make_unique<RuledButton> ("Up");
    up_->setTooltip ("Up one folder");
    up_->onClick = [this] { owner_.goUp(); };
    addAndMakeVisible (*up_);

    list_.setRowHeight (26);
    list_.setOutlineThickness (0);
    list_.setTitle ("Folders");
    list_.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // With this listener the pane's own mouse callbacks also receive events from the list and its
    // rows. The handlers below compare eventComponent with this to tell the two sources apart.
    list_.addMouseListener (this, true); // row hover
    addAndMakeVisible (list_);
    setRepaintsOnMouseActivity (true);
}

SampleLibrary::FolderPane::~FolderPane()
{
    // The list holds this pane as both listener and model, so both ties are cut before the pane
    // goes away. Clearing masterReference nulls the weak pointer held by an openRowLater() call
    // that is still queued.
    list_.removeMouseListener (this);
    list_.setModel (nullptr);
    masterReference.clear();
}

juce::Button& SampleLibrary::FolderPane::upButton() noexcept
{
    return *up_;
}

void SampleLibrary::FolderPane::refresh()
{
    list_.updateContent();
    list_.deselectAllRows();
    list_.setVerticalPosition (0.0);
    up_->setEnabled (owner_.canGoUp());
    repaint();
}

void SampleLibrary::FolderPane::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (std::min (area.getHeight(), 28));
    up_->setBounds (top.removeFromLeft (std::min (top.getWidth(), up_->naturalWidth())));
    top.removeFromLeft (std::min (top.getWidth(), 10));
    // Whatever the button and the 10 px gap leave of the top row. layoutCrumbs() reads it on the
    // next paint.
    crumbArea_ = top;
    area.removeFromTop (std::min (area.getHeight(), 8));
    list_.setBounds (area);
}

void SampleLibrary::FolderPane::layoutCrumbs()
{
    // Texts, folders and rectangles are parallel arrays: index i means the same crumb in all
    // three. They are rebuilt on each paint, and mouseUp() tests clicks against the latest result.
    crumbTexts_.clear();
    crumbFolders_.clear();
    crumbRects_.clear();
    const auto& root = owner_.root_;
    // Without a usable root the arrays stay empty, so paint() draws no crumbs and mouseUp()
    // returns early.
    if (! root.isDirectory())
        return;

    juce::Array<juce::File> chain;
    if (owner_.favouritesView_)
        chain.add (root);
    else
    {
        // Climbs from the open folder and inserts at the front, so the root ends up first. The
        // climb stops after the root, after a folder that lies outside it, at a folder that no
        // longer exists, or at a folder that is its own parent.
        for (auto folder = owner_.open_;;)
        {
            if (! folder.exists())
                break;
            chain.insert (0, folder);
            if (folder == root || ! folder.isAChildOf (root))
                break;
            const auto parent = folder.getParentDirectory();
            if (parent == folder)
                break;
            folder = parent;
        }
    }
    for (const auto& folder : chain)
    {
        crumbTexts_.add (folder.getFileName());
        crumbFolders_.add (folder);
    }
    if (owner_.favouritesView_)
    {
        crumbTexts_.add (kFavorites);
        // The root is added again only to keep the arrays equally long. This crumb is the last
        // one, and mouseUp() never opens the last crumb.
        crumbFolders_.add (root);
    }

    std::vector<float> widths;
    for (const auto& text : crumbTexts_)
        widths.push_back (crumbWidth (text));
    const auto remove = [&] (int index)
    {
        crumbTexts_.remove (index);
        crumbFolders_.remove (index);
        widths.erase (widths.begin() + index);
    };

    // Keep the root first and the deepest folders last; "..." stands for the
    // folder just above the first deep crumb still shown.
    const auto available = static_cast<float> (crumbArea_.getWidth());
    float total = totalWidth (widths);
    // A pass either removes one crumb or breaks, so the loop ends with at least two left. With 200
    // px available and widths 40, 50, 60, 70 the total is 256. Turning the 50 into an 11 px "..."
    // gives 217, still too wide, so the 60 goes and 145 fits.
    while (crumbTexts_.size() >= 3 && total > available)
    {
        const float previous = widths[1];
        crumbTexts_.set (1, kEllipsis);
        if (crumbTexts_[2] != kEllipsis && previous < kCollapseBelow)
        {
            remove (1);
            total = totalWidth (widths);
            continue;
        }
        widths[1] = crumbWidth (kEllipsis);
        total = totalWidth (widths);
        if (total <= available || crumbTexts_.size() < 3)
            break;
        remove (2);
        total = totalWidth (widths);
    }

    float x = static_cast<float> (crumbArea_.getX());
    const float right = static_cast<float> (crumbArea_.getRight());
    for (const float w : widths)
    {
        // A crumb that crosses the right edge is cut to what remains, and one that starts beyond
        // it gets width 0. With the edge at 300, an 80 px crumb at 250 becomes 50 px wide.
        crumbRects_.emplace_back (x, static_cast<float> (crumbArea_.getY()), std::max (std::min (w, right - x), 0.0f),
                                  static_cast<float> (crumbArea_.getHeight()));
        x += w + kCrumbGap;
    }
}

void SampleLibrary::FolderPane::paint (juce::Graphics& g)
{
    static trace::Site site { "SampleLibrary::FolderPane::paint" };
    trace::Scope scope { site };
    using namespace ZIBColors;

    // Laid out here rather than in resized(), because the crumbs also depend on the owner's open
    // folder and view, which can change without a resize.
    layoutCrumbs();
    g.setFont (crumbFont());
    const int count = crumbTexts_.size();
    const bool hovering = isMouseOver (false);
    const auto mouse = getMouseXYRelative().toFloat();
    for (int i = 0; i < count; ++i)
    {
        const auto box = crumbRects_[static_cast<std::size_t> (i)];
        const bool last = i == count - 1;
        const auto colour = (last || count == 1) ? COLOR_TEXT : COLOR_TEXT_DIM;
        if (i > 0)
        {
            juce::Path chevron;
            chevron.startNewSubPath (box.getX() - 8.5f, box.getCentreY() - 4.0f);
            chevron.lineTo (box.getX() - 3.5f, box.getCentreY());
            chevron.lineTo (box.getX() - 8.5f, box.getCentreY() + 4.0f);
            g.setColour (COLOR_TEXT_DIM);
            g.strokePath (chevron, juce::PathStrokeType (1.5f));
        }
        g.setColour (colour);
        g.drawText (crumbTexts_[i], box, juce::Justification::centredLeft, i == 0);
        // The last crumb is where the user already is. It is not clickable, so it gets no
        // underline.
        if (! last && hovering && box.contains (mouse))
        {
            const float width = std::min (crumbFont().getStringWidthFloat (crumbTexts_[i]), box.getWidth());
            g.fillRect (juce::Rectangle<float> (box.getX(), box.getBottom() - 5.0f - 1.5f, width, 1.5f));
        }
    }
}

void SampleLibrary::FolderPane::mouseUp (const juce::MouseEvent& event)
{
    // Positions in events from the list are relative to another component, so they must not be
    // compared with the crumb rectangles.
    if (event.eventComponent != this)
    {
        list_.repaint();
        return;
    }
    repaint();
    if (crumbTexts_.size() < 2)
        return;
    for (int i = 0; i < crumbTexts_.size() - 1; ++i)
        if (crumbRects_[static_cast<std::size_t> (i)].contains (event.position))
        {
            owner_.openFolder (crumbFolders_[i]);
            return;
        }
}

void SampleLibrary::FolderPane::mouseMove (const juce::MouseEvent& event)
{
    if (event.eventComponent != this)
        list_.repaint(); // the hover outline follows the pointer
}

void SampleLibrary::FolderPane::mouseExit (const juce::MouseEvent&)
{
    list_.repaint();
}

int SampleLibrary::FolderPane::getNumRows()
{
    // Row 0 is the favourites entry, so subfolder i sits in row i + 1. Painting and openRow() rely
    // on the same offset.
    return owner_.subFolders_.size() + 1;
}

void SampleLibrary::FolderPane::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    using namespace ZIBColors;
    const bool active = row == 0 && owner_.favouritesView_;
    const auto band = juce::Rectangle<float> (0.0f, 2.0f, static_cast<float> (width), std::max (height - 4.0f, 0.0f));
    if (active)
    {
        g.setColour (COLOR_CONTROL_ACTIVE);
        g.fillRect (band);
        g.setColour (COLOR_BORDER);
        g.drawRect (band, 2.0f);
    }
    else if (list_.isMouseOver (true))
    {
        const auto mouse = list_.getMouseXYRelative();
        if (list_.getRowContainingPosition (mouse.x, mouse.y) == row)
        {
            g.setColour (COLOR_BORDER.withAlpha (0.25f));
            g.drawRect (band, 2.0f);
        }
    }

    const auto text = active ? ThemeRegistry::instance().resolve ("text.onActive") : COLOR_TEXT;
    // r is the width inside 6 px margins and t the share the icon may take. At width 200, r is
    // 188, t is 12 and the gap is 7, so the label starts at x 25 and is 169 px wide. In a very
    // narrow row the values shrink towards 0 instead of going negative.
    const int r = width >= 13 ? width - 12 : 0;
    const int t = std::min (r, 12);
    const juce::Point<float> origin ((t - 12) / 2.0f + 6.0f, (height - 4 - 11) / 2.0f + 2.0f);
    if (row == 0)
    {
        juce::Path star;
        star.addStar (origin + juce::Point<float> (6.0f, 5.5f), 5, 2.64f, 6.0f, 0.0f);
        g.setColour (COLOR_ACCENT_ALERT);
        g.fillPath (star);
    }
    else
    {
        juce::Path folder;
        folder.startNewSubPath (0.0f, 11.0f);
        folder.lineTo (0.0f, 1.0f);
        folder.lineTo (4.5f, 1.0f);
        folder.lineTo (6.0f, 3.0f);
        folder.lineTo (12.0f, 3.0f);
        folder.lineTo (12.0f, 11.0f);
        folder.closeSubPath();
        g.setColour (text.withAlpha (0.6f));
        g.strokePath (folder, juce::PathStrokeType (1.3f), juce::AffineTransform::translation (origin));
    }

    const juce::String label = row == 0 ? kFavorites : owner_.subFolders_[row - 1].getFileName();
    const int gap = std::min (r - t, 7);
    g.setColour (text);
    g.setFont (crumbFont());
    g.drawFittedText (label, juce::Rectangle<int> (t + 6 + gap, 2, std::max (r - t - gap, 0), std::max (height - 4, 0)),
                      juce::Justification::centredLeft, 1, 0.85f);
}

void SampleLibrary::FolderPane::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    openRowLater (row);
}

void SampleLibrary::FolderPane::returnKeyPressed (int lastRowSelected)
{
    openRowLater (lastRowSelected);
}

void SampleLibrary::FolderPane::openRowLater (int row)
{
    // The list is rebuilt by the opening: let the click that asked for it finish first.
    juce::MessageManager::callAsync ([pane = juce::WeakReference<FolderPane> (this), row]
                                     {
                                         // The pane may have been destroyed while the message was
                                         // queued. The weak reference is then null and nothing is
                                         // opened.
                                         if (auto* p = pane.get())
                                             p->openRow (row);
                                     });
}

void SampleLibrary::FolderPane::openRow (int row)
{
    // The row is checked again here because the folder list can change between the click and this
    // call. A row of -1, meaning no selection, matches neither branch.
    if (row == 0)
        owner_.openFavorites();
    else if (row > 0 && row - 1 < owner_.subFolders_.size())
        owner_.openFolder (owner_.subFolders_[row - 1]);
}
} // namespace zib::ui

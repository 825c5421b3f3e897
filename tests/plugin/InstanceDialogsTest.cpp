// A dialog of one instance holds back that instance's window only. Two
// editors of two processors in one process share JUCE's modal state as two
// instances loaded by a host from one bundle do; each sits in a window of its
// own. With a chooser or an alert open in A, B's window takes clicks and the
// keys typed in it, A's dialog hears none of them, and A stays held back by
// its own dialog. Clicks and keys go through the windows' peers, as the
// desktop sends them.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
namespace kit = velka::test;
using zib::velka::DrumPluginEditor;
using zib::velka::DrumWindow;
using zib::velka::ZibVelkaAudioProcessor;

void closeEveryDialog()
{
    kit::pump (20);
    for (int i = 0; i < 20 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
    {
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        kit::pump (20);
    }
}

// The file-name box of a chooser's dialog.
juce::TextEditor* nameBoxOf (juce::Component& chooser)
{
    auto* browser = kit::findChild<juce::FileBrowserComponent> (chooser);
    if (browser == nullptr)
        return nullptr;
    juce::TextEditor* nameBox = nullptr;
    for (auto* child : browser->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            nameBox = field;
    return nameBox;
}

// One instance: its processor and its editor in a window of its own.
struct Instance
{
    std::unique_ptr<ZibVelkaAudioProcessor> processor;
    std::unique_ptr<DrumPluginEditor> editor;
    std::unique_ptr<kit::ScopedDesktopPeer> peer;

    explicit Instance (int x)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor.reset (dynamic_cast<ZibVelkaAudioProcessor*> (createPluginFilter()));
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setSize (900, 583);
        peer = std::make_unique<kit::ScopedDesktopPeer> (*editor);
        editor->setTopLeftPosition (x, 40);
    }

    ~Instance() { close(); }

    // The host closes the editor; the processor stays.
    void close()
    {
        peer.reset();
        editor.reset();
    }

    DrumWindow& window() { return editor->window(); }

    // The dialog of this instance that is up, if any: a chooser inside its
    // window or an alert over it.
    juce::Component* dialog() const
    {
        for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent (i);
            if (modal == nullptr || ! modal->isShowing())
                continue;
            if (dynamic_cast<juce::FileChooserDialogBox*> (modal) != nullptr && editor->isParentOf (modal))
                return modal;
            if (dynamic_cast<juce::AlertWindow*> (modal) != nullptr
                && modal->getScreenBounds().getCentre().getDistanceFrom (editor->getScreenBounds().getCentre()) <= 40)
                return modal;
        }
        return nullptr;
    }

    bool heldBack() { return window().tabs.isCurrentlyBlockedByAnotherModalComponent(); }

    // A click on the tab strip's first tab (the Library), as the desktop sends it.
    void clickLibraryTab()
    {
        auto& tabs = window().tabs;
        kit::clickOnScreen (tabs, { 8.0f, tabs.getHeight() * 0.5f });
    }

    void showSampler() { window().tabs.setSelectedIndex (DrumWindow::samplerTab, juce::sendNotificationSync); }
};

struct DialogKind
{
    const char* name;
    std::function<void (DrumWindow&)> open;
    bool chooser;
};

const DialogKind kKinds[] = {
    { "save chooser", [] (DrumWindow& w) { w.documents->saveProject(); }, true },
    { "open chooser", [] (DrumWindow& w) { w.documents->loadProject(); }, true },
    { "alert", [] (DrumWindow& w) { w.documents->dialogs().showWriteFailed (juce::File ("/nowhere/song.zdrums")); }, false },
};

juce::String slug (const char* name) { return juce::String (name).replaceCharacter (' ', '_'); }

class InstanceDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = std::make_unique<Instance> (20);
        b = std::make_unique<Instance> (960);
        // The start-up offers of the empty workspaces: posted as the windows
        // were made, shown on windows on screen.
        kit::pumpPosted();
        closeEveryDialog();
        a->showSampler();
        b->showSampler();
    }

    void TearDown() override
    {
        closeEveryDialog();
        b.reset();
        a.reset();
        closeEveryDialog();
    }

    // Opens the dialog in the instance and waits until it is up.
    static bool open (Instance& in, const DialogKind& kind)
    {
        kind.open (in.window());
        return kit::pumpUntil ([&in] { return in.dialog() != nullptr; });
    }

    // B takes a click and the keys typed in it: the click picks its Library
    // tab, the keys go into the library's search field. Returns the text the
    // field ended with.
    void expectWorks (Instance& in, const juce::String& typed)
    {
        EXPECT_FALSE (in.heldBack()) << "held back by another instance's dialog";
        in.showSampler();
        in.clickLibraryTab();
        EXPECT_EQ (in.window().tabs.selectedIndex(), DrumWindow::libraryTab) << "the click on the tab";
        in.peer->grabFocus (300); // the editor passes the focus on to a control
        ASSERT_TRUE (in.peer->focusWindow()) << "the window did not get the focus";
        auto& search = in.window().library.searchField();
        ASSERT_TRUE (search.isShowing());
        kit::clickOnScreen (search, { 10.0f, search.getHeight() * 0.5f });
        ASSERT_TRUE (kit::pumpUntil ([&search] { return search.hasKeyboardFocus (false); })) << "the click on the field";
        search.setText ({}, juce::dontSendNotification);
        kit::typeText (search, typed);
        EXPECT_EQ (search.getText(), typed) << "typed in the window";
    }

    kit::ScopedTestTheme theme; // dialogs drawn in colours far apart
    std::unique_ptr<Instance> a, b;
};

TEST_F (InstanceDialogs, ADialogInOneInstanceLeavesTheOtherWorking)
{
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        ASSERT_TRUE (open (*a, kind));
        auto* dialog = a->dialog();
        juce::Component::SafePointer<juce::Component> shown (dialog);
        auto* nameBox = kind.chooser ? nameBoxOf (*dialog) : nullptr;
        const auto nameBefore = nameBox != nullptr ? nameBox->getText() : juce::String();

        expectWorks (*b, "kick");
        // Escape and Return typed in B are B's too.
        kit::typeKey (b->window().library.searchField(), juce::KeyPress (juce::KeyPress::escapeKey));
        kit::typeKey (b->window().library.searchField(), juce::KeyPress (juce::KeyPress::returnKey));
        kit::pump (50);

        // A's dialog is still up and heard nothing; A's window stays held back by it.
        ASSERT_NE (shown.getComponent(), nullptr) << "A's dialog was closed by keys typed in B";
        EXPECT_TRUE (shown->isCurrentlyModal (false));
        if (nameBox != nullptr)
        {
            EXPECT_EQ (nameBox->getText(), nameBefore) << "A's chooser took keys typed in B";
        }
        EXPECT_TRUE (a->heldBack());
        const int tabBefore = a->window().tabs.selectedIndex();
        a->clickLibraryTab();
        EXPECT_EQ (a->window().tabs.selectedIndex(), tabBefore) << "a click behind A's own dialog";

        if (kind.chooser)
            kit::renderToTestOutput (*a->editor, "plugin/instance_dialogs_a_" + slug (kind.name) + "_open");
        else
            kit::renderToTestOutput (*shown, "plugin/instance_dialogs_a_alert_open");
        kit::renderToTestOutput (*b->editor, "plugin/instance_dialogs_b_typed_beside_" + slug (kind.name));

        shown->exitModalState (0);
        kit::pump (50);
        closeEveryDialog();
        EXPECT_FALSE (a->heldBack());
    }
}

TEST_F (InstanceDialogs, ANameTypedIntoBsChooserWhileAsAlertIsUpLandsInBsChooser)
{
    ASSERT_TRUE (open (*a, kKinds[2]));
    juce::Component::SafePointer<juce::Component> alert (a->dialog());
    ASSERT_TRUE (open (*b, kKinds[0]));
    juce::Component::SafePointer<juce::Component> chooser (b->dialog());
    auto* nameBox = nameBoxOf (*chooser);
    ASSERT_NE (nameBox, nullptr);

    // Both dialogs are up, each holding back its own window.
    EXPECT_TRUE (a->heldBack());
    EXPECT_TRUE (b->heldBack());

    b->peer->grabFocus (300);
    ASSERT_TRUE (b->peer->focusWindow()) << "B's window did not get the focus";
    kit::clickOnScreen (*nameBox, { 10.0f, nameBox->getHeight() * 0.5f });
    ASSERT_TRUE (kit::pumpUntil ([nameBox] { return nameBox->hasKeyboardFocus (false); })) << "a click on B's name box";
    nameBox->setText ({}, juce::dontSendNotification);
    kit::typeText (*nameBox, "Second Groove");
    EXPECT_EQ (nameBox->getText(), "Second Groove");
    ASSERT_NE (alert.getComponent(), nullptr);
    EXPECT_TRUE (alert->isCurrentlyModal (false)) << "A's alert is still up";
    kit::renderToTestOutput (*b->editor, "plugin/instance_dialogs_b_chooser_named_beside_a_alert");

    // A's alert, given the focus, answers A's keys and closes; B's chooser
    // stays up and working.
    if (auto* peer = alert->getPeer())
        peer->grabFocus();
    alert->grabKeyboardFocus();
    ASSERT_TRUE (kit::pumpUntil ([&alert] { return alert != nullptr && alert->hasKeyboardFocus (true); }));
    kit::typeKey (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (kit::pumpUntil ([&alert] { return alert == nullptr || ! alert->isCurrentlyModal (false); }));
    ASSERT_NE (chooser.getComponent(), nullptr);
    EXPECT_TRUE (chooser->isCurrentlyModal (false));
    EXPECT_EQ (nameBox->getText(), "Second Groove");
    EXPECT_TRUE (b->heldBack());
    EXPECT_FALSE (a->heldBack());

    // Escape in B cancels B's chooser.
    b->peer->grabFocus (300);
    ASSERT_TRUE (b->peer->focusWindow()) << "B's window did not get the focus back";
    nameBox->grabKeyboardFocus();
    ASSERT_TRUE (kit::pumpUntil ([nameBox] { return nameBox->hasKeyboardFocus (false); }));
    kit::typeKey (*nameBox, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (kit::pumpUntil ([&chooser] { return chooser == nullptr || ! chooser->isCurrentlyModal (false); }));
    EXPECT_FALSE (b->heldBack());
}

TEST_F (InstanceDialogs, ClosingAnEditorWithItsDialogOpenLeavesTheOtherWorking)
{
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        if (a->editor == nullptr)
        {
            a->editor = std::make_unique<DrumPluginEditor> (*a->processor);
            a->editor->setSize (900, 583);
            a->peer = std::make_unique<kit::ScopedDesktopPeer> (*a->editor);
            a->editor->setTopLeftPosition (20, 40);
            kit::pumpPosted(); // its start-up offer
            closeEveryDialog();
        }
        ASSERT_TRUE (open (*a, kind));
        juce::Component::SafePointer<juce::Component> shown (a->dialog());
        a->close();
        kit::pump (100);
        EXPECT_EQ (shown.getComponent() != nullptr && shown->isCurrentlyModal (false), false) << "the dialog outlived its editor";
        expectWorks (*b, "snare");
        closeEveryDialog();
    }
}
// The questions a chooser asks itself (replace a file, name a new folder)
// hold back their own window only, and answered, do what they asked.
TEST_F (InstanceDialogs, AChoosersOwnQuestionsHoldBackItsWindowOnly)
{
    auto alertTitled = [] (const juce::String& title) -> juce::AlertWindow* {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return alert != nullptr && alert->getName() == title ? alert : nullptr;
    };
    auto buttonOf = [] (juce::Component& dialog, const juce::String& text) -> juce::Button* {
        std::vector<juce::Component*> pending { &dialog };
        while (! pending.empty())
        {
            auto* c = pending.back();
            pending.pop_back();
            if (auto* button = dynamic_cast<juce::Button*> (c); button != nullptr && button->getButtonText() == text)
                return button;
            for (auto* child : c->getChildren())
                pending.push_back (child);
        }
        return nullptr;
    };

    ASSERT_TRUE (open (*a, kKinds[0]));
    juce::Component::SafePointer<juce::Component> chooser (a->dialog());
    auto* browser = kit::findChild<juce::FileBrowserComponent> (*chooser);
    ASSERT_NE (browser, nullptr);
    // A folder of the test's own, shown in the chooser.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("instance-dialogs-" + juce::String (juce::Time::currentTimeMillis()));
    ASSERT_TRUE (folder.createDirectory());
    browser->setRoot (folder);
    auto* nameBox = nameBoxOf (*chooser);
    ASSERT_NE (nameBox, nullptr);
    nameBox->setText ("Groove.zdrums", true); // the buttons follow the root as the name changes

    // A new folder, named in the chooser's own question.
    auto* newFolder = buttonOf (*chooser, "New Folder");
    ASSERT_NE (newFolder, nullptr);
    ASSERT_TRUE (kit::pumpUntil ([newFolder] { return newFolder->isShowing(); }));
    newFolder->triggerClick();
    ASSERT_TRUE (kit::pumpUntil ([&] { return alertTitled ("New Folder") != nullptr; }));
    juce::Component::SafePointer<juce::AlertWindow> named (alertTitled ("New Folder"));
    expectWorks (*b, "tom");
    EXPECT_TRUE (a->heldBack());
    EXPECT_TRUE (chooser->isCurrentlyBlockedByAnotherModalComponent()) << "the chooser waits for its question";
    ASSERT_NE (named.getComponent(), nullptr);
    kit::renderToTestOutput (*named, "plugin/instance_dialogs_a_new_folder_question");
    auto* nameField = named->getTextEditor ("Folder Name");
    ASSERT_NE (nameField, nullptr);
    nameField->setText ("Grooves", juce::dontSendNotification);
    buttonOf (*named, "Create Folder")->triggerClick();
    EXPECT_TRUE (kit::pumpUntil ([&] { return folder.getChildFile ("Grooves").isDirectory(); }));
    ASSERT_TRUE (kit::pumpUntil ([&] { return named == nullptr; }));

    // A file that exists: the chooser asks before replacing it.
    const auto existing = folder.getChildFile ("Existing.zdrums");
    ASSERT_TRUE (existing.replaceWithText ("{}"));
    browser->refresh();
    nameBox->setText ("Existing.zdrums", true);
    ASSERT_TRUE (kit::pumpUntil ([&] { return browser->getSelectedFile (0) == existing; }));
    buttonOf (*chooser, browser->getActionVerb())->triggerClick();
    ASSERT_TRUE (kit::pumpUntil ([&] { return alertTitled ("File already exists") != nullptr; }));
    juce::Component::SafePointer<juce::AlertWindow> replace (alertTitled ("File already exists"));
    expectWorks (*b, "hat");
    EXPECT_TRUE (a->heldBack());
    kit::renderToTestOutput (*replace, "plugin/instance_dialogs_a_replace_question");
    buttonOf (*replace, "Overwrite")->triggerClick();
    EXPECT_TRUE (kit::pumpUntil ([&] { return chooser == nullptr || ! chooser->isCurrentlyModal (false); })) << "replacing closes the chooser";
    closeEveryDialog();
    folder.deleteRecursively();
}
} // namespace

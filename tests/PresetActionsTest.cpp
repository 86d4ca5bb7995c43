#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"
#include "support/DataFolderFixture.h"
#include "support/MessageBoxes.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "support/PresetBrowserProbe.h"
#include "support/SaveDialogKeys.h"
#include "support/SyntheticMouse.h"
#include "support/TrashSandbox.h"
#include "window/PresetBrowser.h"
#include "window/SavePresetDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using Probe = PresetBrowserProbe;

namespace
{
constexpr int cutoff = 18;

using testing_support::buttonTexts;
using testing_support::closeBoxes;
using testing_support::modalBox;

// Clicks the box's button and waits until its completion has run.
void answer (juce::AlertWindow& box, const juce::String& buttonText)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
            button->triggerClick();
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 10000));
    testing_support::pumpMessagesFor (20); // the completion runs after the box has left
}

// A browser, hidden at first, on a window on screen, as inside the main panel.
struct BrowserOnScreen
{
    MarlockProcessor& proc;
    theme::Look look;
    juce::Component window;
    PresetBrowser browser { proc };
    int loads = 0, favouriteChanges = 0;

    explicit BrowserOnScreen (MarlockProcessor& p)
        : proc (p)
    {
        window.setLookAndFeel (&look);
        window.setBounds (100, 100, 1280, 780);
        window.addChildComponent (browser);
        browser.setBounds (window.getLocalBounds());
        browser.onPresetLoaded = [this] { ++loads; };
        browser.onFavoritesChanged = [this] { ++favouriteChanges; };
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~BrowserOnScreen()
    {
        window.removeChildComponent (&browser);
        window.setLookAndFeel (nullptr);
    }

    void clickRow (const juce::String& name)
    {
        const int row = Probe::rowOf (browser, name);
        ASSERT_GE (row, 0) << name;
        auto& list = Probe::list (browser);
        list.scrollToEnsureRowIsOnscreen (row);
        for (auto* child : list.getViewport()->getViewedComponent()->getChildren())
            if (list.getRowNumberOfComponent (child) == row)
                testing_support::click (*child, { 200.0f, 14.0f });
    }
};

struct PresetSaveTest : DataFolderTest
{
    MarlockProcessor proc;
    std::unique_ptr<BrowserOnScreen> screen;

    void SetUp() override
    {
        if (! testing_support::haveDisplay())
            GTEST_SKIP() << "needs a display";
        DataFolderTest::SetUp();
        screen = std::make_unique<BrowserOnScreen> (proc);
    }

    void TearDown() override
    {
        closeBoxes();
        screen.reset();
        mlx::setDataFolderForTests (sandbox);
        DataFolderTest::TearDown();
    }

    PresetBrowser& browser() { return screen->browser; }

    const juce::File sandbox = folder();

    juce::AlertWindow& openSaveDialog()
    {
        browser().saveCurrent();
        auto* box = modalBox();
        EXPECT_NE (box, nullptr);
        return *box;
    }

    // SAVE in the dialog with a name that cannot be saved: the box that says so, or nullptr.
    juce::AlertWindow* saveWritingNothing (const juce::String& name)
    {
        auto& dialog = openSaveDialog();
        dialog.getTextEditor ("name")->setText (name);
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "SAVE")
                button->triggerClick();
        return testing_support::boxComesUp ("Marlock presets") ? modalBox() : nullptr;
    }

    static juce::String chosenCategory (juce::AlertWindow& box) { return box.getComboBoxComponent ("category")->getText(); }

    static juce::Array<juce::File> presetFiles()
    {
        return mlx::presetsFolder().findChildFiles (juce::File::findFiles, true, "*.mlxpreset");
    }
};

struct PresetDeleteTest : testing_support::TrashTest
{
    MarlockProcessor proc;
    std::unique_ptr<BrowserOnScreen> screen;
    juce::File warmStab;

    void SetUp() override
    {
        if (! testing_support::haveDisplay())
            GTEST_SKIP() << "needs a display";
        TrashTest::SetUp();
        warmStab = mlx::writeUserPreset ("Warm Stab", "Techno", mlx::defaultValues(), mlx::defaultPattern());
        mlx::setFavorite ("user:Techno/Warm Stab.mlxpreset", true);
        screen = std::make_unique<BrowserOnScreen> (proc);
        browser().setVisible (true);
    }

    void TearDown() override
    {
        closeBoxes();
        screen.reset();
        TrashTest::TearDown();
    }

    PresetBrowser& browser() { return screen->browser; }

    juce::AlertWindow& askToDelete()
    {
        browser().deleteSelected();
        auto* box = modalBox();
        EXPECT_NE (box, nullptr);
        return *box;
    }
};
} // namespace

// The name is typed at once after "SAVE..." and Return saves under it; Escape saves nothing.
TEST_F (PresetSaveTest, TheNameFieldTakesTheKeyboard)
{
    browser().setVisible (true); // takes the keyboard in its window first, as when the user browsed
    const auto clickSave = [this] {
        auto& save = Probe::saveButton (browser());
        testing_support::click (save, save.getLocalBounds().toFloat().getCentre());
    };

    auto* box = testing_support::saveDialogTypedInto (clickSave, "Golden Ripple (mine)", "Night Bus");
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (testing_support::press (*box, juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 10000));
    testing_support::pumpMessagesFor (20); // the completion runs after the box has left
    EXPECT_TRUE (mlx::presetsFolder().getChildFile ("Dub Techno/Night Bus.mlxpreset").existsAsFile());
    EXPECT_FALSE (mlx::presetsFolder().getChildFile ("Dub Techno/Golden Ripple (mine).mlxpreset").exists());
    EXPECT_EQ (presetFiles().size(), 1);
    EXPECT_EQ (proc.presetName, "Night Bus");

    box = testing_support::saveDialogTypedInto (clickSave, "Night Bus", "Thrown Away");
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (testing_support::press (*box, juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 10000));
    testing_support::pumpMessagesFor (20);
    EXPECT_EQ (presetFiles().size(), 1);
    EXPECT_EQ (proc.presetName, "Night Bus");
}

// Under a window manager the dialog's window may get the focus only after it has opened;
// the name field takes the keyboard then.
TEST_F (PresetSaveTest, TheNameFieldTakesTheKeyboardWhenTheWindowIsFocusedLater)
{
    SavePresetDialog dialog ("Golden Ripple (mine)", mlx::presetCategories(), 6, browser());
    dialog.enterModalState (false);
    testing_support::pumpMessagesFor (20);
    ASSERT_NE (dialog.getPeer(), nullptr);
    dialog.getPeer()->handleFocusGain(); // as the peer does when the window is focused
    auto* name = dialog.getTextEditor ("name");
    EXPECT_TRUE (name->hasKeyboardFocus (false)) << "the keyboard is with " << testing_support::focusedOne();
    EXPECT_EQ (name->getHighlightedText(), "Golden Ripple (mine)");
    dialog.exitModalState (0);
}

// Another program takes the keyboard and the dialog's window gets it back, as its peer
// tells the window: the keyboard returns where the user had taken it with Tab, not to the
// name.
TEST_F (PresetSaveTest, TheDialogFocusedAgainGivesTheKeyboardBackWhereTheUserLeftIt)
{
    SavePresetDialog dialog ("Golden Ripple (mine)", mlx::presetCategories(), 6, browser());
    dialog.enterModalState (true);
    ASSERT_TRUE (testing_support::holdsTheKeyboard (dialog)) << "the dialog never got the keyboard";
    auto& peer = *dialog.getPeer();

    juce::Component* stops[] = { dialog.getTextEditor ("name"), dialog.getComboBoxComponent ("category"), nullptr, nullptr };
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            stops[button->getButtonText() == "SAVE" ? 2 : 3] = button;
    for (auto* stop : stops)
    {
        SCOPED_TRACE ("at " + stop->getName());
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), stop) << "Tab gave the keyboard to " << testing_support::focusedOne();
        peer.handleFocusLoss();
        EXPECT_FALSE (dialog.hasKeyboardFocus (true)) << testing_support::focusedOne() << " kept the keyboard";
        peer.handleFocusGain();
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), stop) << "the keyboard went back to " << testing_support::focusedOne();
        EXPECT_TRUE (testing_support::pressTab (dialog));
    }
    dialog.exitModalState (0);
}

TEST_F (PresetSaveTest, SaveOfAFactoryPresetProposesItsNameAsYourOwn)
{
    // Before the browser has read the list the category is "Other".
    {
        auto& box = openSaveDialog();
        EXPECT_EQ (box.getName(), "Save preset");
        EXPECT_TRUE (box.getDescription().contains ("Name your chords and pick a category."));
        EXPECT_EQ (box.getTextEditorContents ("name"), "Golden Ripple (mine)");
        EXPECT_EQ (chosenCategory (box), "Other");
        EXPECT_EQ (box.getComboBoxComponent ("category")->getNumItems(), 7);
        EXPECT_EQ (buttonTexts (box), juce::StringArray ({ "SAVE", "CANCEL" }));
        EXPECT_NE (dynamic_cast<theme::Look*> (&box.getLookAndFeel()), nullptr);
        EXPECT_NE (&box.getLookAndFeel(), &screen->look); // its own, which cannot die before it
        const auto picture = box.createComponentSnapshot (box.getLocalBounds());
        testing_support::savePicture (picture, "save-dialog.png");
        answer (box, "CANCEL");
        EXPECT_TRUE (presetFiles().isEmpty());
    }

    browser().setVisible (true); // reads the list
    auto& box = openSaveDialog();
    EXPECT_EQ (chosenCategory (box), "Dub Techno");
    proc.setParam (cutoff, 3000.0f); // the values at the confirmation are saved
    answer (box, "SAVE");

    const auto file = mlx::presetsFolder().getChildFile ("Dub Techno/Golden Ripple (mine).mlxpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presetFiles().size(), 1);
    EXPECT_EQ (mlx::readUserPreset (file).values[cutoff], 3000.0f);
    EXPECT_EQ (proc.presetKey, "user:Dub Techno/Golden Ripple (mine).mlxpreset");
    EXPECT_EQ (proc.presetName, "Golden Ripple (mine)");
    EXPECT_FALSE (proc.soundChangedSincePreset());
    EXPECT_EQ (Probe::selectedKey (browser()), proc.presetKey);
    EXPECT_EQ (screen->loads, 1);
}

TEST_F (PresetSaveTest, SavingWhileAUserPresetIsCurrentOverwritesIt)
{
    const auto file = mlx::writeUserPreset ("Warm Stab", "Techno", mlx::defaultValues(), mlx::defaultPattern());
    browser().setVisible (true);
    screen->clickRow ("Warm Stab");
    ASSERT_EQ (proc.presetKey, "user:Techno/Warm Stab.mlxpreset");

    auto& box = openSaveDialog();
    EXPECT_EQ (box.getTextEditorContents ("name"), "Warm Stab");
    EXPECT_EQ (chosenCategory (box), "Techno");
    proc.setParam (cutoff, 5000.0f);
    EXPECT_TRUE (proc.soundChangedSincePreset());
    answer (box, "SAVE");

    EXPECT_EQ (presetFiles(), juce::Array<juce::File> (file));
    EXPECT_EQ (mlx::readUserPreset (file).values[cutoff], 5000.0f);
    EXPECT_EQ (proc.presetKey, "user:Techno/Warm Stab.mlxpreset");
    EXPECT_FALSE (proc.soundChangedSincePreset());
}

TEST_F (PresetSaveTest, ABlankNameSavesAsMyChords)
{
    auto& box = openSaveDialog();
    box.getTextEditor ("name")->setText ("   ");
    box.getComboBoxComponent ("category")->setSelectedItemIndex (3); // Techno
    answer (box, "SAVE");
    EXPECT_TRUE (mlx::presetsFolder().getChildFile ("Techno/My Chords.mlxpreset").existsAsFile());
    EXPECT_EQ (proc.presetName, "My Chords");
}

// A save that writes nothing says so: what, where it was to go and why. The current
// preset and the sound stay as they were, for the user to act and save again.
TEST_F (PresetSaveTest, ASaveThatWritesNothingSaysWhereAndWhy)
{
    writeText (folder().getChildFile ("Presets"), "a file where the presets folder belongs");
    const auto key = proc.presetKey, name = proc.presetName;
    proc.setParam (cutoff, 3000.0f);

    auto* box = saveWritingNothing ("Night Bus");
    ASSERT_NE (box, nullptr) << "the save that wrote nothing was not told";
    auto& notice = *box;
    const auto target = folder().getChildFile ("Presets/Other/Night Bus.mlxpreset");
    EXPECT_EQ (notice.getDescription(), "Marlock presets. The preset \"Night Bus\" was not saved to "
                                            + target.getFullPathName() + ": Not a directory.");
    EXPECT_EQ (buttonTexts (notice), juce::StringArray ({ "OK" }));
    answer (notice, "OK");

    EXPECT_FALSE (target.exists());
    EXPECT_EQ (proc.presetKey, key);
    EXPECT_EQ (proc.presetName, name);
    EXPECT_EQ (proc.rawParams[cutoff]->load(), 3000.0f);
    EXPECT_TRUE (proc.soundChangedSincePreset());
    EXPECT_EQ (screen->loads, 0);

    // Mended, the same save goes through.
    ASSERT_TRUE (folder().getChildFile ("Presets").deleteFile());
    auto& again = openSaveDialog();
    again.getTextEditor ("name")->setText ("Night Bus");
    answer (again, "SAVE");
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (proc.presetName, "Night Bus");
}

// With no data folder at all, the box names each folder that was tried and why, as the
// start's notice does.
TEST_F (PresetSaveTest, ASaveWithNoDataFolderNamesEachFolderTriedAndWhy)
{
    const auto choice = testing_support::noUsableDataFolder (sandbox);
    ASSERT_EQ (choice.folder, juce::File());
    mlx::setDataFolderChoiceForTests (choice);
    const auto xdg = sandbox.getChildFile ("xdg"), home = sandbox.getChildFile ("home");
    const auto name = proc.presetName;

    auto* box = saveWritingNothing ("Night Bus");
    ASSERT_NE (box, nullptr) << "the save that wrote nothing was not told";
    auto& notice = *box;
    EXPECT_EQ (notice.getDescription(),
               "Marlock presets. The preset \"Night Bus\" was not saved: no data folder can be used.\n\n"
                   + xdg.getFullPathName() + "/Tarnwick/Marlock: other users can write into " + xdg.getFullPathName() + "\n"
                   + home.getFullPathName() + "/.local/share/Tarnwick/Marlock: other users can write into "
                   + home.getFullPathName());
    EXPECT_EQ (notice.getAlertType(), juce::MessageBoxIconType::WarningIcon);
    testing_support::savePicture (notice.createComponentSnapshot (notice.getLocalBounds()), "preset-not-saved-no-folder.png");
    answer (notice, "OK");
    EXPECT_EQ (proc.presetName, name) << "the current preset changed";
}

// Where the files are kept in place of the XDG folder, a save that writes nothing names
// that folder too, and why it was passed over.
TEST_F (PresetSaveTest, ASaveThatWritesNothingNamesTheFolderPassedOver)
{
    mlx::setDataFolderChoiceForTests (testing_support::xdgFolderPassedOver (sandbox));
    writeText (sandbox.getChildFile ("Presets"), "a file where the presets folder belongs");

    auto* box = saveWritingNothing ("Night Bus");
    ASSERT_NE (box, nullptr) << "the save that wrote nothing was not told";
    EXPECT_EQ (box->getDescription(), "Marlock presets. The preset \"Night Bus\" was not saved to "
                                          + sandbox.getChildFile ("Presets/Other/Night Bus.mlxpreset").getFullPathName()
                                          + ": Not a directory.\n\n" + sandbox.getFullPathName() + "/xdg/Tarnwick/Marlock: "
                                          + sandbox.getFullPathName() + "/xdg is not a folder");
}

TEST_F (PresetSaveTest, TheDialogOutlivesTheBrowserAndThePanel)
{
    juce::Component::SafePointer<juce::AlertWindow> box (&openSaveDialog());
    screen.reset(); // the panel closes: its look and the browser are gone

    ASSERT_NE (box.getComponent(), nullptr);
    const auto image = box->createComponentSnapshot (box->getLocalBounds());
    EXPECT_TRUE (image.isValid()); // still draws with its own look

    answer (*box, "SAVE");
    EXPECT_EQ (box.getComponent(), nullptr); // deleted by its completion
    EXPECT_TRUE (presetFiles().isEmpty()); // nothing to save for
}

TEST_F (PresetSaveTest, ADialogStillOpenWhenTheAppQuitsIsDeleted)
{
    // Quitting from the window's close button ends the message loop without running
    // the dialog's completion; the modal manager goes at shutdown.
    juce::Component::SafePointer<juce::AlertWindow> box (&openSaveDialog());
    screen.reset();
    juce::ModalComponentManager::deleteInstance();
    EXPECT_EQ (box.getComponent(), nullptr);
    EXPECT_TRUE (presetFiles().isEmpty());
}

TEST_F (PresetDeleteTest, DeletingAsksFirstAndMovesTheFileToTheTrash)
{
    // The current factory preset is selected: factory presets stay.
    ASSERT_EQ (Probe::selectedKey (browser()), "factory:Golden Ripple");
    {
        auto& box = askToDelete();
        EXPECT_EQ (box.getDescription(), "Delete preset. Select one of your own presets to delete it. Factory presets stay.");
        answer (box, "OK");
    }
    Probe::list (browser()).deselectAllRows();
    answer (askToDelete(), "OK");

    screen->clickRow ("Warm Stab");
    {
        auto& box = askToDelete();
        EXPECT_EQ (box.getDescription(), "Delete preset. Move \"Warm Stab\" to the Trash?");
        EXPECT_EQ (buttonTexts (box), juce::StringArray ({ "Move to Trash", "Cancel" }));
        answer (box, "Cancel");
    }
    EXPECT_TRUE (warmStab.existsAsFile());

    answer (askToDelete(), "Move to Trash");
    EXPECT_FALSE (warmStab.exists());
    EXPECT_EQ (restorePath (sandbox().trash().getChildFile ("info/Warm Stab.mlxpreset.trashinfo")), warmStab.getFullPathName());
    EXPECT_TRUE (sandbox().trash().getChildFile ("files/Warm Stab.mlxpreset").existsAsFile());
    EXPECT_FALSE (mlx::isFavorite ("user:Techno/Warm Stab.mlxpreset"));
    EXPECT_FALSE (Probe::shownNames (browser()).contains ("Warm Stab"));
    EXPECT_EQ (screen->favouriteChanges, 1);
    EXPECT_EQ (proc.presetName, "Warm Stab"); // the current preset's record stays
}

TEST_F (PresetDeleteTest, AFileTheTrashRefusesKeepsItsStar)
{
    writeText (sandbox().trash(), "a file where the Trash folder belongs");
    screen->clickRow ("Warm Stab");
    answer (askToDelete(), "Move to Trash");

    EXPECT_TRUE (warmStab.existsAsFile());
    EXPECT_TRUE (mlx::isFavorite ("user:Techno/Warm Stab.mlxpreset"));
    EXPECT_TRUE (Probe::shownNames (browser()).contains ("Warm Stab"));
    EXPECT_EQ (screen->favouriteChanges, 0);

    // A file gone by the time the deletion is confirmed takes its star with it.
    auto& box = askToDelete();
    warmStab.deleteFile();
    answer (box, "Move to Trash");
    EXPECT_FALSE (mlx::isFavorite ("user:Techno/Warm Stab.mlxpreset"));
    EXPECT_FALSE (Probe::shownNames (browser()).contains ("Warm Stab"));
    EXPECT_EQ (screen->favouriteChanges, 1);
}

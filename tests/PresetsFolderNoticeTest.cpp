// The gear menu's "Open your presets folder" and the browser's reveal with no preset
// selected make the presets folder where it is missing and show it. Where that cannot
// be done, a box titled "Marlock presets" says which folder and why; it belongs to the
// window that asked, and closes with it.
#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "support/DataFolderFixture.h"
#include "support/FakePrograms.h"
#include "support/MainPanelProbe.h"
#include "support/MessageBoxes.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "window/MainPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// PATH while in scope: a folder of fakes, or one where no program is found at all.
struct DesktopPrograms
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("marlock-desktop-" + juce::Uuid().toString());
    std::unique_ptr<testing_support::FakePrograms> programs = std::make_unique<testing_support::FakePrograms> (root);
    const juce::String path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    DesktopPrograms() { programs->fake ("xdg-open", 0); }
    ~DesktopPrograms()
    {
        ::setenv ("PATH", path.toRawUTF8(), 1);
        programs.reset();
        root.deleteRecursively();
    }

    void none() const { ::setenv ("PATH", root.getChildFile ("empty").getFullPathName().toRawUTF8(), 1); }
};

struct PresetsFolderNotShown : MessageBoxTest
{
    // A panel on a window of its own, as the editor shows it, with the desktop's file
    // manager replaced; `started`: whether that file manager starts.
    std::unique_ptr<MainPanel> panelOnScreen (bool started)
    {
        auto panel = std::make_unique<MainPanel> (processor);
        panel->setBounds (0, 0, 1400, 900);
        panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        panel->setVisible (true);
        MainPanelProbe::onReveal (*panel, [this] (const juce::File& f) { revealed.add (f); }, started);
        return panel;
    }

    MarlockProcessor processor;
    juce::Array<juce::File> revealed;
};
} // namespace

TEST_F (PresetsFolderNotShown, TheBoxNamesTheFolderAndWhy)
{
    const auto presets = sandbox.getChildFile ("Presets");
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::String message;
        bool fileManagerStarts = true;
    };
    const Case cases[] = {
        { "a file holds the folder's name", [&] { writeText (presets, "not a folder"); },
          "Your presets folder cannot be opened.\n\n" + presets.getFullPathName() + ": it cannot be made (Not a directory)" },
        { "the XDG folder passed over, and a file holds the folder's name", [&] {
              mlx::setDataFolderChoiceForTests (testing_support::xdgFolderPassedOver (sandbox));
              writeText (presets, "not a folder");
          },
          "Your presets folder cannot be opened.\n\n" + sandbox.getFullPathName() + "/xdg/Tarnwick/Marlock: "
              + sandbox.getFullPathName() + "/xdg is not a folder\n" + presets.getFullPathName() + ": it cannot be made (Not a directory)" },
        { "no data folder can be used", [&] { mlx::setDataFolderChoiceForTests (testing_support::noUsableDataFolder (sandbox)); },
          "Your presets folder cannot be opened: no data folder can be used.\n\n" + sandbox.getFullPathName()
              + "/xdg/Tarnwick/Marlock: other users can write into " + sandbox.getFullPathName() + "/xdg\n"
              + sandbox.getFullPathName() + "/home/.local/share/Tarnwick/Marlock: other users can write into "
              + sandbox.getFullPathName() + "/home" },
        { "the file manager does not start", [] {},
          "Your presets folder cannot be opened.\n\n" + presets.getFullPathName() + ": the file manager could not be started", false },
    };

    // The gear menu's item and the browser's reveal, each from a window of its own.
    const std::function<void (MainPanel&, const DesktopPrograms&, bool)> reveals[] = {
        [] (MainPanel& panel, const DesktopPrograms&, bool) { MainPanelProbe::choose (panel, 3); },
        [] (MainPanel& panel, const DesktopPrograms& programs, bool starts) {
            if (! starts)
                programs.none();
            MainPanelProbe::browser (panel).revealSelected();
        },
    };
    const char* const revealNames[] = { "the gear menu's presets folder item", "the browser's reveal" };

    for (const auto& c : cases)
        for (int r = 0; r < 2; ++r)
        {
            SCOPED_TRACE (juce::String (revealNames[r]) + ": " + c.what);
            clear();
            mlx::setDataFolderForTests (sandbox);
            revealed.clear();
            c.arrange();
            const DesktopPrograms programs;
            auto panel = panelOnScreen (c.fileManagerStarts);
            reveals[r] (*panel, programs, c.fileManagerStarts);

            auto* box = testing_support::modalBox();
            ASSERT_NE (box, nullptr) << "nothing said";
            EXPECT_EQ (box->getName(), "Marlock presets");
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (testing_support::buttonTexts (*box), juce::StringArray ("OK"));
            EXPECT_EQ (box->getDescription(), "Marlock presets. " + c.message);
            EXPECT_EQ (revealed.size(), r == 0 && ! c.fileManagerStarts ? 1 : 0) << "shown after all";
            if (r == 1 && c.fileManagerStarts)
                testing_support::savePicture (box->createComponentSnapshot (box->getLocalBounds()), "presets-folder-not-shown.png");

            // The box goes with the window that showed it.
            const juce::Component::SafePointer<juce::Component> shown (box);
            panel.reset();
            EXPECT_EQ (shown, nullptr) << "the box outlived its window";
            EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
        }
}

// Where it can be, the folder is made and shown, and nothing is said.
TEST_F (PresetsFolderNotShown, AFolderThatCanBeShownIsShownWithoutABox)
{
    const DesktopPrograms programs;
    auto panel = panelOnScreen (true);
    MainPanelProbe::choose (*panel, 3);
    EXPECT_EQ (revealed, juce::Array<juce::File> (mlx::presetsFolder()));
    EXPECT_EQ (testing_support::modalBox(), nullptr);

    ASSERT_TRUE (mlx::presetsFolder().deleteRecursively());
    MainPanelProbe::browser (*panel).revealSelected();
    EXPECT_EQ (programs.programs->argumentsOf ("xdg-open"), juce::StringArray (mlx::presetsFolder().getFullPathName()));
    EXPECT_EQ (testing_support::modalBox(), nullptr);
}

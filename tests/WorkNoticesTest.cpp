// The window tells the user when their work is not kept: once per start when no folder
// can keep their files or a favourite or setting could not be stored.
#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "presets/PresetList.h"
#include "presets/Reveal.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"
#include "support/MainPanelProbe.h"
#include "support/MessageBoxes.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "window/MainPanel.h"
#include "window/WorkNotices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using testing_support::modalBox;

// A panel in a window of its own on the display, as the editor shows it.
struct PanelOnScreen
{
    explicit PanelOnScreen (MarlockProcessor& p) : panel (std::make_unique<MainPanel> (p))
    {
        panel->setBounds (0, 0, 1400, 900);
        panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        panel->setVisible (true);
    }

    // What one tick of the panel's timer shows: the box it opened, or nullptr.
    juce::AlertWindow* tick()
    {
        MainPanelProbe::tick (*panel);
        testing_support::pumpMessagesFor (20);
        return modalBox();
    }

    std::unique_ptr<MainPanel> panel;
};

struct UnkeptWork : MessageBoxTest
{
    MarlockProcessor processor;
};

void close (juce::AlertWindow& box)
{
    box.exitModalState (0);
    testing_support::pumpMessagesFor (20);
}
} // namespace

TEST_F (UnkeptWork, NoFolderForTheFilesIsToldOnceWhenAWindowShows)
{
    const auto blocked = writeText (folder().getChildFile ("blocked"), "a file where a folder belongs");
    const auto data = blocked.getChildFile ("Tarnwick/Marlock");
    mlx::setDataFolderForTests (data);

    PanelOnScreen first (processor);
    auto* box = first.tick();
    ASSERT_NE (box, nullptr) << "nothing told that the files are not kept";
    EXPECT_EQ (box->getName(), "Marlock presets");
    const auto text = box->getDescription();
    EXPECT_TRUE (text.contains (data.getFullPathName() + ": " + blocked.getFullPathName() + " is not a folder")) << text;
    EXPECT_TRUE (text.contains ("Your favourites, settings and your presets are not kept.")) << text;
    testing_support::savePicture (box->createComponentSnapshot (box->getLocalBounds()), "files-not-kept.png");
    close (*box);

    EXPECT_EQ (first.tick(), nullptr) << "told twice";
    PanelOnScreen second (processor);
    EXPECT_EQ (second.tick(), nullptr) << "told again by another window of the same start";

    // A failed save of a setting is not told once more: the user knows already.
    mlx::saveSettings ({ { "skin", "OLIVE" } });
    EXPECT_EQ (first.tick(), nullptr);
}

TEST_F (UnkeptWork, AStarThatCannotBeStoredIsToldOnce)
{
    PanelOnScreen shown (processor);
    EXPECT_EQ (shown.tick(), nullptr) << "a box while the files are kept";

    // A folder where the favourites file belongs: nothing can be written there.
    ASSERT_TRUE (folder().getChildFile ("Favorites.xml").createDirectory());
    mlx::setFavorite ("factory:Golden Ripple", true);
    auto* box = shown.tick();
    ASSERT_NE (box, nullptr) << "the lost star was not told";
    EXPECT_EQ (box->getName(), "Marlock presets");
    const auto text = box->getDescription();
    EXPECT_TRUE (text.contains ("was not saved to " + folder().getChildFile ("Favorites.xml").getFullPathName() + ": ")) << text;
    close (*box);

    mlx::setFavorite ("factory:Deep Pad", true);
    mlx::saveSettings ({ { "skin", "OLIVE" } });
    EXPECT_EQ (shown.tick(), nullptr) << "a box per click";
}

// A window that is not on the screen tells nothing: the user would not see it.
TEST_F (UnkeptWork, NothingIsToldWhileNoWindowShows)
{
    ASSERT_TRUE (folder().getChildFile ("Settings.xml").createDirectory());
    mlx::saveSettings ({ { "skin", "OLIVE" } });
    MainPanel hidden (processor);
    MainPanelProbe::tick (hidden);
    testing_support::pumpMessagesFor (20);
    EXPECT_EQ (modalBox(), nullptr);

    PanelOnScreen shown (processor);
    EXPECT_NE (shown.tick(), nullptr) << "the failure was forgotten before a window showed";
}

// The start's notice says what is not kept, and only that: from the folders that refuse
// files, as this user meets them (run as root, a user of its own, for whom a folder's
// mode holds: root writes anywhere).
TEST (StartNotice, SaysOnlyWhatIsNotKept)
{
    using testing_support::Forked;
    constexpr uid_t user = 40001;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ! Forked::canSwitchUsers())
        GTEST_SKIP() << "cannot run as a user of its own here";
    const auto sandbox = mlx::dataFolder();
    const auto data = sandbox.getChildFile ("start/Tarnwick/Marlock");
    const auto presets = data.getChildFile ("Presets");

    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::File, mode_t>> folders; // made in this order, then given their modes
        juce::String notice;
    };
    const auto takesNoFiles = [] (const juce::File& f) {
        return f.getFullPathName() + ": it takes no files (" + mlx::systemError (EACCES).getErrorMessage() + ")";
    };
    juce::StringArray otherCategories;
    for (const auto& category : mlx::presetCategories())
        if (category != "Techno" && category != "Minimal")
            otherCategories.add (presets.getChildFile (category).getFullPathName() + ": it cannot be made in "
                                 + presets.getFullPathName() + " (" + mlx::systemError (EACCES).getErrorMessage() + ")");
    const Case cases[] = {
        { "everything kept", { { data, 0700 } }, {} },
        { "the data folder takes no files, its Presets does", { { data, 0500 }, { presets, 0700 } },
          "Marlock cannot keep some of your files.\n\n" + takesNoFiles (data) + "\n\nYour favourites and settings are not kept." },
        { "Presets takes no files", { { data, 0700 }, { presets, 0500 } },
          "Marlock cannot keep some of your files.\n\n" + takesNoFiles (presets) + "\n\nYour presets are not kept." },
        { "Presets takes no folders, two of its category folders take files",
          { { data, 0700 }, { presets.getChildFile ("Techno"), 0700 }, { presets.getChildFile ("Minimal"), 0700 }, { presets, 0500 } },
          "Marlock cannot keep some of your files.\n\n" + otherCategories.joinIntoString ("\n")
              + "\n\nYour presets in Dub Techno, Deep House, Long Chords, Chicago and Other are not kept." },
        { "the data folder takes no files, and Presets is still to be made", { { data, 0500 } },
          "Marlock has no folder that can keep your files.\n\n" + takesNoFiles (data)
              + "\n\nYour favourites, settings and your presets are not kept." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& [f, mode] : c.folders)
            ASSERT_TRUE (f.createDirectory());
        for (const auto& [f, mode] : c.folders)
            ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0);
        if (asRoot)
            for (const auto& [folder, mode] : c.folders)
                for (auto f = folder; f != sandbox; f = f.getParentDirectory())
                    ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), user, user), 0);

        const auto notice = Forked::text ([&] {
            if (asRoot && ! Forked::becomeUser (user, user))
                return std::string ("could not become a user of its own");
            mlx::setDataFolderForTests (data);
            resetUnkeptWorkNoticeForTests();
            return unkeptWorkNotice().toStdString();
        });
        EXPECT_EQ (juce::String (notice), c.notice);

        for (auto f : juce::Array<juce::File> { data, presets })
            ::chmod (f.getFullPathName().toRawUTF8(), 0700);
        ASSERT_TRUE (sandbox.getChildFile ("start").deleteRecursively());
    }
}

// XDG_DATA_HOME names a folder the user cannot write, and the home takes no files either:
// each box that says files are not kept names both folders and why, the XDG one first,
// as the start tried them (run as root, a user of its own, for whom a folder's mode holds).
TEST (FoldersTried, EveryBoxNamesEachFolderAndWhy)
{
    using testing_support::Forked;
    constexpr uid_t user = 40001;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ! Forked::canSwitchUsers())
        GTEST_SKIP() << "cannot run as a user of its own here";
    const auto root = mlx::dataFolder().getChildFile ("tried");
    const auto xdg = root.getChildFile ("xdg"), home = root.getChildFile ("home");
    const auto preferred = xdg.getChildFile ("Tarnwick/Marlock"), fallback = home.getChildFile (".local/share/Tarnwick/Marlock");
    for (const auto& f : { xdg, home })
    {
        ASSERT_TRUE (f.createDirectory());
        if (asRoot)
        {
            ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), user, user), 0);
        }
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0555), 0);
    }

    const auto denied = mlx::systemError (EACCES).getErrorMessage();
    const auto xdgLine = preferred.getFullPathName() + ": it cannot be made (" + denied + ")";
    const auto presets = fallback.getChildFile ("Presets");
    struct Case
    {
        const char* box;
        std::function<juce::String()> message;
        juce::String expected;
    };
    const Case cases[] = {
        { "the start's notice", [] { return unkeptWorkNotice(); },
          "Marlock has no folder that can keep your files.\n\n" + xdgLine + "\n" + fallback.getFullPathName()
              + ": it cannot be made in " + home.getFullPathName() + " (" + denied + ")"
              + "\n\nYour favourites, settings and your presets are not kept." },
        { "a save", [] {
              return presetNotSavedMessage ("Night Bus", mlx::saveUserPreset ("Night Bus", "Techno", mlx::defaultValues(), mlx::defaultPattern()));
          },
          "The preset \"Night Bus\" was not saved to " + presets.getFullPathName() + "/Techno/Night Bus.mlxpreset: " + denied
              + ".\n\n" + xdgLine },
        { "the presets folder", [] {
              return presetsFolderNotShownMessage (mlx::showPresetsFolder ([] (const juce::File&) { return true; }));
          },
          "Your presets folder cannot be opened.\n\n" + xdgLine + "\n" + presets.getFullPathName() + ": it cannot be made (" + denied + ")" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.box);
        const auto message = Forked::text ([&] {
            if (asRoot && ! Forked::becomeUser (user, user))
                return std::string ("could not become a user of its own");
            const auto choice = mlx::decideDataFolder (preferred, fallback, home);
            if (choice.folder != fallback)
                return "the data folder is " + choice.folder.getFullPathName().toStdString();
            mlx::setDataFolderChoiceForTests (choice);
            resetUnkeptWorkNoticeForTests();
            return c.message().toStdString();
        });
        EXPECT_EQ (juce::String (message), c.expected);
    }
    EXPECT_FALSE (xdg.getChildFile ("Tarnwick").exists());
    EXPECT_FALSE (home.getChildFile (".local").exists());

    for (const auto& f : { xdg, home })
        ::chmod (f.getFullPathName().toRawUTF8(), 0700);
    EXPECT_TRUE (root.deleteRecursively());
}

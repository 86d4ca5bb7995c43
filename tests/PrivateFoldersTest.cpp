// Every folder the app makes for the user's files is the user's alone, whatever the
// folder above passes on (a default access list, as `setfacl -d -m g:<group>:rwx` sets)
// or the umask takes: made by the saves, the settings, the gear menu's presets folder
// item and the browser's reveal alike. A folder others could write into would make the
// next start refuse the whole data folder.
#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"
#include "support/AccessLists.h"
#include "support/DataFolderFixture.h"
#include "support/FakePrograms.h"
#include "support/MainPanelProbe.h"
#include "window/PresetBrowser.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{
using PrivateFolders = DataFolderTest;

// The process's umask, and the data folder, while in scope.
struct MadeUnder
{
    MadeUnder (mode_t mask, const juce::File& data) : old (::umask (mask)) { mlx::setDataFolderForTests (data); }
    ~MadeUnder()
    {
        ::umask (old);
        mlx::setDataFolderForTests (sandbox);
    }
    const mode_t old;
    const juce::File sandbox = DataFolderTest::folder();
};

// What is wrong with a folder the app made: its mode, an access list, or others who can
// write into it. Empty when it is this user's alone.
juce::String problemsOf (const juce::File& folder)
{
    struct stat st {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return "not made";
    juce::StringArray problems;
    if ((st.st_mode & 07777) != 0700)
        problems.add ("mode " + juce::String (std::to_string ((st.st_mode & 07777) / 64) + std::to_string ((st.st_mode & 077) / 8) + std::to_string (st.st_mode & 7)));
    if (const auto lists = testing_support::accessListsOf (folder); ! lists.isEmpty())
        problems.add ("holds " + lists.joinIntoString (", "));
    if (! mlx::onlyThisUserCanWrite (folder))
        problems.add ("others can write into it");
    return problems.joinIntoString ("; ");
}
} // namespace

TEST_F (PrivateFolders, AreTheUsersAloneWhateverTheFolderAboveOrTheUmaskGives)
{
    constexpr gid_t sharedGroup = 40002;
    struct Condition
    {
        const char* what;
        mode_t umask;
        bool defaultList;
    };
    const Condition conditions[] = {
        { "a default access list above that lets a group write", 022, true },
        { "a umask that leaves the group write", 002, false },
        { "a umask that takes the owner's write", 0277, false },
    };
    // A file manager of the test's own, outside the data folder (which it would make),
    // made before any umask applies.
    struct Desktop
    {
        const juce::File place = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("marlock-programs-" + juce::Uuid().toString());
        testing_support::FakePrograms programs { place };
        Desktop() { programs.fake ("xdg-open", 0); }
        ~Desktop() { place.deleteRecursively(); }
    } desktop;

    struct Action
    {
        const char* what;
        std::function<void()> act;
        const char* deepest; // under the data folder
    };
    const Action actions[] = {
        { "the gear menu's presets folder item", [] {
             MarlockProcessor processor;
             MainPanel panel (processor);
             MainPanelProbe::onReveal (panel, [] (const juce::File&) {});
             MainPanelProbe::choose (panel, 3);
         }, "Presets" },
        { "the browser's reveal with no preset selected", [&desktop] {
             desktop.programs.forget ("xdg-open");
             MarlockProcessor processor;
             PresetBrowser browser (processor);
             browser.revealSelected();
             EXPECT_FALSE (desktop.programs.argumentsOf ("xdg-open").isEmpty()) << "the folder was not shown";
         }, "Presets" },
        { "a saved preset", [] {
             mlx::saveUserPreset ("Warm Stab", "Techno", mlx::defaultValues(), mlx::defaultPattern());
         }, "Presets/Techno" },
        { "a stored setting", [] { mlx::saveSettings ({ { "skin", "OLIVE" } }); }, "" },
    };

    const auto above = folder().getChildFile ("share");
    for (const auto& condition : conditions)
        for (const auto& action : actions)
        {
            SCOPED_TRACE (juce::String (action.what) + ", with " + condition.what);
            clear();
            ASSERT_TRUE (above.createDirectory());
            if (condition.defaultList
                && ! testing_support::setDefaultAccessList (above, testing_support::namedGroupTag, sharedGroup, 7))
                GTEST_SKIP() << "this file system keeps no access lists";
            const auto data = above.getChildFile ("Tarnwick/Marlock");
            {
                const MadeUnder under (condition.umask, data);
                action.act();
            }

            for (auto made = data.getChildFile (action.deepest); made != above; made = made.getParentDirectory())
                if (const auto problems = problemsOf (made); problems.isNotEmpty())
                    ADD_FAILURE() << made.getFullPathName() << ": " << problems;
        }
}

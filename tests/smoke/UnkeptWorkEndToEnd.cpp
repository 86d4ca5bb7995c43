// The built app as a user whose files cannot be kept meets it, played with real X input
// (xdotool): run as a user of its own, with a user database of the test's own and no
// network. A start with files that cannot be kept and a save that writes nothing are
// told in a box titled "Marlock presets", naming the folder and why; nothing is written
// where it cannot or must not be. Each step waits for what the app shows: a window, the
// keyboard in it, a picture that has settled.
#include <gtest/gtest.h>

#include "AppRun.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace apprun;
using xwindows::xdotool;

constexpr uid_t alice = 40001;

// Alice's home, her data folder in it (the app's own choice when XDG_DATA_HOME is not
// set), ALSA's null device and no daily update check.
struct AliceHome
{
    TemporaryFolder root { "marlock-unkept-" };
    const juce::File home = root.folder.getChildFile ("home/alice");
    const juce::File data = home.getChildFile (".local/share/Tarnwick/Marlock");
    const juce::File errorLog = root.folder.getChildFile ("errors.txt");

    AliceHome()
    {
        data.createDirectory();
        root.folder.getChildFile ("etc").createDirectory();
        home.getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");
        data.getChildFile ("Settings.xml").replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>");
        giveToAlice (home);
    }

    // Everything from `f` down is alice's, for her alone.
    static void giveToAlice (const juce::File& f)
    {
        const auto path = f.getFullPathName().toRawUTF8();
        ::chown (path, alice, alice);
        ::chmod (path, f.isDirectory() ? 0700 : 0600);
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            giveToAlice (child);
    }

    AppOptions options() const
    {
        AppOptions o;
        o.user = std::pair { alice, (gid_t) alice };
        o.passwd = "alice:x:40001:40001::" + home.getFullPathName().toStdString() + ":/bin/sh\n";
        o.group = "alice:x:40001:\n";
        o.scratch = root.folder.getChildFile ("etc").getFullPathName().toStdString();
        o.errorsTo = errorLog.getFullPathName().toStdString();
        o.noNetwork = true;
        return o;
    }

    juce::String errors() const { return errorLog.loadFileAsString(); }

    // Her data folder made one that anyone can write into, with no other for her files;
    // what it holds then.
    juce::Array<juce::File> shareDataFolder() const
    {
        ::chmod (data.getFullPathName().toRawUTF8(), 0777);
        return data.findChildFiles (juce::File::findFilesAndDirectories, true);
    }
};

// Whether a child can have mount and network namespaces of its own here.
bool namespacesWork()
{
    const pid_t child = fork();
    if (child == 0)
        _exit (unshare (CLONE_NEWNS | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Largest channel difference between two pictures of the same size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}
struct UnkeptWorkEndToEnd : ::testing::Test
{
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "runs the app as a user of its own: run as root";
        if (! namespacesWork())
            GTEST_SKIP() << "no mount or network namespaces here";
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        ASSERT_NE (display, nullptr) << "no X display: run the tests through the README's test command";
        ASSERT_TRUE (xdotool ({ "version" })) << "xdotool is missing: bash tools/deps.sh installs it";
        int event = 0, error = 0;
        ASSERT_TRUE (XCompositeQueryExtension (display, &event, &error)) << "the X server has no Composite";
        XCompositeRedirectSubwindows (display, DefaultRootWindow (display), CompositeRedirectAutomatic);
        xwindows::makeWindowManagerAtoms (display);
    }

    Window waitForWindow (const std::string& title)
    {
        Window found = 0;
        waitUntil ([&] { return (found = xwindows::findWindow (display, DefaultRootWindow (display), title)) != 0; }, 30s);
        return found;
    }

    // A window that has the keyboard, so that keys pressed now reach it.
    bool waitForKeyboard (Window window)
    {
        return waitUntil ([&] { return xwindows::hasInputFocus (display, window); }, 30s);
    }

    // A window's picture once it has been drawn and stays so.
    juce::Image settledPictureOf (Window window)
    {
        return settledPicture ([&] { return capture (display, window); });
    }

    // The start's notice of files that cannot be kept, photographed when a name is given,
    // and closed with Return.
    void closeStartNotice (const juce::String& pictureName = {})
    {
        const auto box = waitForWindow ("Marlock presets");
        ASSERT_NE (box, 0u) << "the start said nothing of the files it cannot keep";
        if (pictureName.isNotEmpty())
            savePicture (settledPictureOf (box), pictureName);
        ASSERT_TRUE (waitForKeyboard (box)) << "the start's notice never took the keyboard";
        EXPECT_TRUE (xdotool ({ "key", "Return" }));
        ASSERT_TRUE (waitForNoWindow ("Marlock presets")) << "the box did not close with Return";
    }

    // SAVE on the bar, a name typed into the dialog and Return; the box that follows.
    Window saveAs (App& app, const std::string& name)
    {
        const auto save = app.canvas (0.8f).toScreen ({ 1053.0f, 31.0f });
        EXPECT_TRUE (xdotool ({ "mousemove", str (save.x), str (save.y), "sleep", "0.1", "click", "1" }));
        const auto dialog = waitForWindow ("Save preset");
        if (dialog == 0 || ! waitForKeyboard (dialog))
        {
            ADD_FAILURE() << "no save dialog took the keyboard";
            return 0;
        }
        EXPECT_TRUE (xdotool ({ "type", "--delay", "30", name }));
        EXPECT_TRUE (xdotool ({ "key", "Return" }));
        return waitForWindow ("Marlock presets");
    }

    bool waitForNoWindow (const std::string& title)
    {
        return waitUntil ([&] { return xwindows::findWindow (display, DefaultRootWindow (display), title) == 0; }, 30s);
    }

    DisplayConnection connection;
    Display* display = connection.display;
};

} // namespace

// The presets folder takes no file (root's, and alice cannot write into it): the start
// tells her that her presets, and only they, are not kept; SAVE, a name and Return then
// tell her that the preset was not saved, where it was to go and why. Nothing is
// written, and the bar still shows the preset she had.
TEST_F (UnkeptWorkEndToEnd, ASaveThatWritesNothingIsToldAndTheBarStaysAsItWas)
{
    AliceHome alice;
    const auto presets = alice.data.getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory());
    ::chmod (presets.getFullPathName().toRawUTF8(), 0755);

    App app (display, alice.home, alice.options());
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; the app said: " << alice.errors();
    ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
    closeStartNotice ("e2e-presets-not-kept.png");
    EXPECT_TRUE (alice.errors().contains ("your files cannot be kept: " + presets.getFullPathName()
                                          + ": it takes no files (Permission denied). Your presets are not kept.\n"))
        << alice.errors();
    const auto canvas = app.canvas (0.8f);
    const auto bar = canvas.toWindow ({ 470, 15, 442, 32 }, app.bounds().getPosition());
    const auto barBefore = settledPictureOf (app.window).getClippedImage (bar);

    const auto box = saveAs (app, "Night Bus");
    ASSERT_NE (box, 0u) << "the save that wrote nothing closed as if it were done";
    savePicture (settledPictureOf (box), "e2e-preset-not-saved.png");
    const auto target = presets.getChildFile ("Other/Night Bus.mlxpreset");
    EXPECT_TRUE (alice.errors().contains ("The preset \"Night Bus\" was not saved to " + target.getFullPathName()
                                          + ": Permission denied.")) << alice.errors();
    EXPECT_TRUE (presets.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

    ASSERT_TRUE (waitForKeyboard (box));
    EXPECT_TRUE (xdotool ({ "key", "Return" }));
    EXPECT_TRUE (waitForNoWindow ("Marlock presets")) << "the box did not close with Return";
    const auto barAfter = settledPictureOf (app.window).getClippedImage (bar);
    savePicture (barAfter, "e2e-preset-not-saved-bar.png");
    EXPECT_LE (largestDifference (barBefore, barAfter), 2) << "the preset bar changed";
    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
}

// Alice's data folder is one that others can write into, and there is no other: at the
// start the window tells her that her files are not kept, and why. Nothing is written
// into that folder, and the app goes on.
TEST_F (UnkeptWorkEndToEnd, AStartWithNoFolderForTheFilesIsTold)
{
    AliceHome alice;
    const auto before = alice.shareDataFolder();

    App app (display, alice.home, alice.options());
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; the app said: " << alice.errors();
    const auto box = waitForWindow ("Marlock presets");
    ASSERT_NE (box, 0u) << "the start said nothing of the files it cannot keep";
    savePicture (settledPictureOf (box), "e2e-files-not-kept.png");
    EXPECT_TRUE (alice.errors().contains ("no folder can keep your files: " + alice.data.getFullPathName()
                                          + ": other users can write into it")) << alice.errors();

    closeStartNotice();
    EXPECT_TRUE (app.running());
    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    EXPECT_EQ (alice.data.findChildFiles (juce::File::findFilesAndDirectories, true), before)
        << "files were written into a folder others can write into";
}

// The same start, then SAVE, a name and Return: the box names the folder that was tried
// and why it cannot be used, as the start's notice did. Nothing is written.
TEST_F (UnkeptWorkEndToEnd, ASaveWithNoFolderNamesTheFolderAndWhy)
{
    AliceHome alice;
    const auto before = alice.shareDataFolder();

    App app (display, alice.home, alice.options());
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; the app said: " << alice.errors();
    ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
    closeStartNotice();

    const auto box = saveAs (app, "Night Bus");
    ASSERT_NE (box, 0u) << "the save that wrote nothing closed as if it were done";
    savePicture (settledPictureOf (box), "e2e-preset-no-folder.png");
    EXPECT_TRUE (alice.errors().contains ("The preset \"Night Bus\" was not saved: no data folder can be used.\n\n"
                                          + alice.data.getFullPathName() + ": other users can write into it\n"))
        << alice.errors();

    ASSERT_TRUE (waitForKeyboard (box));
    EXPECT_TRUE (xdotool ({ "key", "Return" }));
    EXPECT_TRUE (waitForNoWindow ("Marlock presets")) << "the box did not close with Return";
    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    EXPECT_EQ (alice.data.findChildFiles (juce::File::findFilesAndDirectories, true), before)
        << "files were written into a folder others can write into";
}

// XDG_DATA_HOME names a folder alice cannot write into, and neither her home nor her data
// folder in it takes files: the start's notice and the box of a save that writes nothing
// name the XDG folder and why it was passed over, then the folder in use and why. What
// the boxes say, the log says too.
TEST_F (UnkeptWorkEndToEnd, EachFolderTriedIsNamedWithItsReason)
{
    AliceHome alice;
    const auto xdg = alice.root.folder.getChildFile ("xdg");
    ASSERT_TRUE (xdg.createDirectory());
    AliceHome::giveToAlice (xdg);
    for (const auto& f : { xdg, alice.data, alice.home })
        ::chmod (f.getFullPathName().toRawUTF8(), 0500);
    auto options = alice.options();
    options.environment["XDG_DATA_HOME"] = xdg.getFullPathName().toStdString();

    App app (display, alice.home, options);
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; the app said: " << alice.errors();
    ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
    closeStartNotice ("e2e-folders-tried.png");
    const auto xdgLine = xdg.getFullPathName() + "/Tarnwick/Marlock: it cannot be made (Permission denied)";
    EXPECT_TRUE (alice.errors().contains ("your files cannot be kept: " + xdgLine + "; " + alice.data.getFullPathName()
                                          + ": it takes no files (Permission denied). Your favourites, settings and your presets are not kept.\n"))
        << alice.errors();

    const auto box = saveAs (app, "Night Bus");
    ASSERT_NE (box, 0u) << "the save that wrote nothing closed as if it were done";
    EXPECT_TRUE (alice.errors().contains ("The preset \"Night Bus\" was not saved to "
                                          + alice.data.getChildFile ("Presets/Other/Night Bus.mlxpreset").getFullPathName()
                                          + ": Permission denied.\n\n" + xdgLine + "\n"))
        << alice.errors();
    ASSERT_TRUE (waitForKeyboard (box));
    EXPECT_TRUE (xdotool ({ "key", "Return" }));
    EXPECT_TRUE (waitForNoWindow ("Marlock presets")) << "the box did not close with Return";
    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    EXPECT_TRUE (xdg.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

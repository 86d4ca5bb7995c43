/*
 * Puts the main panel's update check through its whole path: a request to a local test server, the
 * answer kept in the settings, then a banner, a message box or silence. A test builds a PanelRig,
 * points the process's shared checker at a server path with answerFrom, starts a check and runs
 * the message loop until the stored lastUpdateCheck changes. The settings therefore carry state
 * between checks and between panels, so a test has to read the old time before it asks again.
 * Panels also read the settings as they open, so what a panel should find has to be saved before
 * its rig is built.
 */
#include "engine/PluginProcessor.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "support/MainPanelProbe.h"
#include "support/SyntheticMouse.h"
#include "support/UpdateServer.h"
#include "updates/SharedChecker.h"
#include "window/MainPanel.h"

#include <gtest/gtest.h>

#include <memory>

using mlx::updates::Checker;
using mlx::updates::Endpoint;
using mlx::updates::Release;
using testing_support::pumpMessagesFor;
using testing_support::pumpMessagesUntil;

namespace
{
// In milliseconds, and 64 bits wide like the clock value that multiples of it are subtracted from.
constexpr juce::int64 hour = 60 * 60 * 1000;

// answered() has the same "(none)" as its default, so in a fresh data folder the first time stored
// counts as a change. The two must stay equal.
juce::String setting (const char* key)
{
    return mlx::getSetting (key, "(none)");
}

// The open message box, if any.
juce::AlertWindow* notice()
{
    // The cast gives null both when nothing is modal and when the modal component is of another
    // kind.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

void closeNotices()
{
    // A deleted box is no longer modal, so the next call finds the one beneath it, until none is
    // left.
    while (auto* box = notice())
        delete box;
}

// A panel without a window around it, whose browser and file-reveal calls are caught. Once `owned`
// is reset, `panel` and banner() refer to a destroyed object and must not be used.
struct PanelRig
{
    // Declared before the panel, which is built on it: members are destroyed in reverse order, so
    // the processor outlives the panel.
    MarlockProcessor processor;
    std::unique_ptr<MainPanel> owned = std::make_unique<MainPanel> (processor);
    MainPanel& panel = *owned;
    juce::StringArray opened; // links handed to the browser

    PanelRig()
    {
        panel.setBounds (0, 0, 1400, 900);
        panel.setVisible (true);
        // The callback holds `this`, so the rig has to stay where it was built. The address is
        // recorded with its query parameters.
        MainPanelProbe::onBrowser (panel, [this] (const juce::URL& url) { opened.add (url.toString (true)); });
        MainPanelProbe::onReveal (panel, [] (const juce::File&) { FAIL() << "nothing to reveal here"; });
    }

    UpdateBanner& banner() { return MainPanelProbe::banner (panel); }
    bool bannerShown() { return banner().isVisible(); }

    // A click as the button delivers it (a synthetic mouse event would ask where the real mouse is).
    void click (juce::Button& button)
    {
        // triggerClick only posts a message. The button's action runs while the loop is pumped, so
        // without the next line a caller would look too early.
        button.triggerClick();
        pumpMessagesFor (30);
    }
};

// Gives each test its own settings and a checker it can redirect, while one server process serves
// the whole suite.
class PanelUpdates : public DataFolderTest
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<testing_support::UpdateServer>(); }
    // Reset here, the server goes after the suite's last test and not at the exit of the process.
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        // The base comes first: the settings saved below belong in the folder it prepares. If the
        // assertion fails, the test body does not run, but TearDown still does.
        DataFolderTest::SetUp();
        ASSERT_TRUE (server->isRunning()) << "python3 update server did not start";
        // Panels of these tests ask only when told to; the one test of the delay turns this on.
        mlx::saveSettings ({ { "autoUpdateCheck", "0" } });
    }

    void TearDown() override
    {
        closeNotices();
        // Swapped while the data folder is still there, so a check started after this no longer
        // goes to the test server.
        shared->use (std::make_unique<Checker> (Endpoint { testing_support::unreachableUrl(), true }));
        DataFolderTest::TearDown();
    }

    // The process's checker asks the local server at `path` from now on.
    void answerFrom (const juce::String& path)
    {
        // The checker takes ownership of the new one. Call this before the check it is meant for.
        shared->use (std::make_unique<Checker> (Endpoint { server->url (path), true }));
    }

    // Runs the message loop until the answer to a check has been remembered (or not, after 5 s).
    static bool answered (const juce::String& lastCheckBefore = "(none)")
    {
        // Any difference counts, not only a later time. Two answers stored within the same
        // millisecond would look like none, which is why tests sleep 2 ms between checks. A failed
        // check stores nothing, so waiting for one here would just run into the 5 seconds.
        return pumpMessagesUntil ([&] { return setting ("lastUpdateCheck") != lastCheckBefore; }, 5000);
    }

    // All such pointers in the process share one object, kept alive while any of them exists. Held
    // here, the checker outlasts a panel that closes in the middle of a check.
    juce::SharedResourcePointer<mlx::updates::SharedChecker> shared;
    static std::unique_ptr<testing_support::UpdateServer> server;
};

std::unique_ptr<testing_support::UpdateServer> PanelUpdates::server;

// The time may be up to 10 seconds off, and a missing one reads as 0 and fails. The links are the
// 1.0.5 ones whatever version is passed, so the server's answers may differ only in their version.
void expectAnswerStoredNow (const juce::String& version)
{
    EXPECT_NEAR ((double) setting ("lastUpdateCheck").getLargeIntValue(), (double) juce::Time::currentTimeMillis(), 10000.0);
    EXPECT_EQ (setting ("latestVersion"), version);
    EXPECT_EQ (setting ("latestPage"), "https://tarnwick.com/marlock");
    EXPECT_EQ (setting ("latestMac"), "https://tarnwick.com/dl/Marlock-1.0.5.dmg");
    EXPECT_EQ (setting ("latestWindows"), "https://tarnwick.com/dl/Marlock-1.0.5.exe");
}
} // namespace

TEST_F (PanelUpdates, BannerLiesOverThePresetBarWithItsThreeKeys)
{
    PanelRig rig;
    auto& banner = rig.banner();
    EXPECT_FALSE (banner.isVisible());
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (460, 6, 700, 50));
    // The last child is drawn on top, and is the first to get the mouse.
    EXPECT_EQ (rig.panel.getIndexOfChildComponent (&banner), rig.panel.getNumChildComponents() - 1);
    // Laid out from the right with a margin of 8 and gaps of 6: 700 - 8 - 60 = 632, then 632 - 6 -
    // 66 = 560, then 560 - 6 - 110 = 444.
    EXPECT_EQ (banner.downloadButton.getBounds(), juce::Rectangle<int> (444, 8, 110, 34));
    EXPECT_EQ (banner.laterButton.getBounds(), juce::Rectangle<int> (560, 8, 66, 34));
    EXPECT_EQ (banner.skipButton.getBounds(), juce::Rectangle<int> (632, 8, 60, 34));
    EXPECT_TRUE (banner.downloadButton.getToggleState());
    EXPECT_FALSE (banner.laterButton.getToggleState());
    EXPECT_EQ (&banner.getLookAndFeel(), &rig.panel.getLookAndFeel());

    rig.panel.showUpdate ({ "1.0.5", "https://tarnwick.com/marlock", "", "" });
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (banner.getMessage(), "Marlock 1.0.5 is out.");
    // getComponentAt returns the innermost component, so a key of the banner counts as the banner.
    // The banner covers x from 460 to 1159.
    const auto bannerAt = [&] (int x, int y) {
        auto* c = rig.panel.getComponentAt (x, y);
        return c == &banner || banner.isParentOf (c);
    };
    EXPECT_TRUE (bannerAt (480, 30));   // over the "<" key
    EXPECT_TRUE (bannerAt (1100, 20));  // over SAVE
    EXPECT_FALSE (bannerAt (1200, 30)); // the meter, right of the banner

    // A narrow banner gives its keys what is left, from the right.
    banner.setSize (200, 50);
    // Skip and later keep their widths: 200 - 8 - 60 = 132 and 132 - 6 - 66 = 60. Download ends at
    // 54 and starts at the margin of 8, which leaves 46 of its 110.
    EXPECT_EQ (banner.skipButton.getBounds(), juce::Rectangle<int> (132, 8, 60, 34));
    EXPECT_EQ (banner.laterButton.getBounds(), juce::Rectangle<int> (60, 8, 66, 34));
    EXPECT_EQ (banner.downloadButton.getBounds(), juce::Rectangle<int> (8, 8, 46, 34));
    // Back in place, since the pixels below are counted from (460, 6).
    banner.setBounds (460, 6, 700, 50);

    // The picture: yellow outline and text on the dark strip, over the panel.
    const auto shot = rig.panel.createComponentSnapshot (rig.panel.getLocalBounds(), true, 1.0f);
    // The middle of the banner's top edge. Much red and green with little blue is yellow.
    const auto outline = shot.getPixelAt (460 + 350, 6);
    EXPECT_GT (outline.getRed(), 150);
    EXPECT_GT (outline.getGreen(), 120);
    EXPECT_LT (outline.getBlue(), 90);
    EXPECT_EQ (shot.getPixelAt (460 + 300, 6 + 6), juce::Colour (0xff1d1a0c)); // between text and keys
    // Counts yellow pixels among the 186 x 20 where the message begins, so the test does not
    // depend on exact glyph shapes.
    int yellowText = 0;
    for (int x = 474; x < 460 + 200; ++x)
        for (int y = 20; y < 40; ++y)
            yellowText += shot.getPixelAt (x, y).getRed() > 150 && shot.getPixelAt (x, y).getBlue() < 90 ? 1 : 0;
    EXPECT_GT (yellowText, 100) << "no message drawn";

    const auto file = juce::File (MARLOCK_TEST_BINARY_DIR).getChildFile ("update-banner.png");
    // A FileOutputStream writes on at the end of an existing file, so an earlier picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
}

TEST_F (PanelUpdates, ManualCheckTellsItsOutcomeInThePanelsLook)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";
    PanelRig rig;
    // A fatal failure in here leaves only the lambda, and the test goes on. The box's text is
    // checked through its description, which is the title and the message joined.
    const auto expectNotice = [&] (const juce::String& message) {
        ASSERT_TRUE (pumpMessagesUntil ([] { return notice() != nullptr; }, 10000)) << "no message box";
        auto* box = notice();
        EXPECT_EQ (box->getName(), "Marlock updates");
        EXPECT_EQ (box->getDescription(), "Marlock updates. " + message);
        EXPECT_EQ (&box->getLookAndFeel(), &rig.panel.getLookAndFeel());
        EXPECT_FALSE (rig.bannerShown());
        // Closes the box, so that the next round cannot take it for its own.
        delete box;
    };

    // The same version as the running one, an older one and one with fewer parts. The box names
    // the running version each time, while the settings keep what the server said.
    for (const auto* version : { "1.0.2", "1.0.1", "0.9" })
    {
        SCOPED_TRACE (version);
        answerFrom (juce::String ("/release/") + version);
        const auto before = setting ("lastUpdateCheck");
        rig.panel.checkForUpdates (true);
        ASSERT_TRUE (answered (before));
        expectNotice ("Marlock 1.0.2 is the latest version.");
        expectAnswerStoredNow (version);
        juce::Thread::sleep (2); // the next answer gets a later time
    }

    // No answer: the box names the maker's domain, and no setting changes.
    answerFrom ("/missing");
    // Nothing is stored on failure, so the box is the sign that the check has ended. The same
    // value then serves as the "before" of the next check.
    const auto stored = setting ("lastUpdateCheck");
    rig.panel.checkForUpdates (true);
    expectNotice ("Couldn't reach tarnwick.com. Check your internet connection and try again.");
    EXPECT_EQ (setting ("lastUpdateCheck"), stored);
    EXPECT_EQ (setting ("latestVersion"), "0.9");

    // A newer release: the banner, no box.
    answerFrom ("/wp-json/twk/v1/latest");
    rig.panel.checkForUpdates (true);
    ASSERT_TRUE (answered (stored));
    pumpMessagesFor (100);
    EXPECT_EQ (notice(), nullptr);
    EXPECT_TRUE (rig.bannerShown());
    EXPECT_EQ (rig.banner().getMessage(), "Marlock 1.0.5 is out.");

    // A box still open when the window closes goes with it.
    answerFrom ("/release/1.0.2");
    rig.panel.checkForUpdates (true);
    ASSERT_TRUE (pumpMessagesUntil ([] { return notice() != nullptr; }, 5000));
    // From here on `rig.panel` and rig.banner() are gone; only notice() may be asked.
    rig.owned.reset();
    EXPECT_EQ (notice(), nullptr);
}

TEST_F (PanelUpdates, AutomaticCheckIsSilentUnlessNewerButRemembersEveryAnswer)
{
    PanelRig rig;
    for (const auto* version : { "1.0.2", "1.0.0" })
    {
        SCOPED_TRACE (version);
        answerFrom (juce::String ("/release/") + version);
        const auto before = setting ("lastUpdateCheck");
        rig.panel.checkForUpdates (false);
        ASSERT_TRUE (answered (before));
        // Silence proves something only after a wrong box or banner has had time to appear.
        pumpMessagesFor (100);
        EXPECT_EQ (notice(), nullptr);
        EXPECT_FALSE (rig.bannerShown());
        expectAnswerStoredNow (version);
        juce::Thread::sleep (2);
    }

    // A failed automatic check is silent and leaves the settings for the next start.
    answerFrom ("/missing");
    const auto file = folder().getChildFile ("Settings.xml");
    const auto text = file.loadFileAsString();
    // A failed check leaves no trace in the settings, so a callback of the test's own tells when
    // the answer is in.
    bool done = false;
    shared->check ([&] (bool, const Release&) { done = true; }); // queued behind the panel's own
    rig.panel.checkForUpdates (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }, 5000));
    // The panel asked after the test did, so its own answer may still be on the way.
    pumpMessagesFor (100);
    EXPECT_EQ (notice(), nullptr);
    EXPECT_FALSE (rig.bannerShown());
    EXPECT_EQ (file.loadFileAsString(), text);

    // Two checks asked at once share one request and show one banner.
    answerFrom ("/wp-json/twk/v1/latest");
    rig.panel.checkForUpdates (false);
    rig.panel.checkForUpdates (true);
    ASSERT_TRUE (answered (setting ("lastUpdateCheck")));
    pumpMessagesFor (100);
    EXPECT_EQ (notice(), nullptr);
    EXPECT_TRUE (rig.bannerShown());
    EXPECT_EQ (rig.banner().getMessage(), "Marlock 1.0.5 is out.");
    // Counted among the children, because rig.banner() would show one banner even if a second had
    // been added.
    int banners = 0;
    for (auto* child : rig.panel.getChildren())
        banners += dynamic_cast<UpdateBanner*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (banners, 1);
}

TEST_F (PanelUpdates, SkipSilencesOnlyAutomaticAnnouncementsOfThatVersion)
{
    PanelRig rig;
    answerFrom ("/wp-json/twk/v1/latest");
    rig.panel.checkForUpdates (false);
    ASSERT_TRUE (answered());
    // No messages are pumped in between: the banner has to be up by the time the stored answer is
    // seen.
    ASSERT_TRUE (rig.bannerShown());

    rig.click (rig.banner().skipButton);
    EXPECT_FALSE (rig.bannerShown());
    EXPECT_EQ (setting ("skippedVersion"), "1.0.5");
    EXPECT_TRUE (rig.opened.isEmpty());

    // The next automatic answer of 1.0.5 is silent, and so is a window opening on it.
    auto before = setting ("lastUpdateCheck");
    juce::Thread::sleep (2);
    rig.panel.checkForUpdates (false);
    ASSERT_TRUE (answered (before));
    pumpMessagesFor (50);
    EXPECT_FALSE (rig.bannerShown());
    {
        // Opens with 1.0.5 both remembered and skipped, so it has to stay silent without any
        // request.
        PanelRig second;
        EXPECT_FALSE (second.bannerShown());
    }

    // The user who asks is told anyway.
    before = setting ("lastUpdateCheck");
    juce::Thread::sleep (2);
    rig.panel.checkForUpdates (true);
    ASSERT_TRUE (answered (before));
    EXPECT_TRUE (rig.bannerShown());
    EXPECT_EQ (rig.banner().getMessage(), "Marlock 1.0.5 is out.");
    // LATER hides the banner but leaves the skip as it was, even though the user has just been
    // told of that version.
    rig.click (rig.banner().laterButton);
    EXPECT_FALSE (rig.bannerShown());
    EXPECT_EQ (setting ("skippedVersion"), "1.0.5");

    // Another version is announced again, automatically.
    answerFrom ("/release/1.0.6");
    // The skip is held against the version announced: 1.0.6 is not the stored 1.0.5, so it shows
    // unasked.
    before = setting ("lastUpdateCheck");
    rig.panel.checkForUpdates (false);
    ASSERT_TRUE (answered (before));
    EXPECT_TRUE (rig.bannerShown());
    EXPECT_EQ (rig.banner().getMessage(), "Marlock 1.0.6 is out.");
    EXPECT_TRUE (rig.opened.isEmpty());
}

TEST_F (PanelUpdates, DownloadOpensOnlyAnHttpsWebAddress)
{
    PanelRig rig;
    struct Case
    {
        Release release;
        const char* opens;
    };
    // The page is what gets opened: the first case has both installer links and still opens it,
    // and the second has only an installer link and falls back to the site's root. A page that
    // fails the checks ends at the root too.
    const Case cases[] = {
        { { "1.0.5", "https://tarnwick.com/marlock", "https://tarnwick.com/dl/M.dmg", "https://tarnwick.com/dl/M.exe" },
          "https://tarnwick.com/marlock" },
        { { "1.0.5", "", "https://tarnwick.com/dl/M.dmg", "" }, "https://tarnwick.com/" },
        { { "1.0.5", "", "", "" }, "https://tarnwick.com/" },
        // links a shell would act on never reach the browser call
        { { "1.0.5", "https://tarnwick.com/$(touch${IFS}/tmp/marlock-pwned)", "", "" }, "https://tarnwick.com/" },
        { { "1.0.5", "https://tarnwick.com/`id`", "", "" }, "https://tarnwick.com/" },
        { { "1.0.5", "file:///usr/bin/xterm", "", "" }, "https://tarnwick.com/" },
    };
    const auto settingsBefore = folder().getChildFile ("Settings.xml").loadFileAsString();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.release.page);
        // The rig is reused, so the list is emptied each time. Comparing it with a list of one
        // also shows that the browser was called exactly once.
        rig.opened.clear();
        rig.panel.showUpdate (c.release);
        rig.click (rig.banner().downloadButton);
        EXPECT_EQ (rig.opened, juce::StringArray (c.opens));
        EXPECT_FALSE (rig.bannerShown());
    }
    EXPECT_EQ (folder().getChildFile ("Settings.xml").loadFileAsString(), settingsBefore); // DOWNLOAD stores nothing
}

TEST_F (PanelUpdates, RememberedReleaseIsAnnouncedWhenAPanelOpens)
{
    struct Case
    {
        const char* version;
        const char* page;
        const char* skipped;
        bool shown;
        // Null where no banner is expected; it is read only when `shown` is true.
        const char* download;
    };
    // Spaces around a version are dropped, but a leading "v" makes it no version at all. A page
    // that fails the checks does not stop the announcement, only the link. The running version,
    // 1.0.2, is not news.
    const Case cases[] = {
        { "1.0.5", "https://tarnwick.com/marlock", "", true, "https://tarnwick.com/marlock" },
        { " 1.0.5 ", "http://tarnwick.com/marlock", "", true, "https://tarnwick.com/" }, // the page fails the checks
        { "1.0.5", "https://tarnwick.com/marlock", "1.0.5", false, nullptr },
        { "1.0.2", "https://tarnwick.com/marlock", "", false, nullptr },
        { "v1.0.5", "https://tarnwick.com/marlock", "", false, nullptr },
        { "", "", "", false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.version) + " / " + c.page + " / skipped " + c.skipped);
        clear();
        // No request is made for it, even with automatic checks off.
        mlx::saveSettings ({ { "autoUpdateCheck", "0" }, { "latestVersion", c.version }, { "latestPage", c.page },
                             { "latestMac", "https://tarnwick.com/dl/M.dmg" }, { "skippedVersion", c.skipped } });
        // Built after the settings are saved and checked before any message is pumped, so the
        // remembered release has to be shown in the course of opening.
        PanelRig rig;
        EXPECT_EQ (rig.bannerShown(), c.shown);
        if (c.shown)
        {
            EXPECT_EQ (rig.banner().getMessage(), "Marlock 1.0.5 is out.");
            EXPECT_EQ (MainPanelProbe::pendingRelease (rig.panel).mac, "https://tarnwick.com/dl/M.dmg");
            rig.click (rig.banner().downloadButton);
            EXPECT_EQ (rig.opened, juce::StringArray (c.download));
        }
    }
}

// The one test that waits for the automatic check's delay.
TEST_F (PanelUpdates, AutomaticRequestGoesOutThreeSecondsAfterAPanelOpensWhenDue)
{
    answerFrom ("/wp-json/twk/v1/latest");
    const auto now = juce::Time::currentTimeMillis();

    // Each panel has to judge by the settings as they are when it opens, since they change again
    // before its three seconds are up. 23 hours is still short of a day, so this one must not ask.
    mlx::saveSettings ({ { "autoUpdateCheck", "1" }, { "lastUpdateCheck", juce::String (now - 23 * hour) } });
    PanelRig checkedRecently;
    // With the last check empty, only the switch holds this panel back.
    mlx::saveSettings ({ { "autoUpdateCheck", "0" }, { "lastUpdateCheck", "" } });
    PanelRig checksOff;
    mlx::saveSettings ({ { "autoUpdateCheck", "1" } });
    auto closedAtOnce = std::make_unique<PanelRig>(); // due, and gone before its time
    closedAtOnce.reset();
    // The lower limit of being due: `now` was read earlier, so at least 24 hours have passed when
    // the panel opens.
    const auto dayOld = juce::String (now - 24 * hour);
    mlx::saveSettings ({ { "lastUpdateCheck", dayOld } });
    // Read before the panel is built, so the time measured is never shorter than the panel's own
    // wait.
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    PanelRig due;

    // Half a second short of the delay, which leaves room for a slow loop.
    pumpMessagesFor (2500);
    EXPECT_EQ (setting ("lastUpdateCheck"), dayOld) << "asked too early";
    EXPECT_FALSE (due.bannerShown());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return due.bannerShown(); }, 10000));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - opened;
    EXPECT_GE (waited, 3000.0);
    EXPECT_LT (waited, 10000.0); // asked at three seconds, answered soon after
    EXPECT_EQ (due.banner().getMessage(), "Marlock 1.0.5 is out.");
    expectAnswerStoredNow ("1.0.5");

    // The panels that were not due asked nothing: an answer would have reached them too.
    pumpMessagesFor (300);
    EXPECT_FALSE (checkedRecently.bannerShown());
    EXPECT_FALSE (checksOff.bannerShown());
    EXPECT_EQ (notice(), nullptr);
}

TEST_F (PanelUpdates, PanelGoneWhileACheckRunsStillStoresTheAnswer)
{
    answerFrom ("/delayed");
    {
        PanelRig rig;
        rig.panel.checkForUpdates (true); // would end in the banner if the panel lived
        // Lets the request go out before the panel closes. The server has to take longer than this
        // to answer, or the panel would still be there to hear it.
        pumpMessagesFor (100);
    }
    ASSERT_TRUE (answered());
    pumpMessagesFor (100);
    EXPECT_EQ (notice(), nullptr);
    expectAnswerStoredNow ("1.0.5");

    // The next panel announces it without asking.
    PanelRig next;
    // Checked without pumping, so the banner comes from the stored answer and not from a new
    // request.
    EXPECT_TRUE (next.bannerShown());
}

// Drives the built app with random real X input for a while and checks that it stays
// healthy: no sanitizer report, always answering within 10 s, no zombie children, a clean
// exit at the end, and a well-formed data folder afterwards. The answer probes' count of
// offers made again and their longest wait close the report.
//
//   marlock_soak [--seed N] [--minutes M] [--replay LOG] [--out DIR] [--app PATH]
//
// Every action goes into DIR/soak-actions.log as it is done; `--replay` does the
// actions of such a log again, in order and at their times (for M minutes at most),
// and `--seed` with the same number does the same actions as before. When the app ends by itself (a sanitizer
// abort, say), its report is kept, the app is started again on the same data folder
// and the run goes on. Exit status 0 only when nothing was found.
#include "smoke/XPicture.h"
#include "smoke/XWindows.h"
#include "soak/SoakApp.h"
#include "soak/SoakInput.h"
#include "soak/SoakPlan.h"
#include "soak/SoakWaits.h"
#include "support/DataFolderAudit.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <sys/wait.h>

namespace
{
using namespace soak;

constexpr int startTimeoutMs = 180000;  // a first start under the sanitizers on a busy machine
constexpr int answerTimeoutMs = 60000;  // then a hang: the app is killed and started again
constexpr int probeEveryMs = 5000;
constexpr int zombieCheckEveryMs = 15000;
constexpr int restartEveryActions = 400; // a clean close and a new start now and then
constexpr int pictureEveryActions = 10;
const juce::String restartAction { "restart" }; // in the log like an action, so a replay restarts too

struct Options
{
    juce::int64 seed = 1;
    double minutes = 10.0;
    juce::File replay;
    juce::File out { MARLOCK_SOAK_OUT };
    juce::String app { MARLOCK_APP_PATH };
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; i += 2)
    {
        const juce::String arg (argv[i]);
        const juce::String value (i + 1 < argc ? argv[i + 1] : "");
        if (arg == "--seed" && value.isNotEmpty())
            o.seed = value.getLargeIntValue();
        else if (arg == "--minutes" && value.isNotEmpty())
            o.minutes = value.getDoubleValue();
        else if (arg == "--replay" && value.isNotEmpty())
            o.replay = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--out" && value.isNotEmpty())
            o.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--app" && value.isNotEmpty())
            o.app = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else
            return false;
    }
    return true;
}

// The actions of a log: "#<n> +<seconds>s <name>: <steps>", in order, with their times.
std::vector<std::pair<double, Action>> readLog (const juce::File& log)
{
    std::vector<std::pair<double, Action>> actions;
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        if (! line.startsWithChar ('#'))
            continue;
        const auto rest = line.fromFirstOccurrenceOf (" +", false, false);
        const auto seconds = rest.upToFirstOccurrenceOf ("s ", false, false).getDoubleValue();
        const auto action = rest.fromFirstOccurrenceOf ("s ", false, false).upToFirstOccurrenceOf ("  ; ", false, false);
        actions.push_back ({ seconds, Action::fromLine (action) });
    }
    return actions;
}

// The whole screen as it is now: the window with its menus and dialogs.
juce::Image screenPicture (Display* display)
{
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    XImage* x = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    return xwindows::pictureOf (x);
}

void save (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    if (auto stream = file.createOutputStream(); stream != nullptr && image.isValid())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
}

juce::String describe (int status)
{
    if (WIFSIGNALED (status))
        return "ended by signal " + juce::String (WTERMSIG (status));
    return "exited with status " + juce::String (WEXITSTATUS (status));
}

class Run
{
public:
    Run (const Options& o, Display* d) : options (o), display (d), sandbox { o.out.getChildFile ("sandbox") }
    {
        // Read before this run's log replaces it: they may be the same file.
        if (options.replay != juce::File())
            replayed = readLog (options.replay);
        options.out.createDirectory();
        for (const auto* earlier : { "report-*", "ended-*.png", "hang-*", "soak-last.png" })
            for (const auto& f : options.out.findChildFiles (juce::File::findFiles, false, earlier))
                f.deleteFile();
        log = options.out.getChildFile ("soak-actions.log");
        log.deleteFile();
        logStream = log.createOutputStream();
    }

    int go()
    {
        if (! sandbox.create())
            return fail ("cannot make the sandbox in " + sandbox.root.getFullPathName());
        soundCard = std::make_unique<PacedSink> (sandbox.soundCard());
        if (! soundCard->ready())
            return fail ("cannot make the sound card " + sandbox.soundCard().getFullPathName());
        note ("seed " + juce::String (options.seed) + ", " + juce::String (options.minutes) + " minutes, app "
              + options.app + (options.replay != juce::File() ? ", replaying " + options.replay.getFullPathName() : ""));

        app = std::make_unique<App> (display, options.app, sandbox);
        if (! startApp (true))
            return finish();

        Plan plan (options.seed);
        const auto startedAt = clock();
        const auto endAt = startedAt + options.minutes * 60.0;
        double nextProbe = clock() + probeEveryMs / 1000.0, nextZombieCheck = clock() + zombieCheckEveryMs / 1000.0;
        size_t index = 0;
        int sinceRestart = 0;

        while (clock() < endAt && (options.replay == juce::File() || index < replayed.size()))
        {
            if (! app->running())
            {
                appEnded ("during the run");
                if (! startApp (false))
                    break;
            }

            if (clock() >= nextProbe)
            {
                nextProbe = clock() + probeEveryMs / 1000.0;
                const auto answer = app->answer (answerTimeoutMs);
                if (! answer.answered && app->running())
                {
                    hung();
                    continue;
                }
                if (answer.answered)
                    answered (answer, clock() - startedAt);
            }
            if (clock() >= nextZombieCheck)
            {
                nextZombieCheck = clock() + zombieCheckEveryMs / 1000.0;
                checkZombies();
            }

            Action action;
            if (options.replay != juce::File())
            {
                const auto& [at, a] = replayed[index];
                while (clock() - startedAt < at)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                action = a;
            }
            else if (++sinceRestart > restartEveryActions)
            {
                action = { restartAction, {} };
                sinceRestart = 0;
            }
            else
                action = plan.next();

            const auto at = clock() - startedAt;
            auto outcome = Outcome::done;
            if (action.name == restartAction)
                restart();
            else if (app->bounds().isEmpty())
                outcome = Outcome::offScreen;
            else
                outcome = perform (action, { app->canvasOrigin (frame), app->canvasScale (frame), screen() });
            record (++index, at, action, outcome);
            ++counts[action.name];
            if (index % pictureEveryActions == 0)
                lastPicture = screenPicture (display); // what the screen showed shortly before an end
        }

        closeApp();
        return finish();
    }

private:
    static double clock() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    juce::Rectangle<int> screen() const
    {
        return { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
    }

    void note (const juce::String& text)
    {
        std::printf ("soak: %s\n", text.toRawUTF8());
        std::fflush (stdout);
        if (logStream != nullptr)
        {
            *logStream << "; " << text << "\n";
            logStream->flush();
        }
    }

    void record (size_t n, double seconds, const Action& action, Outcome outcome)
    {
        if (logStream == nullptr)
            return;
        *logStream << "#" << (int) n << " +" << juce::String (seconds, 3) << "s " << action.toLine();
        if (outcome == Outcome::offScreen)
            *logStream << "  ; skipped: off the screen";
        else if (outcome == Outcome::failed)
            *logStream << "  ; xdotool failed";
        *logStream << "\n";
        logStream->flush();
    }

    int fail (const juce::String& problem)
    {
        problems.add (problem);
        note ("PROBLEM: " + problem);
        return 1;
    }

    bool startApp (bool first)
    {
        ++starts;
        if (! app->start (startTimeoutMs))
        {
            if (! app->running())
                appEnded ("while starting");
            fail ("the app showed no window within " + juce::String (startTimeoutMs / 1000) + " s");
            return false;
        }
        // The window frame, measured once at the first start's scale of 0.8.
        if (first)
        {
            const auto b = app->bounds();
            frame.side = (b.getWidth() - 1120) / 2;
            frame.top = b.getHeight() - 720 - frame.side;
            note ("window " + b.toString() + ", frame side " + juce::String (frame.side) + " top " + juce::String (frame.top));
        }
        std::this_thread::sleep_for (std::chrono::seconds (2));
        return true;
    }

    // Keeps each new report beside the log; how many there were.
    int collectReports()
    {
        int found = 0;
        for (const auto& report : sandbox.reportFiles())
        {
            if (seenReports.contains (report.getFullPathName()))
                continue;
            seenReports.add (report.getFullPathName());
            ++found;
            const auto kept = options.out.getChildFile ("report-" + juce::String (seenReports.size()) + "-" + report.getFileName());
            report.copyFileTo (kept);
            fail ("sanitizer report " + kept.getFileName() + ": " + gist (report.loadFileAsString()));
        }
        return found;
    }

    // The report's kind and the first frame of the stack in the program's own code.
    static juce::String gist (const juce::String& report)
    {
        juce::StringArray lines;
        lines.addLines (report);
        juce::String kind, frame;
        for (const auto& l : lines)
        {
            if (kind.isEmpty() && (l.contains ("ERROR:") || l.contains ("runtime error:")))
                kind = l.fromFirstOccurrenceOf ("ERROR: ", false, false).upToFirstOccurrenceOf (":", false, false).trim()
                       + l.fromFirstOccurrenceOf ("runtime error:", true, false).trim();
            if (frame.isEmpty() && l.trimStart().startsWithChar ('#') && l.contains (" in ") && ! l.contains (" /usr/")
                && ! l.contains ("??:?") && ! l.contains ("/libc"))
                frame = l.fromFirstOccurrenceOf (" in ", false, false).trim();
        }
        return (kind.isEmpty() ? juce::String ("report") : kind) + (frame.isEmpty() ? juce::String() : " in " + frame);
    }

    void appEnded (const juce::String& when)
    {
        save (lastPicture, options.out.getChildFile ("ended-" + juce::String (starts) + ".png"));
        note ("the app " + describe (app->exitStatus()) + " " + when);
        if (collectReports() == 0 && app->exitStatus() != 0)
            fail ("the app " + describe (app->exitStatus()) + " " + when + " without a report");
    }

    void hung()
    {
        const auto stacks = options.out.getChildFile ("hang-" + juce::String (starts) + "-stacks.txt");
        save (screenPicture (display), options.out.getChildFile ("hang-" + juce::String (starts) + ".png"));
        app->dumpStacks (stacks);
        fail ("the app did not answer for " + juce::String (answerTimeoutMs / 1000) + " s (stacks in " + stacks.getFileName() + ")");
        app->kill();
        collectReports();
        startApp (false);
    }

    // Each wait the probe saw: a long one fails the run, and one whose offer had to be
    // made again is logged where it came.
    void answered (const Answer& answer, double at)
    {
        const auto problem = waits.add (answer);
        if (problem.isNotEmpty())
            fail (problem + " at +" + juce::String (at, 1) + " s");
        else if (answer.offersAgain > 0)
            note ("at +" + juce::String (at, 1) + " s the app answered " + AnswerWaits::describe (answer));
    }

    void checkZombies()
    {
        // A zombie seen twice, a check apart, was left for good.
        const auto zombies = app->zombieChildren();
        for (const auto& z : zombies)
            if (zombiesSeen.contains (z) && ! zombiesReported.contains (z))
            {
                zombiesReported.add (z);
                fail ("the app left a zombie child " + z);
            }
        zombiesSeen = zombies;
    }

    // Closes the app as a window manager does: it must end by itself, with status 0 and
    // without a report (the leak check runs then).
    void close (const juce::String& when)
    {
        checkZombies();
        const bool closed = app->closeAndWait (180000);
        const bool stillRunning = app->running();
        app->kill();
        const auto reports = collectReports();
        if (stillRunning)
            fail ("the app did not close when asked " + when);
        else if (! closed && reports == 0)
            fail ("the app " + describe (app->exitStatus()) + " while closing " + when + " without a report");
        zombiesSeen.clear();
    }

    void restart()
    {
        note ("closing the app for a new start");
        close ("for a new start");
        startApp (false);
    }

    void closeApp()
    {
        save (screenPicture (display), options.out.getChildFile ("soak-last.png"));
        if (app->running())
            close ("at the end");
        else
            collectReports();
    }

    int finish()
    {
        for (const auto& problem : testing_support::dataFolderProblems (sandbox.dataFolder()))
            fail ("data folder: " + problem);

        juce::StringArray tally;
        for (const auto& [name, count] : counts)
            tally.add (name + " " + juce::String (count));
        note ("actions: " + tally.joinIntoString (", "));
        note ("starts of the app: " + juce::String (starts) + "; desktop programs run: "
              + juce::String (juce::StringArray::fromLines (sandbox.desktopLog().loadFileAsString().trim()).size())
              + "; sound played: " + juce::String (soundCard != nullptr ? soundCard->secondsPlayed() : 0.0, 1) + " s");
        note (waits.summary());
        // Reports of one fault, found again after each new start, count once here.
        std::map<juce::String, int> distinct;
        for (const auto& p : problems)
            ++distinct[p.startsWith ("sanitizer report") ? p.fromFirstOccurrenceOf (": ", false, false) : p];
        for (const auto& [problem, n] : distinct)
            note ("  " + juce::String (n) + " x " + problem);
        note (problems.isEmpty() ? juce::String ("PASSED: nothing found")
                                 : "FAILED: " + juce::String (problems.size()) + " problem(s); the actions are in " + log.getFullPathName());
        return problems.isEmpty() ? 0 : 1;
    }

    Options options;
    Display* display;
    Sandbox sandbox;
    std::unique_ptr<PacedSink> soundCard; // outlives the app, whose audio thread writes into it
    std::unique_ptr<App> app;
    std::vector<std::pair<double, Action>> replayed;
    Frame frame;
    juce::File log;
    std::unique_ptr<juce::FileOutputStream> logStream;
    std::map<juce::String, int> counts;
    AnswerWaits waits;
    juce::Image lastPicture;
    juce::StringArray problems, seenReports, zombiesSeen, zombiesReported;
    int starts = 0;
};
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--seed N] [--minutes M] [--replay LOG] [--out DIR] [--app PATH]\n", argv[0]);
        return 2;
    }
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "soak: no X display\n");
        return 2;
    }
    if (! soak::xdotool ({ "version" }))
    {
        std::fprintf (stderr, "soak: xdotool is missing (bash tools/deps.sh installs it)\n");
        return 2;
    }
    xwindows::makeWindowManagerAtoms (display);

    int result = 0;
    {
        Run run (options, display);
        result = run.go();
    }
    XCloseDisplay (display);
    return result;
}

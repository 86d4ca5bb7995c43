/*
 * Runs the app in a throwaway home folder and gives a soak the means to watch, close and kill it.
 * Sandbox::create() must come first, since it wipes the root in which a PacedSink then makes its
 * FIFO; App::start() forks, sets up the child's environment from the same Sandbox and waits for a
 * steady window. From then on running() polls for the child's end, and the waits, the answer probe
 * and kill() all go through it. App keeps the Display pointer and a reference to the Sandbox, so
 * both must outlive it.
 */
#include "soak/SoakApp.h"

#include "soak/SoakAnswer.h"

#include "smoke/PrivateFolder.h"
#include "smoke/XWindows.h"
#include "support/ChildProcesses.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace soak
{
namespace
{
void sleepMs (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

juce::uint32 now()
{
    return juce::Time::getMillisecondCounter();
}

// Each stand-in writes its name and arguments into the log and ends at once.
void fakeProgram (const Sandbox& sandbox, const juce::String& name)
{
    const auto script = sandbox.bin().getChildFile (name);
    // The explicit "\n" matters: JUCE would write CRLF line ends by default, and the kernel would
    // look for an interpreter whose name ends in a carriage return. Called with the two arguments
    // `a` and `b c`, the script logs `name [a] [b c]`, as printf repeats its format for each
    // argument. The log's path stands between single quotes, so it must not contain one.
    script.replaceWithText ("#!/bin/sh\nprintf '%s' \"" + name + "\" >> '" + sandbox.desktopLog().getFullPathName()
                                + "'\nprintf ' [%s]' \"$@\" >> '" + sandbox.desktopLog().getFullPathName()
                                + "'\necho >> '" + sandbox.desktopLog().getFullPathName() + "'\nexit 0\n",
                            false, false, "\n");
    script.setExecutePermission (true);
}
} // namespace

bool Sandbox::create() const
{
    root.deleteRecursively();
    if (! testing_support::makePrivateFolder (dataFolder()) || ! bin().createDirectory()
        || ! reports().createDirectory())
        return false;
    home().getChildFile (".asoundrc").replaceWithText (PacedSink::asoundrc (soundCard()));
    dataFolder().getChildFile ("Settings.xml").replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>\n");
    for (const auto* program : { "xdg-open", "dbus-send", "x-www-browser", "firefox", "gio", "kioclient5", "nautilus",
                                 "dbus-launch" })
        fakeProgram (*this, program);
    return true;
}

PacedSink::PacedSink (juce::File f) : fifo (std::move (f))
{
    // mkfifo fails on a path that exists, so one left by an earlier run has to go first. On
    // failure fd stays -1 and ready() is false.
    fifo.deleteFile();
    if (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) != 0)
        return;
    // Open before the app starts, so that its open for writing never waits.
    fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0)
        thread = std::thread ([this] { drain(); });
}

PacedSink::~PacedSink()
{
    // The thread reads from fd, so it must have been joined before the descriptor is closed.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (fd >= 0)
        ::close (fd);
    fifo.deleteFile();
}

double PacedSink::secondsPlayed() const
{
    return (double) received.load() / (rate * frameBytes);
}

juce::String PacedSink::asoundrc (const juce::File& fifo)
{
    return "pcm.!default {\n"
           "    type plug\n"
           "    slave { pcm \"paced\"; format S16_LE; rate " + juce::String (rate) + "; channels 2 }\n"
           "}\n"
           "pcm.paced {\n"
           "    type file\n"
           "    slave.pcm \"null\"\n"
           "    file \"" + fifo.getFullPathName() + "\"\n"
           "    format \"raw\"\n"
           "}\n";
}

void PacedSink::drain()
{
    std::vector<char> buffer (1 << 16);
    const auto start = std::chrono::steady_clock::now();
    juce::int64 taken = 0; // bytes the sound card has asked for so far
    while (! stopping)
    {
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // Whole frames due since the start, less what was asked for already: 5 ms in, that is 240
        // frames or 960 bytes. A read gives 0 while no writer has the FIFO open and -1 while an
        // open one has written nothing; neither counts as sound played.
        const auto due = (juce::int64) (elapsed * rate) * frameBytes - taken;
        if (due > 0)
        {
            const auto n = ::read (fd, buffer.data(), (size_t) juce::jmin (due, (juce::int64) buffer.size()));
            if (n > 0)
                received += n;
            // A writer that is late does not get the time back, as with a sound card.
            taken += due;
        }
        sleepMs (5);
    }
}

juce::Array<juce::File> Sandbox::reportFiles() const
{
    return reports().findChildFiles (juce::File::findFiles, false);
}

App::App (Display* d, juce::String appPath, const Sandbox& s) : display (d), path (std::move (appPath)), sandbox (s)
{
    // Never mapped: it is there to be named as the drag's source, so that the status replies come
    // to this connection. An InputOnly window must have depth 0 and no border.
    probe = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
}

App::~App()
{
    kill();
    if (probe != 0)
        XDestroyWindow (display, probe);
}

bool App::start (int timeoutMs)
{
    // The fork below overwrites `child`, so a second start is for after the previous run has
    // ended.
    known = 0;
    ended = false;
    status = 0;
    const auto output = sandbox.root.getChildFile ("app-output.log").getFullPathName();
    child = fork();
    if (child == 0)
    {
        const auto home = sandbox.home().getFullPathName();
        setenv ("HOME", home.toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", sandbox.dataHome().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", (home + "/.cache").toRawUTF8(), 1);
        setenv ("PATH", (sandbox.bin().getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);
        // No way out: every web request goes to a closed local port.
        for (const auto* proxy : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
            setenv (proxy, "http://127.0.0.1:9", 1);
        unsetenv ("no_proxy");
        unsetenv ("NO_PROXY");
        // It would otherwise be inherited and lead the app to the session bus of the desktop the
        // soak runs on.
        unsetenv ("DBUS_SESSION_BUS_ADDRESS");
        // The sanitizers share one log path: every report goes to reports/sanitizer.<pid>.
        const auto reports = sandbox.reports().getFullPathName() + "/sanitizer";
        xwindows::prepareAppEnvironment (reports.toStdString());
        setenv ("UBSAN_OPTIONS", ("print_stacktrace=1:log_path=" + reports + ":external_symbolizer_path=/usr/bin/addr2line").toRawUTF8(), 1);
        if (const int fd = open (output.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644); fd >= 0)
        {
            dup2 (fd, STDOUT_FILENO);
            dup2 (fd, STDERR_FILENO);
        }
        execl (path.toRawUTF8(), path.toRawUTF8(), static_cast<char*> (nullptr));
        // _exit skips the exit handlers and unwritten buffers copied from the parent. running()
        // then reaps status 127, so a path that cannot be run ends start() early instead of at its
        // time limit.
        _exit (127);
    }
    if (child < 0)
        return false;

    // The window is made small and then given the editor's size: wait until it has
    // kept a full size for a while.
    const auto end = now() + (juce::uint32) timeoutMs;
    juce::Rectangle<int> last;
    juce::uint32 steadySince = now();
    while (now() < end && running())
    {
        const auto b = bounds();
        if (b != last)
        {
            last = b;
            steadySince = now();
        }
        else if (b.getWidth() >= 600 && now() - steadySince >= 1500)
            return true;
        sleepMs (100);
    }
    return false;
}

bool App::running()
{
    if (child <= 0 || ended)
        return false;
    int s = 0;
    // waitpid reaps the child and hands out its status once; `ended` keeps later calls from asking
    // again. What is kept is the raw wait status, to be read with WIFEXITED and its kin, not the
    // exit code itself.
    if (waitpid (child, &s, WNOHANG) == child)
    {
        ended = true;
        status = s;
        return false;
    }
    return true;
}

bool App::closeAndWait (int timeoutMs)
{
    const auto end = now() + (juce::uint32) timeoutMs;
    while (running() && now() < end)
    {
        if (const auto w = window(); w != 0)
            xwindows::requestClose (display, w);
        // About two seconds pass before the close is requested again, in case the first request
        // was not acted on. The time limit is looked at only between these rounds, so the wait can
        // overrun it by about one round.
        for (int i = 0; i < 20 && running(); ++i)
            sleepMs (100);
    }
    return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void App::kill()
{
    // An ended child keeps its pid until it is reaped, and running() turns false once it has
    // reaped it, so the signal cannot reach another process that was given the same number.
    if (running())
    {
        ::kill (child, SIGKILL);
        waitpid (child, &status, 0);
        ended = true;
    }
}

Window App::window()
{
    XWindowAttributes attributes {};
    if (known == 0 || ! XGetWindowAttributes (display, known, &attributes))
        known = xwindows::findWindow (display, DefaultRootWindow (display), "Marlock");
    return known;
}

juce::Rectangle<int> App::bounds()
{
    XWindowAttributes attributes {};
    const auto w = window();
    if (w == 0 || ! XGetWindowAttributes (display, w, &attributes))
        return {};
    int x = 0, y = 0;
    Window unused = 0;
    XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &unused);
    return { x, y, attributes.width, attributes.height };
}

juce::Point<int> App::canvasOrigin (Frame frame)
{
    return bounds().getPosition() + juce::Point<int> (frame.side, frame.top);
}

float App::canvasScale (Frame frame)
{
    // With a side border of 4, a window 708 pixels wide leaves 700 for the canvas of 1400 units: a
    // scale of 0.5. Without a window bounds() is empty and the result is no usable scale.
    return (float) (bounds().getWidth() - 2 * frame.side) / 1400.0f;
}

Answer App::answer (int timeoutMs)
{
    const auto w = window();
    return w != 0 ? answerWithin (display, w, probe, timeoutMs, [this] { return running(); }) : Answer {};
}

juce::StringArray App::zombieChildren() const
{
    return child > 0 ? testing_support::zombieChildrenOf ((int) child) : juce::StringArray();
}

void App::dumpStacks (const juce::File& file) const
{
    if (child <= 0 || ! juce::File ("/usr/bin/gdb").existsAsFile())
        return;
    juce::ChildProcess gdb;
    if (gdb.start (juce::StringArray { "/usr/bin/gdb", "-p", juce::String (child), "-batch", "-ex", "thread apply all bt" }))
        file.replaceWithText (gdb.readAllProcessOutput());
    gdb.waitForProcessToFinish (60000);
}
} // namespace soak

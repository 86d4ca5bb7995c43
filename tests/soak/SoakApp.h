#pragma once

#include "soak/SoakAnswer.h"

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <thread>
#include <sys/types.h>

// The app under test in a sandbox of its own: a private home and XDG folders, a sound
// card that plays at real time, stand-ins for the desktop's programs on PATH, no way
// out to the network, and sanitizer reports written to files.
namespace soak
{
// The sound card: ALSA's file plug-in writing into a FIFO that a thread of ours drains at
// 48 kHz, so the app's audio thread renders at real time, as into a sound card. (ALSA's
// null device alone has no clock: it takes whatever it is given at once, and the app
// would render flat out, a whole core taken from a machine that may be busy already.)
class PacedSink
{
public:
    // Makes the FIFO and drains it from now until the end: the app may open it any time.
    explicit PacedSink (juce::File fifo);
    ~PacedSink();

    bool ready() const { return fd >= 0; }
    // Seconds of sound the app has played into it.
    double secondsPlayed() const;

    // An .asoundrc whose default device plays into the FIFO.
    static juce::String asoundrc (const juce::File& fifo);

    static constexpr int rate = 48000;
    static constexpr int frameBytes = 4; // two channels of 16 bits, as the plug converts to

private:
    void drain();

    juce::File fifo;
    int fd = -1;
    std::atomic<bool> stopping { false };
    std::atomic<juce::int64> received { 0 }; // bytes
    std::thread thread;
};

struct Sandbox
{
    juce::File root;

    juce::File home() const { return root.getChildFile ("home"); }
    juce::File dataHome() const { return home().getChildFile (".local/share"); }
    juce::File dataFolder() const { return dataHome().getChildFile ("Tarnwick/Marlock"); }
    juce::File bin() const { return root.getChildFile ("bin"); }
    juce::File reports() const { return root.getChildFile ("reports"); }
    juce::File desktopLog() const { return root.getChildFile ("desktop-programs.log"); }
    juce::File soundCard() const { return root.getChildFile ("sound-card.fifo"); } // a PacedSink's

    // A fresh home with the daily update check off and an empty data folder.
    bool create() const;
    // Sanitizer reports written so far.
    juce::Array<juce::File> reportFiles() const;
};

// Where the panel's canvas lies on the screen: the window frame's border and title bar.
struct Frame
{
    int side = 0, top = 0;
};

class App
{
public:
    App (Display*, juce::String appPath, const Sandbox&);
    ~App(); // kills the app if it still runs

    // Starts the app and waits for its window; false when none appeared.
    bool start (int timeoutMs);
    // Whether it still runs; when it has ended, its status is kept.
    bool running();
    int exitStatus() const { return status; }
    pid_t pid() const { return child; }

    // Asks it to close as a window manager does; true when it then ended by itself with status 0.
    bool closeAndWait (int timeoutMs);
    void kill();

    // The app's top-level window, found afresh when the one known is gone.
    Window window();
    juce::Rectangle<int> bounds();

    // The canvas origin on the screen and its scale, for a frame measured once.
    juce::Point<int> canvasOrigin (Frame);
    float canvasScale (Frame);

    // Whether the app's message thread answers an X client message within the time, and
    // after how long: a drag-and-drop offer that the window must answer with a status
    // message (soak/SoakAnswer.h). Not answered when the app has no window or ends.
    Answer answer (int timeoutMs);

    // "[name] pid" of each child of the app that has ended and not been reaped.
    juce::StringArray zombieChildren() const;

    // Stacks of every thread (through gdb, when it is there) into a file.
    void dumpStacks (const juce::File& file) const;

private:
    Display* display;
    juce::String path;
    const Sandbox& sandbox;
    pid_t child = -1;
    int status = 0;
    bool ended = false;
    Window known = 0;
    Window probe = 0;
};
} // namespace soak

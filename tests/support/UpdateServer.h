#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// tests/support/update_server.py run as a child process on a free loopback port.
class UpdateServer
{
public:
    UpdateServer()
    {
        const juce::File script (juce::String (MARLOCK_SOURCE_DIR) + "/tests/support/update_server.py");
        if (! process.start (juce::StringArray { "python3", script.getFullPathName() },
                             juce::ChildProcess::wantStdOut))
            return;

        // The server prints its port on its first line once it listens.
        juce::String line;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        port = line.getIntValue();
    }

    ~UpdateServer()
    {
        process.kill();
        process.waitForProcessToFinish (1000);
    }

    bool isRunning() const { return port > 0; }
    juce::URL url (const juce::String& path) const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (port) + path);
    }

private:
    juce::ChildProcess process;
    int port = 0;
};

// A loopback address where nothing listens: a request there fails at once.
inline juce::URL unreachableUrl()
{
    juce::StreamingSocket probe; // bound to learn a free port, then let go
    probe.createListener (0, "127.0.0.1");
    const int freePort = probe.getBoundPort();
    probe.close();
    return juce::URL ("http://127.0.0.1:" + juce::String (freePort) + "/wp-json/twk/v1/latest");
}
} // namespace testing_support

#pragma once

#include "support/MessagePump.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testing_support
{
// Stand-ins for the desktop's programs, first on PATH while the object lives: each
// writes the arguments it got, one a line, into a file named after it, and ends
// with the exit code it was given.
class FakePrograms
{
public:
    explicit FakePrograms (const juce::File& folder) : root (folder)
    {
        bin.createDirectory();
        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakePrograms() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    void fake (const juce::String& program, int exitCode) const
    {
        const auto record = recordOf (program).getFullPathName();
        const auto script = bin.getChildFile (program);
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '"
                                    + record + "'\nexit " + juce::String (exitCode) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    // The arguments `program` was started with, once it has run; empty when it did not.
    juce::StringArray argumentsOf (const juce::String& program, int waitMs = 5000) const
    {
        const auto record = recordOf (program);
        pumpMessagesUntil ([&] { return record.existsAsFile(); }, waitMs);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        return record.existsAsFile() ? lines : juce::StringArray();
    }

    // Forgets that `program` ran, so the next argumentsOf waits for a new run.
    void forget (const juce::String& program) const { recordOf (program).deleteFile(); }

private:
    juce::File recordOf (const juce::String& program) const { return root.getChildFile (program + ".args"); }

    juce::File root;
    juce::File bin = root.getChildFile ("bin");
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
};
} // namespace testing_support

#pragma once

// A home of the app's own for a test that plays it: a private data folder whose settings
// turn the update check off, ALSA's null device for a sound card, and a JACK server name
// that no server has. No scale is chosen yet: the app opens at the default, 0.8.
#include "AppRun.h"
#include "PrivateFolder.h"

#include <string>
#include <unistd.h>

struct AppHome
{
    explicit AppHome (const juce::String& prefix)
        : folder (prefix)
    {
        made = testing_support::makePrivateFolder (home.getChildFile (".local/share/Tarnwick/Marlock"))
            && home.getChildFile (".local/share/Tarnwick/Marlock/Settings.xml").replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>")
            && home.getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");
        options.environment = { { "JACK_DEFAULT_SERVER", "marlock-test-none-" + std::to_string (getpid()) } };
    }

    apprun::TemporaryFolder folder;
    const juce::File home = folder.folder;
    apprun::AppOptions options;
    bool made = false;
};

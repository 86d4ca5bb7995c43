#pragma once

// The message boxes the app opens in a test: the one in front, its buttons, and none
// left open for the next test; a fixture for tests that open them on the display, with
// the data folder put back afterwards.
#include "presets/DataFolder.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/Paint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

namespace testing_support
{
inline juce::AlertWindow* modalBox()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

inline juce::StringArray buttonTexts (juce::AlertWindow& box)
{
    juce::StringArray texts;
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// Whether a box with this title came up within the time.
inline bool boxComesUp (const juce::String& title, int timeoutMs = 10000)
{
    return pumpMessagesUntil ([&title] {
        auto* box = modalBox();
        return box != nullptr && box->getName() == title;
    }, timeoutMs);
}

inline void closeBoxes()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessagesFor (20);
}

// The choice of a start where no data folder can be used: the XDG folder and the home
// under `sandbox` both lie where anyone can write.
inline mlx::DataFolderChoice noUsableDataFolder (const juce::File& sandbox)
{
    const auto xdg = sandbox.getChildFile ("xdg"), home = sandbox.getChildFile ("home");
    xdg.getChildFile ("Tarnwick/Marlock").createDirectory();
    home.createDirectory();
    for (const auto& shared : { xdg, home })
        ::chmod (shared.getFullPathName().toRawUTF8(), 0777);
    return mlx::decideDataFolder (xdg.getChildFile ("Tarnwick/Marlock"), home.getChildFile (".local/share/Tarnwick/Marlock"), home);
}

// The choice of a start whose XDG folder cannot be made (a file holds the name of a
// folder on its way), and that keeps the files in `sandbox` instead.
inline mlx::DataFolderChoice xdgFolderPassedOver (const juce::File& sandbox)
{
    const auto xdg = sandbox.getChildFile ("xdg");
    xdg.replaceWithText ("a file where a folder belongs");
    return mlx::decideDataFolder (xdg.getChildFile ("Tarnwick/Marlock"), sandbox, {});
}
} // namespace testing_support

// Tests whose boxes open on the display: skipped without one; each ends with no box open
// and the sandbox as the data folder again.
struct MessageBoxTest : DataFolderTest
{
    void SetUp() override
    {
        if (! testing_support::haveDisplay())
            GTEST_SKIP() << "needs a display";
        DataFolderTest::SetUp();
    }

    void TearDown() override
    {
        testing_support::closeBoxes();
        mlx::setDataFolderForTests (sandbox);
        DataFolderTest::TearDown();
    }

    const juce::File sandbox = folder();
};

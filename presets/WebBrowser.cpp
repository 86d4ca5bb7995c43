/*
 * Opens a web address by trying a list of programs in order on Linux and BSD, and through the
 * framework's launcher elsewhere.
 */
#include "presets/WebBrowser.h"

#include "presets/Launch.h"

namespace mlx
{
#if JUCE_LINUX || JUCE_BSD
juce::Array<juce::StringArray> webBrowserCommands (const juce::URL& url)
{
    // Passing true keeps the URL's GET parameters in the address.
    const auto address = url.toString (true);
    // With no commands the loop in openInWebBrowser has nothing to start.
    if (address.isEmpty())
        return {};

    // The desktop's own choice first, then the browsers the framework would try.
    juce::Array<juce::StringArray> commands;
    for (const auto* program : { "xdg-open", "/etc/alternatives/x-www-browser", "firefox", "mozilla", "google-chrome",
                                 "chromium-browser", "opera", "konqueror" })
        commands.add ({ program, address });
    return commands;
}

void openInWebBrowser (const juce::URL& url)
{
    // A later browser is reached only when startProgram returned false for those before it.
    for (const auto& command : webBrowserCommands (url))
        if (startProgram (command))
            return;
}
#else
juce::Array<juce::StringArray> webBrowserCommands (const juce::URL&)
{
    return {};
}

void openInWebBrowser (const juce::URL& url)
{
    url.launchInDefaultBrowser();
}
#endif
} // namespace mlx

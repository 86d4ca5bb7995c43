#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace testing_support
{
struct ChildProcess
{
    int pid = 0;
    juce::String name;
    char state = '?'; // as /proc shows it: 'Z' for one that ended and was not reaped
};

// The children of process `parent`, as /proc lists them ("pid (name) state ppid ...").
inline std::vector<ChildProcess> childrenOf (int parent)
{
    std::vector<ChildProcess> children;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto open = stat.indexOfChar ('(');
        const auto close = stat.lastIndexOfChar (')');
        if (open < 0 || close < open)
            continue;
        const auto fields = juce::StringArray::fromTokens (stat.substring (close + 1).trim(), " ", "");
        if (fields.size() >= 2 && fields[1].getIntValue() == parent)
            children.push_back ({ pid, stat.substring (open + 1, close), fields[0].isEmpty() ? '?' : (char) fields[0][0] });
    }
    return children;
}

// "[name] pid" of each child of `parent` that has ended and was not reaped.
inline juce::StringArray zombieChildrenOf (int parent)
{
    juce::StringArray found;
    for (const auto& child : childrenOf (parent))
        if (child.state == 'Z')
            found.add ("[" + child.name + "] " + juce::String (child.pid));
    return found;
}
} // namespace testing_support

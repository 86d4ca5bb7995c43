#include "window/JackMessages.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace
{
using Handler = void (*) (const char*);
using SetHandler = void (*) (Handler);

struct Setters
{
    SetHandler error = nullptr, info = nullptr;
};

// libjack as the framework loads it. Never unloaded (nor does the framework unload it):
// its handlers may point into this code until the process ends.
Setters setters()
{
    static const Setters found = [] {
        void* library = dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            library = dlopen ("libjack.so", RTLD_LAZY);
        Setters s;
        if (library != nullptr)
        {
            s.error = reinterpret_cast<SetHandler> (dlsym (library, "jack_set_error_function"));
            s.info = reinterpret_cast<SetHandler> (dlsym (library, "jack_set_info_function"));
        }
        return s;
    }();
    return found;
}

bool use (Handler handler)
{
    const auto s = setters();
    if (s.error == nullptr || s.info == nullptr)
        return false;
    s.error (handler);
    s.info (handler);
    return true;
}

void drop (const char*) {}

// Any thread: the library reports from its own threads too.
void log (const char* message)
{
    juce::Logger::writeToLog ("JACK: " + juce::String::fromUTF8 (message));
}
} // namespace

namespace jackmessages
{
bool silence()
{
    return use (drop);
}

bool toLog()
{
    return use (log);
}
} // namespace jackmessages

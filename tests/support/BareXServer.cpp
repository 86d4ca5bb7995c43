#include "support/BareXServer.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace testing_support
{
namespace
{
// libX11 through dlopen, as JUCE itself loads it.
void* libX11()
{
    return std::getenv ("DISPLAY") == nullptr ? nullptr : dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
}
} // namespace

void prepareBareXServer()
{
    auto* x11 = libX11();
    if (x11 == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Flush = int (*) (void*);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
    if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
        return;

    // Left open for the whole run: the server forgets its atoms when its last client
    // leaves. Held in a static, so a leak checker sees it still in use at exit.
    static void* display = nullptr;
    display = openDisplay (nullptr);
    if (display == nullptr)
        return;
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, 0);
    flush (display);
}

void ignoreXErrorsAsTheAppDoes()
{
    auto* x11 = libX11();
    if (x11 == nullptr)
        return;
    using Handler = int (*) (void*, void*);
    using SetErrorHandler = Handler (*) (Handler);
    if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        set ([] (void*, void*) { return 0; });
}
} // namespace testing_support

// The options each sanitizer starts with in the test programs, however they are run
// (CTest, or by hand): a report ends the run, and names its source lines through
// binutils' addr2line, so no LLVM tools are needed. Builds without a sanitizer see none.
#if defined(__has_feature)
 #define MARLOCK_HAS_FEATURE(x) __has_feature (x)
#else
 #define MARLOCK_HAS_FEATURE(x) 0
#endif

#define MARLOCK_SYMBOLIZER "external_symbolizer_path=/usr/bin/addr2line"

#if MARLOCK_HAS_FEATURE(address_sanitizer) || defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return MARLOCK_SYMBOLIZER;
}

// The framework's one-shot timer (juce::Timer::callAfterDelay) frees itself only when it
// fires; a test that ends before then leaves it, and what its callback holds, behind.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:juce::Timer::callAfterDelay\n";
}

extern "C" const char* __ubsan_default_options();
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:" MARLOCK_SYMBOLIZER;
}
#endif

#if MARLOCK_HAS_FEATURE(thread_sanitizer) || defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:" MARLOCK_SYMBOLIZER;
}
#endif

#if MARLOCK_HAS_FEATURE(realtime_sanitizer)
extern "C" const char* __rtsan_default_options();
extern "C" const char* __rtsan_default_options()
{
    return "halt_on_error=true:print_stats_on_exit=false:" MARLOCK_SYMBOLIZER;
}
#endif

#pragma once

// The real-time sanitizer build (MARLOCK_RTSAN=1, clang 20 or later) checks every call
// made inside a function marked MARLOCK_NONBLOCKING: an allocation, a lock or a blocking
// system call there is reported. Other builds see empty markers.
#if defined(MARLOCK_RTSAN) && MARLOCK_RTSAN
 #include <sanitizer/rtsan_interface.h>
 #define MARLOCK_NONBLOCKING [[clang::nonblocking]]

namespace mlx
{
// Exempts one framework call whose lock is taken by design (the on-screen keyboard's
// state is merged under the framework's own lock, never one of ours).
using FrameworkLockScope = __rtsan::ScopedDisabler;
} // namespace mlx
#else
 #define MARLOCK_NONBLOCKING

namespace mlx
{
struct FrameworkLockScope
{
};
} // namespace mlx
#endif

#pragma once

namespace mlx
{
// The program's version ("1.0.2"), from the build's one version number (CMakeLists.txt).
inline const char* versionText() noexcept
{
    return MARLOCK_VERSION;
}
} // namespace mlx

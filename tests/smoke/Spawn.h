#pragma once

// Starts a program found on PATH with its arguments as they are (never through a shell),
// its output thrown away; its errors too when asked. `closeInChild` (when not -1) is a
// descriptor of ours the program must not hold. The child's id, or -1.
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

inline pid_t spawnQuietly (std::vector<std::string> args, bool errorsToo = false, int closeInChild = -1)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorsToo)
        posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (closeInChild != -1)
        posix_spawn_file_actions_addclose (&quiet, closeInChild);
    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&quiet);
    return spawned == 0 ? pid : -1;
}

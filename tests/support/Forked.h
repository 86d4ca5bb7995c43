#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

// Runs code in forked child processes, so that what it changes for a whole process
// (a file-size limit, a second instance of the data folder's users) never reaches the
// test process. A child ends with _exit: no static destructor or test report of the
// parent's runs twice.
namespace testing_support
{
class Forked
{
public:
    // Forks a child that waits for release() before it runs `body`; the child's exit
    // code is what `body` returns.
    explicit Forked (std::function<int()> body)
    {
        int fds[2] = { -1, -1 };
        if (::pipe (fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close (fds[1]);
            char c = 0;
            while (::read (fds[0], &c, 1) < 0 && errno == EINTR) {}
            ::_exit (body());
        }
        ::close (fds[0]);
        gate = fds[1];
    }

    ~Forked()
    {
        release();
        wait();
    }

    // Lets the child run (children released one after the other start together). A
    // byte, not the end of the pipe: a child forked later holds this pipe open too.
    void release()
    {
        if (gate < 0)
            return;
        const char go = 1;
        while (::write (gate, &go, 1) < 0 && errno == EINTR) {}
        ::close (gate);
        gate = -1;
    }

    // The child's exit code, or -1 when it was killed or never started.
    int wait()
    {
        if (pid > 0)
        {
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            pid = -1;
        }
        return code;
    }

    // Runs `body` in a child at once and waits for it.
    static int run (std::function<int()> body)
    {
        Forked child (std::move (body));
        child.release();
        return child.wait();
    }

    // Runs `body` in a child at once and returns the text it gave; empty when the child
    // did not end by itself.
    static std::string text (std::function<std::string()> body)
    {
        int fds[2] = { -1, -1 };
        if (::pipe (fds) != 0)
            return {};
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close (fds[0]);
            const auto answer = body();
            for (size_t done = 0; done < answer.size();)
            {
                const auto n = ::write (fds[1], answer.data() + done, answer.size() - done);
                if (n < 0 && errno != EINTR)
                    break;
                done += n > 0 ? (size_t) n : 0;
            }
            ::_exit (0);
        }
        ::close (fds[1]);
        std::string answer;
        char buffer[4096];
        for (ssize_t n = 0; child > 0 && ((n = ::read (fds[0], buffer, sizeof (buffer))) > 0 || (n < 0 && errno == EINTR));)
            answer.append (buffer, (size_t) std::max<ssize_t> (n, 0));
        ::close (fds[0]);
        int status = 0;
        while (child > 0 && ::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        return child > 0 && WIFEXITED (status) ? answer : std::string();
    }

    // Within a child: no file may grow beyond `bytes`; a write past it fails with EFBIG
    // instead of ending the process, as on a full disk.
    static void limitFileSize (rlim_t bytes)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { bytes, bytes };
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    // Within a child: becomes another user, with no supplementary groups. False where
    // this process may not switch ids (it is not run as root).
    static bool becomeUser (uid_t uid, gid_t gid)
    {
        return ::setgroups (0, nullptr) == 0 && ::setresgid (gid, gid, gid) == 0 && ::setresuid (uid, uid, uid) == 0;
    }

    // Within a child run as root: the user database holds these lines alone, for this
    // process only: /etc/passwd and /etc/group are replaced by files written into
    // `scratch` (a folder), in a mount namespace of the child's own. False where that
    // cannot be done (not root, no namespaces).
    static bool useUserDatabase (const std::string& passwd, const std::string& group, const std::string& scratch)
    {
        if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        for (const auto& [name, text] : { std::pair { "passwd", passwd }, std::pair { "group", group } })
        {
            const auto file = scratch + "/" + name;
            if (! writeFile (file, text, O_CREAT | O_TRUNC)
                || ::mount (file.c_str(), (std::string ("/etc/") + name).c_str(), nullptr, MS_BIND, nullptr) != 0)
                return false;
        }
        return true;
    }

    // Within a child: a user namespace of its own, as toolbox and distrobox containers,
    // rootless podman and `unshare -c` make: the user stays who they are, and every other
    // user and group shows as the overflow id 65534. False where the kernel forbids it.
    static bool enterUserNamespace()
    {
        const auto uid = std::to_string (::geteuid()), gid = std::to_string (::getegid());
        // A process that switched users is not dumpable, and could not write its own maps.
        return ::prctl (PR_SET_DUMPABLE, 1) == 0 && ::unshare (CLONE_NEWUSER) == 0 && writeFile ("/proc/self/uid_map", uid + " " + uid + " 1")
               && writeFile ("/proc/self/setgroups", "deny") && writeFile ("/proc/self/gid_map", gid + " " + gid + " 1");
    }

    // Whether children can become other users here: tests of two users skip without.
    static bool canSwitchUsers()
    {
        return run ([] { return becomeUser (40001, 40001) ? 0 : 1; }) == 0;
    }

private:
    static bool writeFile (const std::string& path, const std::string& text, int flags = 0)
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
        return ::close (fd) == 0 && written;
    }

    pid_t pid = -1;
    int gate = -1;
    int code = -1;
};
} // namespace testing_support

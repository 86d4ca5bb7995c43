#pragma once

// A JACK server of a test's own, and a listening client on it. libjack is loaded at run
// time, as the framework loads it, so a machine without it still runs every other test.
//
//     testing_support::JackServer server;      // jackd's dummy back end, no sound card
//     if (! server.running())
//         GTEST_SKIP() << server.problem();
//     // Clients this process starts now (the app too) reach it by default.
//     testing_support::JackListener ear (server);
//     ear.listenTo ("Marlock:out_1", 0);
//     ... ear.takePeak() ...
//
// Each server has a name no other has (the process id and a count), and the test sets
// JACK_DEFAULT_SERVER to it while it lives, so no client of the test reaches a user's own
// server. It runs without real-time scheduling and gives a late client ten seconds, as a
// busy machine may need.
//
// jackd2 names a client's socket in /dev/shm after the client and the user alone, not
// the server: two clients of one name on two servers take each other's socket, and the
// framework's clients always have the same names ("JuceJackDummy" while it looks for
// devices, then the app's). So these servers live one at a time on the machine for each
// user: a server waits, as long as it must, for the one before it to end.
#include "smoke/Spawn.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
// The few libjack functions the tests call.
struct JackLibrary
{
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_name) portName = nullptr;
    decltype (&::jack_port_by_name) portByName = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_port_connected_to) portConnectedTo = nullptr;

    // Null when libjack cannot be loaded.
    static const JackLibrary* get()
    {
        static const JackLibrary library;
        return library.complete ? &library : nullptr;
    }

private:
    JackLibrary()
    {
        void* handle = dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            return;
        complete = find (handle, clientOpen, "jack_client_open") && find (handle, clientClose, "jack_client_close")
                && find (handle, portRegister, "jack_port_register") && find (handle, portName, "jack_port_name")
                && find (handle, portByName, "jack_port_by_name") && find (handle, portGetBuffer, "jack_port_get_buffer")
                && find (handle, setProcessCallback, "jack_set_process_callback") && find (handle, activate, "jack_activate")
                && find (handle, connect, "jack_connect") && find (handle, portConnectedTo, "jack_port_connected_to");
    }

    template <typename Function>
    static bool find (void* handle, Function& f, const char* name)
    {
        f = reinterpret_cast<Function> (dlsym (handle, name));
        return f != nullptr;
    }

    bool complete = false;
};

class JackServer
{
public:
    static constexpr int sampleRate = 48000, blockSize = 512;

    JackServer()
    {
        static std::atomic<int> count { 0 };
        serverName = "marlock-test-" + std::to_string (getpid()) + "-" + std::to_string (++count);
        const auto* jack = JackLibrary::get();
        if (jack == nullptr)
        {
            why = "libjack.so.0 cannot be loaded (bash tools/deps.sh installs it)";
            return;
        }
        if (! takeTurn())
        {
            why = "another test's JACK server did not end within 3 minutes";
            return;
        }
        server = spawnQuietly ({ "jackd", "--no-realtime", "--name", serverName, "--timeout", "10000",
                                 "-d", "dummy", "-r", std::to_string (sampleRate), "-p", std::to_string (blockSize) },
                               true);
        if (server < 0)
        {
            why = "jackd cannot be started (bash tools/deps.sh installs jackd2)";
            return;
        }

        // Ready when a client gets in; a loaded machine may take a while to start it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        for (;;)
        {
            int status = 0;
            if (waitpid (server, &status, WNOHANG) == server)
            {
                server = -1;
                why = WIFEXITED (status) ? "jackd ended as it started (exit status " + std::to_string (WEXITSTATUS (status)) + ")"
                                         : "jackd ended as it started (signal " + std::to_string (WTERMSIG (status)) + ")";
                return;
            }
            jack_status_t opened {};
            if (auto* client = jack->clientOpen (("ready-" + serverName).c_str(), (jack_options_t) (JackNoStartServer | JackServerName),
                                                 &opened, serverName.c_str()))
            {
                jack->clientClose (client);
                break;
            }
            if (std::chrono::steady_clock::now() >= end)
            {
                why = "jackd took no client within 60 s";
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        if (const char* before = std::getenv ("JACK_DEFAULT_SERVER"))
            previous = before;
        hadPrevious = std::getenv ("JACK_DEFAULT_SERVER") != nullptr;
        setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
        ready = true;
    }

    ~JackServer()
    {
        if (ready)
        {
            if (hadPrevious)
                setenv ("JACK_DEFAULT_SERVER", previous.c_str(), 1);
            else
                unsetenv ("JACK_DEFAULT_SERVER");
        }
        if (server > 0)
        {
            kill (server, SIGTERM);
            // It closes its clients first; one that hangs is ended outright.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (waitpid (server, nullptr, WNOHANG) == 0)
            {
                if (std::chrono::steady_clock::now() >= end)
                {
                    kill (server, SIGKILL);
                    waitpid (server, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }
        if (turn >= 0)
            close (turn); // and with it the lock
    }

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool running() const { return ready; }
    const std::string& problem() const { return why; } // why there is no server
    const std::string& name() const { return serverName; }

private:
    // Waits for this user's lock on JACK test servers; true once held.
    bool takeTurn()
    {
        const auto path = "/dev/shm/marlock-tests-jack-" + std::to_string (geteuid()) + ".lock";
        turn = open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (turn < 0)
            return true; // no /dev/shm: nor any jackd2 socket to share
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (3);
        while (flock (turn, LOCK_EX | LOCK_NB) != 0)
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return true;
    }

    int turn = -1;
    pid_t server = -1;
    bool ready = false, hadPrevious = false;
    std::string serverName, why, previous;
};

// A client on a test's server with two inputs, which keeps the loudest sample it hears.
class JackListener
{
public:
    explicit JackListener (const JackServer& server) : jack (JackLibrary::get())
    {
        if (jack == nullptr || ! server.running())
            return;
        jack_status_t status {};
        client = jack->clientOpen (("ear-" + server.name()).c_str(), (jack_options_t) (JackNoStartServer | JackServerName),
                                   &status, server.name().c_str());
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            inputs[i] = jack->portRegister (client, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (inputs[0] == nullptr || inputs[1] == nullptr || jack->setProcessCallback (client, process, this) != 0
            || jack->activate (client) != 0)
        {
            jack->clientClose (client);
            client = nullptr;
        }
    }

    ~JackListener()
    {
        if (client != nullptr)
            jack->clientClose (client);
    }

    JackListener (const JackListener&) = delete;
    JackListener& operator= (const JackListener&) = delete;

    bool active() const { return client != nullptr; }

    bool hasPort (const std::string& port) const { return client != nullptr && jack->portByName (client, port.c_str()) != nullptr; }

    // Connects an output port of the graph to input `input` (0 or 1); true when connected.
    bool listenTo (const std::string& port, int input)
    {
        if (client == nullptr)
            return false;
        const char* ours = jack->portName (inputs[input & 1]);
        const auto result = jack->connect (client, port.c_str(), ours);
        return result == 0 || result == EEXIST;
    }

    // Whether output port `from` feeds input port `to`, both named in full.
    bool connected (const std::string& from, const std::string& to) const
    {
        const auto* port = client != nullptr ? jack->portByName (client, from.c_str()) : nullptr;
        return port != nullptr && jack->portConnectedTo (port, to.c_str()) != 0;
    }

    // The loudest sample heard since the last call.
    float takePeak() { return peak.exchange (0.0f); }

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackListener*> (arg);
        float loudest = 0.0f;
        for (auto* port : self.inputs)
            if (const auto* samples = static_cast<const float*> (self.jack->portGetBuffer (port, frames)))
                for (jack_nframes_t i = 0; i < frames; ++i)
                    loudest = std::max (loudest, std::abs (samples[i]));
        for (auto known = self.peak.load(); loudest > known && ! self.peak.compare_exchange_weak (known, loudest);)
        {
        }
        return 0;
    }

    const JackLibrary* jack;
    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] {};
    std::atomic<float> peak { 0.0f };
};
} // namespace testing_support

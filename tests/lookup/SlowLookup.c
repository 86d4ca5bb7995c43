// Preloaded into the lookup probe (LD_PRELOAD): getaddrinfo for one test host behaves as
// with a name server that never answers, for longer than closing may wait; every other
// name goes to the C library. The test host is a reserved name (.invalid) that nothing
// else asks for, so no lookup of it ever leaves the machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <stdatomic.h>
#include <string.h>
#include <time.h>

typedef int (*Lookup) (const char*, const char*, const struct addrinfo*, struct addrinfo**);

static Lookup realLookup;
static atomic_int started;

__attribute__ ((constructor)) static void findRealLookup (void)
{
    realLookup = (Lookup) dlsym (RTLD_NEXT, "getaddrinfo");
}

// How many lookups of the test host have begun; the probe finds this to know it runs preloaded.
int marlock_slow_lookups_started (void)
{
    return atomic_load (&started);
}

int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res)
{
    if (node != NULL && strcmp (node, MARLOCK_SLOW_HOST) == 0)
    {
        atomic_fetch_add (&started, 1);
        struct timespec left = { MARLOCK_SLOW_LOOKUP_SECONDS, 0 };
        while (nanosleep (&left, &left) != 0 && errno == EINTR) {}
        return EAI_AGAIN; // what a silent name server ends in
    }
    return realLookup != NULL ? realLookup (node, service, hints, res) : EAI_SYSTEM;
}

// A program holding one private bus with the simulated daemons (SimBus), for
// tst_simbuslifetime: it prints the bus address, waits until its standard
// input ends and stops both on its way out. Like a program-level test that
// runs the main program in its own process, it starts the bus before any
// application object exists.

#include "SimBus.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

int main()
{
    Tessary::Test::SimBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "tst_simbusholder: %s\n", qPrintable(bus.error()));
        return 1;
    }
    std::printf("%s\n", qPrintable(bus.address()));
    std::fflush(stdout);
    char byte;
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
    }
    return 0;
}

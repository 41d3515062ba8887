// The real program, started as a user starts it (its own start_up, event loop and shutdown),
// with the first-paint probe linked in. Benchmark build only; the product binary has no probe.
#include "app/app.h"

int main(int argc, char** argv) {
    return solvanti_main(argc, argv);
}

// The real program, started as a user starts it (its own start_up, event loop and shutdown),
// with the first-paint probe linked in. Benchmark build only; the product binary has no probe.
#include <cstdio>

#include "app/app.h"
#include "bench_support.h"

int main(int argc, char** argv) {
    // The moment main() is entered: what the libraries' loading took, for startup_bench.
    std::printf("main %.6f\n", bench::now_s());
    return solvanti_main(argc, argv);
}

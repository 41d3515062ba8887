// Prints what InitUserInterface returns in this process's environment, and exits normally.
#include <cstdio>

#include "platform/ui.h"

int main(int argc, char** argv) {
    const int rc = InitUserInterface(argc, argv);
    std::printf("init %d\n", rc);
    return 0;
}

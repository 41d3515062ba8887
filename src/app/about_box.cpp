/*
 * Supplies the version and licence texts fixed at compile time, and shows them in a popup together
 * with the toolkit version asked for at run time.
 */
#include "app/about_box.h"

#include <string>

#include "ui/ui.h"

#ifndef SOLVANTI_VERSION
#define SOLVANTI_VERSION "unknown"
#endif
#ifndef SOLVANTI_LICENSE
// Must be a string literal, because the popup text joins it to its neighbours by literal
// concatenation.
#define SOLVANTI_LICENSE "unknown"
#endif

const char* program_version() {
    return SOLVANTI_VERSION;
}

const char* program_licence() {
    return SOLVANTI_LICENSE;
}

int show_about_box(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const std::string text =
        std::string("Solvanti Configuration Tool ") + SOLVANTI_VERSION +
        "\n\nReads, programs, calibrates and logs a Solvanti soil-moisture sensor on a serial "
        "port, in its Zeta protocol and in Modbus RTU.\n\nLicence: " SOLVANTI_LICENSE
        "\nBuilt with " +
        ToolkitVersion() + ".";
    AboutPopup("About Solvanti Configuration Tool", text.c_str());
    return 0;
}

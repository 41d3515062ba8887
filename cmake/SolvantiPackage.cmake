# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh does it all).
# It installs the tool, the simulator, the command-line probe, the panel file, the desktop entry,
# the icon, the AppStream metadata and the manual pages. Library dependencies are found by
# dpkg-shlibdeps; what it cannot see (Qt's SVG plugin, loaded at run time for the icon) is named.
set(CPACK_PACKAGE_NAME "solvanti-config")
set(CPACK_PACKAGE_VENDOR "Solvanti")
set(CPACK_PACKAGE_CONTACT "Solvanti service tool maintainers <maintainers@solvanti.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration and service tool for the Solvanti soil-moisture sensor")
# Debian wraps the long description at 80 columns (lintian: extended-description-line-too-long).
set(CPACK_PACKAGE_DESCRIPTION
"A window for service technicians: reads the sensor's identity and
settings, takes measurements, programs identity and calibration curve,
switches between the Zeta protocol and Modbus RTU, and logs measurements
to a table and a file. Includes solvanti-cli (one command from a shell)
and solvanti-sim (a simulated sensor on a pseudo-terminal).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libudev and libmosquitto are loaded at run time (src/platform/udev_api.h,
# src/broker/mqtt_publisher.cpp), so the shlibs do not name them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, libudev1, libmosquitto1")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://solvanti.invalid/")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
include(CPack)

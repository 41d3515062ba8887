#pragma once
// setenv and unsetenv for the tests' Windows build, which the MinGW C runtime lacks; the
// tests name ports through SOLVANTI_COM<n> with them. Included into every test source there.
#ifdef _WIN32
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif

/*
 * Opens a library with dlopen, then fills the caller's function pointers through dlsym until a
 * lookup fails.
 */
#ifndef _WIN32

#include "lazy_library.h"

#include <dlfcn.h>

namespace solvanti::platform {

LoadedLibrary load_library(const char* soname, std::initializer_list<LibrarySymbol> symbols) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror also clears it, so the one result is kept for both uses.
        const char* error = ::dlerror();
        return {LibraryLoad::kNotOpened, error != nullptr ? error : soname};
    }
    for (const LibrarySymbol& symbol : symbols) {
        void* address = ::dlsym(library, symbol.name());
        // Pointers bound before this one stay set, so only the outcome tells a usable table.
        if (address == nullptr) return {LibraryLoad::kIncomplete, symbol.name()};
        symbol.assign(address);
    }
    return {LibraryLoad::kLoaded, {}};
}

}  // namespace solvanti::platform

#endif  // !_WIN32

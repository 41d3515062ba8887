#pragma once
// A shared library opened when it is first needed rather than with the program, and a table of
// its functions bound in one go: the program starts without the library and without its own
// dependencies, and a machine that lacks it runs on without what it offers. Linux only (dlopen).

#include <initializer_list>
#include <string>
#include <type_traits>

namespace solvanti::platform {

// One function of the table: its name in the library and the pointer that takes it.
class LibrarySymbol {
  public:
    template <typename F>
    requires std::is_function_v<std::remove_pointer_t<F>> LibrarySymbol(const char* name, F& slot)
        : name_(name), slot_(&slot), assign_([](void* s, void* symbol) {
              *static_cast<F*>(s) = reinterpret_cast<F>(symbol);
          }) {}

    const char* name() const { return name_; }
    void assign(void* symbol) const { assign_(slot_, symbol); }

  private:
    const char* name_;
    void* slot_;
    void (*assign_)(void*, void*);
};

enum class LibraryLoad {
    kLoaded,
    kNotOpened,  // no such library here, or the system could not load it
    kIncomplete  // opened, but a function of the table is missing from it
};

struct LoadedLibrary {
    LibraryLoad outcome = LibraryLoad::kNotOpened;
    std::string detail;  // why it was not opened (the system's own words), or the missing name
    bool loaded() const { return outcome == LibraryLoad::kLoaded; }
};

// Opens `soname` and binds every function of `symbols`, in order, up to the first that is
// missing. The library stays loaded for the rest of the run (the callers keep what it hands
// out, a udev monitor or a broker connection, to the end). Not safe to call twice at once for
// the same table: callers do it once, from the initialiser of a function's static.
LoadedLibrary load_library(const char* soname, std::initializer_list<LibrarySymbol> symbols);

}  // namespace solvanti::platform

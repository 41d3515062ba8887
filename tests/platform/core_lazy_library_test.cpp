// Opening a library on first use and binding its functions by name.
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

namespace {

using solvanti::platform::LibraryLoad;
using solvanti::platform::load_library;

using Unary = double (*)(double);

TEST(LazyLibrary, BindsEveryFunctionOfTheTableSoThatItCanBeCalled) {
    Unary cosine = nullptr;
    Unary round_down = nullptr;
    // Both pointers start out null, so the checks below can pass only if load_library wrote them
    // through the table.
    const auto library = load_library("libm.so.6", {{"cos", cosine}, {"floor", round_down}});
    ASSERT_TRUE(library.loaded()) << library.detail;
    EXPECT_TRUE(library.detail.empty());
    ASSERT_NE(cosine, nullptr);
    ASSERT_NE(round_down, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_DOUBLE_EQ(round_down(2.75), 2.0);
}

// The table is worked through in order and detail carries the name that was not found. The test
// says nothing about cosine, whose entry comes before the missing one, so no caller should read a
// meaning into it after kIncomplete.
TEST(LazyLibrary, NamesTheFirstMissingFunctionAndBindsNoneAfterIt) {
    Unary cosine = nullptr;
    Unary missing = nullptr;
    Unary after = nullptr;
    const auto library = load_library(
        "libm.so.6", {{"cos", cosine}, {"no_such_function_here", missing}, {"floor", after}});
    EXPECT_EQ(library.outcome, LibraryLoad::kIncomplete);
    EXPECT_EQ(library.detail, "no_such_function_here");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(after, nullptr);
}

TEST(LazyLibrary, ALibraryThatIsNotThereSaysWhyInTheSystemsWords) {
    Unary f = nullptr;
    const auto library = load_library("libsolvanti-absent.so.9", {{"cos", f}});
    EXPECT_EQ(library.outcome, LibraryLoad::kNotOpened);
    // The wording of the message differs between systems, so only the file name is looked for in
    // it.
    EXPECT_NE(library.detail.find("libsolvanti-absent.so.9"), std::string::npos) << library.detail;
    EXPECT_EQ(f, nullptr);
}

}  // namespace

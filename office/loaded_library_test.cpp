/*
 * Checks that a library loaded at run time binds functions by name and reports what it could not
 * find. Failures are kept in the object and not thrown, so a caller can bind several names and
 * look at failure() once at the end.
 */
#include "office/posix/loaded_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

namespace tabelko::office {
namespace {

using ::testing::HasSubstr;

TEST(LoadedLibraryTest, BindsTheFunctionsOfALibraryByTheirNames) {
  LoadedLibrary library(TABELKO_LIBZIP_SONAME);
  decltype(&::zip_libzip_version) version = nullptr;
  library.Bind("zip_libzip_version", version);
  ASSERT_EQ(library.failure(), "");
  ASSERT_NE(version, nullptr);
  // Calling through the bound pointer must give the same answer as the libzip linked into the
  // test.
  EXPECT_STREQ(version(), zip_libzip_version());
}

TEST(LoadedLibraryTest, AMissingLibraryOrFunctionIsAFailureThatSaysWhich) {
  LoadedLibrary absent("libtabelko-absent.so.9");
  decltype(&::zip_libzip_version) version = nullptr;
  // Binding after a failed load leaves the pointer null and keeps the message about the library.
  absent.Bind("zip_libzip_version", version);
  EXPECT_THAT(absent.failure(), HasSubstr("libtabelko-absent.so.9"));
  EXPECT_EQ(version, nullptr);

  LoadedLibrary library(TABELKO_LIBZIP_SONAME);
  void (*missing)() = nullptr;
  library.Bind("zip_no_such_function", missing);
  library.Bind("zip_libzip_version", version);
  // The first failure is kept, and nothing is bound after it.
  EXPECT_THAT(library.failure(), HasSubstr("zip_no_such_function"));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(version, nullptr);
}

}  // namespace
}  // namespace tabelko::office

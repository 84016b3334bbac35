# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread
# model, so std::thread and friends work; everything linked statically so the
# program needs no DLL beyond Windows' own).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABELKO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABELKO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABELKO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TABELKO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TABELKO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run the Windows executables under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# GCC 12's libstdc++ trips its own -Wrestrict on string concatenation at -O2
# (GCC bug 105329); the warning is bogus there and nowhere else useful.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

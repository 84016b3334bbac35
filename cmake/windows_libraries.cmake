# The libraries of the built-in servers for the Windows program, linked
# statically: libxlsxwriter and expat as scripts/windows-libraries.sh
# builds them from Debian's source packages (scripts/setup.sh --windows runs
# it), and zlib from Debian's libz-mingw-w64-dev; libzip, built beside them,
# serves only the tests under Wine.  Where all are found they
# are the imported targets tabelko::xlsxwriter, tabelko::zip, tabelko::expat
# and tabelko::zlib, and TABELKO_WINDOWS_LIBRARIES_FOUND is true.
#
# Tabelko.exe carries the built-in servers, so the Windows build needs them,
# and the ZIP carries the licence texts they ask a binary distribution to
# carry (packaging.cmake).

set(TABELKO_WINDOWS_LIBRARIES_DIR "${PROJECT_SOURCE_DIR}/build/windows-deps" CACHE PATH
    "Where scripts/windows-libraries.sh built the Windows program's libraries")
set(prefix "${TABELKO_WINDOWS_LIBRARIES_DIR}/x86_64-w64-mingw32")

# The build folder lies outside the toolchain's root: searched as it is.
find_library(TABELKO_WINDOWS_XLSXWRITER NAMES libxlsxwriter.a PATHS ${prefix}/lib
             NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(TABELKO_WINDOWS_ZIP NAMES libzip.a PATHS ${prefix}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(TABELKO_WINDOWS_EXPAT NAMES libexpat.a PATHS ${prefix}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(TABELKO_WINDOWS_INCLUDE NAMES xlsxwriter.h PATHS ${prefix}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# The static zlib, never its import library (which would need zlib1.dll).
find_library(TABELKO_WINDOWS_ZLIB NAMES libz.a)
find_path(TABELKO_WINDOWS_ZLIB_INCLUDE NAMES zlib.h)

if(TABELKO_WINDOWS_XLSXWRITER AND TABELKO_WINDOWS_ZIP AND TABELKO_WINDOWS_EXPAT AND TABELKO_WINDOWS_INCLUDE
   AND TABELKO_WINDOWS_ZLIB AND TABELKO_WINDOWS_ZLIB_INCLUDE AND EXISTS ${prefix}/include/zip.h
   AND EXISTS ${prefix}/include/expat.h)
  set(TABELKO_WINDOWS_LIBRARIES_FOUND TRUE)
  add_library(tabelko::zlib STATIC IMPORTED)
  set_target_properties(tabelko::zlib PROPERTIES IMPORTED_LOCATION ${TABELKO_WINDOWS_ZLIB}
                        INTERFACE_INCLUDE_DIRECTORIES ${TABELKO_WINDOWS_ZLIB_INCLUDE})
  add_library(tabelko::zip STATIC IMPORTED)
  # Its random numbers come from advapi32.
  set_target_properties(tabelko::zip PROPERTIES IMPORTED_LOCATION ${TABELKO_WINDOWS_ZIP}
                        INTERFACE_INCLUDE_DIRECTORIES ${TABELKO_WINDOWS_INCLUDE}
                        INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
                        INTERFACE_LINK_LIBRARIES "tabelko::zlib;advapi32")
  add_library(tabelko::xlsxwriter STATIC IMPORTED)
  set_target_properties(tabelko::xlsxwriter PROPERTIES IMPORTED_LOCATION ${TABELKO_WINDOWS_XLSXWRITER}
                        INTERFACE_INCLUDE_DIRECTORIES ${TABELKO_WINDOWS_INCLUDE}
                        INTERFACE_LINK_LIBRARIES tabelko::zlib)
  add_library(tabelko::expat STATIC IMPORTED)
  set_target_properties(tabelko::expat PROPERTIES IMPORTED_LOCATION ${TABELKO_WINDOWS_EXPAT}
                        INTERFACE_INCLUDE_DIRECTORIES ${TABELKO_WINDOWS_INCLUDE}
                        INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
  message(STATUS "Windows libraries: ${prefix}")
else()
  set(TABELKO_WINDOWS_LIBRARIES_FOUND FALSE)
  message(STATUS "Windows libraries: not built in ${TABELKO_WINDOWS_LIBRARIES_DIR} (scripts/setup.sh --windows)")
endif()
if(NOT TABELKO_WINDOWS_LIBRARIES_FOUND)
  message(FATAL_ERROR "The built-in servers need their libraries: scripts/setup.sh --windows builds them")
endif()

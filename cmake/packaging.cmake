# Installing Tabelko (cmake --install BUILD [--prefix P]) and the packages
# made from that install: a Debian package on Linux (cpack -G DEB), a ZIP
# archive on Windows (cpack -G ZIP).  The files that go with the program
# live in packaging/.

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(TABELKO_MAINTAINER "Tabelko developers <tabelko@users.noreply.github.com>"
    CACHE STRING "The Debian package's maintainer: name <address>")

if(WIN32)
  install(TARGETS Tabelko RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  install(DIRECTORY examples/ DESTINATION examples)
  # The licence texts of the libraries linked into the program, as their
  # source packages give them (scripts/windows-libraries.sh).
  install(DIRECTORY ${TABELKO_WINDOWS_LIBRARIES_DIR}/licences/ DESTINATION licences)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Tabelko-${PROJECT_VERSION}-win64")
else()
  install(TARGETS tabelko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${packaging}/tabelko.1.in ${CMAKE_BINARY_DIR}/man/tabelko.1 @ONLY)
  # The Japanese page's short source lines are joined where a blank would
  # fall between two Japanese characters.
  configure_file(${packaging}/tabelko.ja.1.in ${CMAKE_BINARY_DIR}/man/tabelko.ja.1.lines @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/join_japanese_lines.awk)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C awk -f ${packaging}/join_japanese_lines.awk
                          ${CMAKE_BINARY_DIR}/man/tabelko.ja.1.lines
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/man/tabelko.ja.1 RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "joining the lines of the Japanese manual page failed (awk)")
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/man/tabelko.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/man/tabelko.ja.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 RENAME tabelko.1)
  install(FILES ${packaging}/tabelko.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME tabelko)
  # Where zsh looks below a prefix of the user's; the Debian package moves it
  # to vendor-completions.
  install(FILES ${packaging}/_tabelko DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  install(FILES ${packaging}/tabelko.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging}/tabelko.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES README.md ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tabelko)
  set(CPACK_PACKAGE_CONTACT "${TABELKO_MAINTAINER}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libxlsxwriter and libzip are loaded while the program runs
  # (office/loaded_library.h), out of dpkg-shlibdeps' sight: the packages
  # that hold them are named here, where dpkg knows them.
  set(loaded_depends)
  foreach(library IN LISTS TABELKO_LOADED_LIBRARIES)
    get_filename_component(file ${TABELKO_${library}_FILE} REALPATH)
    execute_process(COMMAND dpkg-query --search ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE found ERROR_QUIET)
    if(found EQUAL 0 AND owner MATCHES "^([^:,]+)")
      # At least the upstream version built against (dpkg's, as the
      # library's own numbering may differ from its package's).
      set(package ${CMAKE_MATCH_1})
      execute_process(COMMAND dpkg-query --show --showformat=\${source:Upstream-Version} ${package}
                      OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND loaded_depends "${package} (>= ${version})")
    else()
      message(STATUS "No package holds ${file}: the Debian package will not name it")
    endif()
  endforeach()
  list(JOIN loaded_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, xdg-utils")
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_TABELKO_STRIP ${CMAKE_STRIP})
  configure_file(${packaging}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  set(CPACK_TABELKO_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
  # Debian's own layout: compressed manual pages and changelog, zsh's vendor folder.
  set(CPACK_PRE_BUILD_SCRIPTS ${packaging}/debian_layout.cmake)
endif()

set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR "Tabelko developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move comma-separated text into workbooks, documents and web pages")
set(CPACK_PACKAGE_DESCRIPTION
    "Tabelko reads a text file of comma-separated lines, grouped into sections,
and places every block of data where the file asks: rows of a new
spreadsheet workbook (.xlsx), tables of a new word-processor document
(.docx) and bordered tables of an HTML page beside the input.
.
Started without a file, it adds itself to the menus of the file managers
(GNOME Files, Nemo, Caja, Dolphin, Thunar), which then hand it a chosen
text file.  Installing it changes no default application for any type of
file.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git")
include(CPack)

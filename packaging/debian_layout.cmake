# Run by CPack once the install is in its staging folder: gives the Debian
# package Debian's layout, which a prefix of the user's does not want.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# The compiler's notes are of no use in the package.
execute_process(COMMAND "${CPACK_TABELKO_STRIP}" --remove-section=.comment "${usr}/bin/tabelko" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "strip ${usr}/bin/tabelko failed")
endif()

# zsh on Debian reads the completions of packages from vendor-completions.
file(MAKE_DIRECTORY "${usr}/share/zsh/vendor-completions")
file(RENAME "${usr}/share/zsh/site-functions/_tabelko" "${usr}/share/zsh/vendor-completions/_tabelko")
file(REMOVE_RECURSE "${usr}/share/zsh/site-functions")

# Manual pages and the changelog compressed, without a name or a time stamp
# in the archive, so that the same sources give the same package.
file(COPY_FILE "${CPACK_TABELKO_CHANGELOG}" "${usr}/share/doc/tabelko/changelog")
file(GLOB_RECURSE pages "${usr}/share/man/*.1")
foreach(file ${pages} "${usr}/share/doc/tabelko/changelog")
  execute_process(COMMAND gzip -9n "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

# Run by cpack after it made the .deb (CPACK_POST_BUILD_SCRIPTS). CPack's Debian generator adds a
# postinst and a postrm that call ldconfig for any library under /usr/lib; the package's triggers
# file ("activate-noawait ldconfig") already has dpkg refresh the cache, which is how Debian wants
# it, so the package is rebuilt without those two scripts and has no maintainer scripts at all.
find_program(CORVANE_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig-scripts")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${CORVANE_DPKG_DEB} --raw-extract "${deb}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND ${CORVANE_DPKG_DEB} --root-owner-group --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()

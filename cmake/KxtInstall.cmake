# What `cmake --install` puts in place and what `cpack -G DEB` packs: the four
# programs, a man page for each, and the README with the examples. Test,
# benchmark and gallery programs and the stand-in compiler are not installed.
set(KXT_PACKAGE_NAME kxt-tools)
# Debian names the documentation folder after the package.
set(CMAKE_INSTALL_DOCDIR share/doc/${KXT_PACKAGE_NAME} CACHE PATH "Documentation folder")
include(GNUInstallDirs)
# Installing and packing take what is built; they do not build the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS kxtload quillet kxtdev kxtsim kxtreg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${CMAKE_SOURCE_DIR}/man/kxtload.1
  ${CMAKE_SOURCE_DIR}/man/quillet.1
  ${CMAKE_SOURCE_DIR}/man/kxtdev.1
  ${CMAKE_SOURCE_DIR}/man/kxtsim.1
  ${CMAKE_SOURCE_DIR}/man/kxtreg.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Sample programs, sources and setup files; the stand-in compiler stays out.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.KXB" PATTERN "*.KXT" PATTERN "*.STP" PATTERN "make_samples.py"
  PATTERN "COMPILE*" EXCLUDE PATTERN "__pycache__" EXCLUDE)
# The README's pictures, so that its links work in the installed copy too.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/images
  OPTIONAL FILES_MATCHING PATTERN "*.png")

# Debian package of the installed tree.
set(CPACK_PACKAGE_NAME ${KXT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "KXT tools")
set(CPACK_PACKAGE_CONTACT "KXT tools maintainers <kxt-tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console tools for KXT modules and Sy/Max and Modbus registers")
set(CPACK_PACKAGE_DESCRIPTION
    "kxtload downloads compiled programs into KXT module channels, quillet is a
full-screen live register editor, kxtdev is a full-screen development
environment, and kxtsim is a simulated KXT module for trying them without
hardware; kxtreg reads and writes registers from scripts. Links: Sy/Max,
Gateway, Modbus RTU and ASCII on serial ports, and
Modbus TCP.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds libc6, libstdc++6 and libgcc-s1 with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
include(CPack)

# `cmake --install` keeps its own record of the files it wrote, with DESTDIR,
# in build/install_record.txt; cpack's installs into its staging tree leave it
# alone (they rewrite install_manifest.txt with the package's /usr paths, which
# is why uninstalling must never read that file). Deferred to the end of the
# top-level folder so that every install rule comes before it.
set(KXT_INSTALL_RECORD ${CMAKE_BINARY_DIR}/install_record.txt)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL install CODE "
  set(kxt_destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  if(NOT kxt_destination MATCHES \"/_CPack_Packages/\")
    set(kxt_written \"\")
    foreach(kxt_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      string(APPEND kxt_written \"\$ENV{DESTDIR}\${kxt_file}\\n\")
    endforeach()
    file(WRITE \"${KXT_INSTALL_RECORD}\" \"\${kxt_written}\")
    message(STATUS \"Record of this install: ${KXT_INSTALL_RECORD}\")
  endif()")
# Removes exactly what the last `cmake --install` wrote:
# `cmake -P build/kxt_uninstall.cmake` or `cmake --build build --target uninstall`.
configure_file(${CMAKE_CURRENT_LIST_DIR}/KxtUninstall.cmake.in ${CMAKE_BINARY_DIR}/kxt_uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/kxt_uninstall.cmake
                  COMMENT "Removing the files of the last cmake --install" VERBATIM)

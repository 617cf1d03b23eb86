# Release packages made with CPack: a .deb and a .tar.gz on Linux, a .zip for Windows.
set(CPACK_PACKAGE_NAME argforge)
set(CPACK_PACKAGE_VENDOR "argforge developers")
set(CPACK_PACKAGE_CONTACT "argforge developers <maintainers@argforge.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "generate families of C++ declarations for 0 to N parameters")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "argforge reads a template file and writes an output file: ordinary lines are\n"
  "copied through, and each marked block is written again for every count from\n"
  "0 to N, its tokens turned into numbers and parameter lists. One hand-written\n"
  "block gives a whole family of template parameter lists, function parameter\n"
  "lists and call argument lists. The package also holds a CMake package with\n"
  "argforge_generate() for use in builds.")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CMake itself is only needed by builds that use argforge_generate().
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cmake)

# The copyright file, the changelog and the override for the static binary, laid out as they
# are installed below /usr; the changelog compressed as the manual is.
if(NOT WIN32)
  set(ARGFORGE_DEBIAN_FILES ${CMAKE_CURRENT_BINARY_DIR}/debian-files)
  set(doc_dir ${ARGFORGE_DEBIAN_FILES}/share/doc/argforge)
  file(MAKE_DIRECTORY ${doc_dir} ${ARGFORGE_DEBIAN_FILES}/share/lintian/overrides)
  configure_file(cmake/debian/copyright ${doc_dir}/copyright COPYONLY)
  configure_file(cmake/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
  if(GZIP)
    execute_process(COMMAND ${GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog
                    OUTPUT_FILE ${doc_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  else()
    configure_file(${CMAKE_CURRENT_BINARY_DIR}/changelog ${doc_dir}/changelog COPYONLY)
  endif()
  configure_file(cmake/debian/lintian-overrides ${ARGFORGE_DEBIAN_FILES}/share/lintian/overrides/argforge COPYONLY)
  configure_file(cmake/PackagingPerGenerator.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/PackagingPerGenerator.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/PackagingPerGenerator.cmake)
endif()

include(CPack)

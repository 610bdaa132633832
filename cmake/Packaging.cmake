# Install, as a Debian game: the program in games/, its files in share/games/; and the Debian
# package, made by `cpack -G DEB` in the build folder.

# The program finds its files from its own folder, so that any prefix and DESTDIR work.
set(GAME_PROGRAM_DIR games)
set(GAME_DATA_DIR share/games/blixo-blaxo)
file(RELATIVE_PATH data_from_program /p/${GAME_PROGRAM_DIR} /p/${GAME_DATA_DIR})
target_compile_definitions(blixo_sdl PRIVATE BLIXO_DATA_FROM_PROGRAM="${data_from_program}")

install(TARGETS blixo-blaxo RUNTIME DESTINATION ${GAME_PROGRAM_DIR})
install(FILES ${GAME_ASSETS} DESTINATION ${GAME_DATA_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/blixo-blaxo.desktop DESTINATION share/applications)
# The AppStream data names the release, so it carries the version.
configure_file(${PROJECT_SOURCE_DIR}/dist/blixo-blaxo.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/blixo-blaxo.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/blixo-blaxo.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/blixo-blaxo-${size}.png RENAME blixo-blaxo.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# Its maintainer, as Debian's tools find him: DEBFULLNAME and DEBEMAIL, else git's user.
set(BLIXO_MAINTAINER "" CACHE STRING "Maintainer of the .deb, as Name <address>")
if(NOT BLIXO_MAINTAINER)
  if(DEFINED ENV{DEBEMAIL})
    set(BLIXO_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    execute_process(COMMAND git config user.name WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND git config user.email WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_email)
      set(BLIXO_MAINTAINER "${git_name} <${git_email}>")
    else()
      cmake_host_system_information(RESULT host QUERY FQDN)
      set(BLIXO_MAINTAINER "Blixo-Blaxo! packager <$ENV{USER}@${host}>")
    endif()
  endif()
endif()
# The manual page and the changelog (of this version, signed by the package's maintainer),
# compressed as Debian keeps them (gzip -n: the same bytes on every build).
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
set(COMPRESSED_DOCS)
foreach(doc ${PROJECT_SOURCE_DIR}/dist/blixo-blaxo.6 ${CMAKE_BINARY_DIR}/dist/changelog)
  get_filename_component(name ${doc} NAME)
  set(gz ${CMAKE_BINARY_DIR}/dist/gz/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${CMAKE_BINARY_DIR}/dist/gz/${name}
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/dist/gz/${name}
    DEPENDS ${doc})
  list(APPEND COMPRESSED_DOCS ${gz})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/dist/gz/blixo-blaxo.6.gz DESTINATION share/man/man6)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${CMAKE_BINARY_DIR}/dist/gz/changelog.gz
        DESTINATION share/doc/blixo-blaxo)
install(FILES ${PROJECT_SOURCE_DIR}/dist/lintian-overrides RENAME blixo-blaxo DESTINATION share/lintian/overrides)

# The fonts the game draws with: the list tools/setup.sh installs.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/font-packages.txt FONT_PACKAGES REGEX "^[a-z0-9]")
list(JOIN FONT_PACKAGES ", " font_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blixo-blaxo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "table hockey for two players at one keyboard")
set(CPACK_PACKAGE_DESCRIPTION "Blixo-Blaxo! is a table-hockey game for two players sharing one keyboard.
Each player steers a half-disc mallet in his own half of the rink and tries
to strike the puck into the other's goal. The corner steps and walls bounce
the puck back, and the bumpers throw it back four times faster.

A match lasts ninety seconds and ends on a results screen; the scores run on
from match to match. The puck's speed has three levels.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLIXO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries' packages, added to the fonts
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${font_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)  # opens the help text
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

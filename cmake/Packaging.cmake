# Install, as Debian packages them: the game (the component "game", the package blixo-blaxo)
# with its program in games/ and its files in share/games/; the room server (the component
# "server", the package blixo-blaxo-server) in sbin/, with its systemd unit and nginx's site
# file. `cpack -G DEB` in the build folder makes both packages.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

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
# The manual pages and the changelogs (of this version, signed by the package's maintainer),
# compressed as Debian keeps them (gzip -n: the same bytes on every build).
set(COMPRESSED_DOCS)
function(compressed_doc doc gz)
  get_filename_component(dir ${gz} DIRECTORY)
  get_filename_component(name ${gz} NAME_WLE)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${dir}/${name}
    COMMAND gzip -9nf ${dir}/${name}
    DEPENDS ${doc})
  set(COMPRESSED_DOCS ${COMPRESSED_DOCS} ${gz} PARENT_SCOPE)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/server/changelog.in ${CMAKE_BINARY_DIR}/dist/server/changelog @ONLY)
set(gz ${CMAKE_BINARY_DIR}/dist/gz)
compressed_doc(${PROJECT_SOURCE_DIR}/dist/blixo-blaxo.6 ${gz}/blixo-blaxo.6.gz)
compressed_doc(${CMAKE_BINARY_DIR}/dist/changelog ${gz}/changelog.gz)
compressed_doc(${PROJECT_SOURCE_DIR}/dist/server/blixo-rooms.8 ${gz}/server/blixo-rooms.8.gz)
compressed_doc(${CMAKE_BINARY_DIR}/dist/server/changelog ${gz}/server/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED_DOCS})
install(FILES ${gz}/blixo-blaxo.6.gz DESTINATION share/man/man6)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${gz}/changelog.gz DESTINATION share/doc/blixo-blaxo)
install(FILES ${PROJECT_SOURCE_DIR}/dist/lintian-overrides RENAME blixo-blaxo DESTINATION share/lintian/overrides)

# The room server: the program, its manual page, the unit of one server (blixo-rooms@X for the
# shard X) with the settings of the first one, and nginx's site file as an example to copy.
set(SERVER_DOC_DIR share/doc/blixo-blaxo-server)
install(TARGETS blixo-rooms RUNTIME DESTINATION sbin COMPONENT server)
install(FILES ${gz}/server/blixo-rooms.8.gz DESTINATION share/man/man8 COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${gz}/server/changelog.gz DESTINATION ${SERVER_DOC_DIR}
        COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/dist/nginx/blixo-blaxo.conf DESTINATION ${SERVER_DOC_DIR}/examples/nginx
        COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/blixo-rooms@.service DESTINATION lib/systemd/system COMPONENT server)
# The settings in /etc, the administrator's: kept over upgrades as a conffile.
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/blixo-rooms-A DESTINATION /etc/default COMPONENT server)
file(WRITE ${CMAKE_BINARY_DIR}/dist/server/conffiles "/etc/default/blixo-rooms-A\n")

# The fonts the game draws with: the list tools/setup.sh installs.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/font-packages.txt FONT_PACKAGES REGEX "^[a-z0-9]")
list(JOIN FONT_PACKAGES ", " font_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_PACKAGE_NAME blixo-blaxo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLIXO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries' packages, added to what each names
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME blixo-blaxo)
set(CPACK_COMPONENT_GAME_DESCRIPTION "table hockey for two players at one keyboard
Blixo-Blaxo! is a table-hockey game for two players sharing one keyboard.
Each player steers a half-disc mallet in his own half of the rink and tries
to strike the puck into the other's goal. The corner steps and walls bounce
the puck back, and the bumpers throw it back four times faster.
.
A match lasts ninety seconds and ends on a results screen; the scores run on
from match to match. The puck's speed has three levels.")
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${font_depends}")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS xdg-utils)  # opens the help text

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME blixo-blaxo-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "room server for Blixo-Blaxo! played online
blixo-rooms pairs the two players of an online match of Blixo-Blaxo! by a
short room code and relays their messages, so that neither needs an open
port. It serves the rooms as WebSockets at /rooms behind a reverse proxy that
ends TLS, and can serve the browser build of the game as well.
.
The package holds the server, a systemd unit that runs one hardened server
for each shard letter (blixo-rooms@A, ...), and an nginx site that routes
each room to the server that holds it.")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS nginx)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/dist/server/conffiles
    ${PROJECT_SOURCE_DIR}/dist/server/postinst ${PROJECT_SOURCE_DIR}/dist/server/postrm)
include(CPack)

# The pictures, cues and help text lie beside the program, or in the browser build's site:
# GAME_ASSETS names them (the package installs them, the page lists them), game_assets stages
# them.
set(FILES_DIR ${CMAKE_BINARY_DIR})
if(EMSCRIPTEN)
  set(BLIXO_SITE_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the browser build puts its page and files")
  set(FILES_DIR ${BLIXO_SITE_DIR})
endif()
file(GLOB GAME_ASSETS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.png ${PROJECT_SOURCE_DIR}/assets/*.wav
     ${PROJECT_SOURCE_DIR}/assets/help.txt)
set(STAGED_ASSETS)
foreach(asset ${GAME_ASSETS})
  get_filename_component(name ${asset} NAME)
  add_custom_command(OUTPUT ${FILES_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${asset} ${FILES_DIR}/${name}
    DEPENDS ${asset})
  list(APPEND STAGED_ASSETS ${FILES_DIR}/${name})
endforeach()
add_custom_target(game_assets ALL DEPENDS ${STAGED_ASSETS})

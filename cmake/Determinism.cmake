# The game is a pure function of its inputs, so the deterministic layers' compiled code may call
# no clock, random source or environment (HACKING.md). blixo_deterministic(target) checks the
# library's objects once built, whatever macro or inline function the call hides behind; a
# source whose header says it lies outside the deterministic line is passed over, as
# tests/layers.py passes it over. The browser build is not checked: its sources are the same.
set(BLIXO_DETERMINISM_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_deterministic.cmake)

function(blixo_deterministic target)
  if(EMSCRIPTEN OR NOT CMAKE_NM)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.deterministic)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}> "-DSOURCES=${sources}"
            -P ${BLIXO_DETERMINISM_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target} ${BLIXO_DETERMINISM_CHECK}
    COMMENT "Checking that ${target} reads no clock, random source or environment" VERBATIM)
  add_custom_target(${target}_deterministic ALL DEPENDS ${stamp})
endfunction()

# The driver's script reader, the replay, the network game's decoder and what players send the
# room server (its reader and its table) under libFuzzer, sharing the fuzzing time
# (tests/fuzz/fuzz.sh): the game's scenarios and recordings of them are the seeds. The libraries
# they run are instrumented for the fuzzer's coverage, and whatever links them links the
# coverage's runtime; only the fuzz targets themselves link libFuzzer.
foreach(library blixo_platform blixo_match blixo_game blixo_opponent blixo_headless blixo_session blixo_recording
                blixo_driver blixo_rooms blixo_room_table)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${library} INTERFACE -fsanitize=fuzzer-no-link)
endforeach()

set(fuzz_dir ${PROJECT_SOURCE_DIR}/tests/fuzz)
function(add_fuzzer name library)
  add_executable(${name} ${fuzz_dir}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${library})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
add_fuzzer(driver_fuzz blixo_driver)
add_fuzzer(replay_fuzz blixo_driver)
add_fuzzer(wire_fuzz blixo_session)  # the network game's decoder alone
add_fuzzer(rooms_fuzz blixo_room_table)  # what players send the room server, through its table
# One message of every kind, the decoder's seeds.
add_executable(wire_seeds ${fuzz_dir}/wire_seeds.cpp)
target_link_libraries(wire_seeds PRIVATE blixo_session)

add_test(NAME fuzz.driver COMMAND bash ${fuzz_dir}/fuzz.sh $<TARGET_FILE:driver_fuzz> $<TARGET_FILE:replay_fuzz>
         $<TARGET_FILE:wire_fuzz> $<TARGET_FILE:wire_seeds> $<TARGET_FILE:blixo-scenario> $<TARGET_FILE:rooms_fuzz>)
set_tests_properties(fuzz.driver PROPERTIES TIMEOUT 600)

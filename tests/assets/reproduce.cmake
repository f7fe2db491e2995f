# Runs the generators into a fresh folder and compares every file with the committed one, byte
# for byte; also fails on a committed file that no generator makes or a made file not committed.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "generator failed: ${status}")
endif()

file(GLOB made RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
file(GLOB committed RELATIVE ${DATA_DIR} ${DATA_DIR}/*)
# The tunes and the player image are made by their own tools, not by these generators.
list(FILTER committed EXCLUDE REGEX "^(chooser_tune|menu_tune|music_player_image)\\.")
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "generated files ${made}\ndiffer from committed files ${committed}")
endif()

set(differ "")
foreach(name ${made})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name} ${DATA_DIR}/${name}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ ${name})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "generators no longer reproduce: ${differ}")
endif()
list(LENGTH made count)
message(STATUS "all ${count} generated files match")

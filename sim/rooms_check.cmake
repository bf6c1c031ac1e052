# The rooms of the simulated PC and the one way their includes go: a file of a room includes
# headers of its own room and of the rooms before it in this list, never of a room after it,
# and nothing of the installer's sources (src/), whose constants the simulated PC must not
# share. Included from the top-level CMakeLists.txt, this file registers the check as a test;
# run with -P, it is the check.
set(SIM_ROOMS facts pc dos programs system tool)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME SimRooms.IncludesGoOneWay
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                   -P ${CMAKE_CURRENT_LIST_DIR}/rooms_check.cmake)
  set_tests_properties(SimRooms.IncludesGoOneWay PROPERTIES LABELS sim TIMEOUT 30)
  return()
endif()

set(faults "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/sim/*.h" "${SOURCE_DIR}/sim/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^sim/([^/]+)/" _ "${source}")
  set(room "${CMAKE_MATCH_1}")
  list(FIND SIM_ROOMS "${room}" room_rank)
  if(room_rank LESS 0)
    list(APPEND faults "${source}: ${room} is not one of the rooms (${SIM_ROOMS})")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(EXISTS "${SOURCE_DIR}/src/${header}" OR header MATCHES "^src/")
      list(APPEND faults "${source}: includes ${header} of the installer's sources")
    elseif(header MATCHES "^sim/([^/]+)/")
      list(FIND SIM_ROOMS "${CMAKE_MATCH_1}" header_rank)
      if(header_rank LESS 0)
        list(APPEND faults "${source}: includes ${header}, of no room (${SIM_ROOMS})")
      elseif(header_rank GREATER room_rank)
        list(APPEND faults "${source}: room ${room} includes ${header}, of a room above it")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "The simulated PC's includes do not go one way:\n  ${listed}")
endif()
list(LENGTH sources checked)
message(STATUS "${checked} files of sim/ include one way: ${SIM_ROOMS}")

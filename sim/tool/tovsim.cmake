# tovsim: the command-line runner of DOS programs in the simulated PC, and its tests.
# Included by the top-level CMakeLists.txt once tovsim_core, NATIVE_FLAGS, TOVINST_COM and
# GoogleTest are there.

# The help text stands in a text file of its own, made a string of the program by the build.
set(TOVSIM_HELP_H ${CMAKE_CURRENT_BINARY_DIR}/tovsim_help/tovsim_help.h)
add_custom_command(
  OUTPUT ${TOVSIM_HELP_H}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_LIST_DIR}/tovsim_help.txt
          -DOUTPUT=${TOVSIM_HELP_H} -DNAME=kTovsimHelp -P ${CMAKE_CURRENT_LIST_DIR}/text_header.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tovsim_help.txt ${CMAKE_CURRENT_LIST_DIR}/text_header.cmake
  COMMENT "Writing tovsim's help text as a header"
  VERBATIM)

# The command-line parsing stands alone, so that the tests take it without the runner's main.
add_library(tovsim_options STATIC ${CMAKE_CURRENT_LIST_DIR}/tovsim_options.cpp
  ${CMAKE_SOURCE_DIR}/sim/pc/cp437.cpp ${TOVSIM_HELP_H})
target_compile_options(tovsim_options PRIVATE ${NATIVE_FLAGS})
target_include_directories(tovsim_options PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tovsim_help)
target_link_libraries(tovsim_options PUBLIC tovsim_core)

add_executable(tovsim ${CMAKE_CURRENT_LIST_DIR}/tovsim_main.cpp)
target_compile_options(tovsim PRIVATE ${NATIVE_FLAGS})
target_link_libraries(tovsim PRIVATE tovsim_options)

# The door's record reader, for the run that ends in the door.
add_executable(tovsim_test ${CMAKE_SOURCE_DIR}/tests/simulated_pc/tovsim_options_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/simulated_pc/tovsim_run_test.cpp ${CMAKE_SOURCE_DIR}/tests/simulated_pc/tovsim_cpu_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/screen_text.cpp ${CMAKE_SOURCE_DIR}/tests/support/door_log.cpp)
target_compile_options(tovsim_test PRIVATE ${NATIVE_FLAGS})
target_link_libraries(tovsim_test PRIVATE tovsim_options tovim_artefact_paths GTest::gtest_main)
# The CPU's tests assemble and link their small programs as they run.
find_program(TOVIM_GNU_AS NAMES as REQUIRED)
target_compile_definitions(tovsim_test PRIVATE
  GNU_AS_PATH="${TOVIM_GNU_AS}"
  GNU_LD_PATH="${TOVIM_DOS_LD}")
add_dependencies(tovsim_test tovsim tovinst_com tovim_package)
# The prefix lets `ctest -R tovsim` pick these tests out by name. The slowest takes about 6 s,
# sanitised while the whole suite runs: ten times that is each one's time limit.
gtest_discover_tests(tovsim_test TEST_PREFIX "tovsim." PROPERTIES LABELS sim TIMEOUT 60)

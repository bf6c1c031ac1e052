# Reads the end of the stack from the linked DOS image and writes it as a header, so that the
# native build checks memory against the very figure TOVINST.COM uses.
execute_process(COMMAND nm ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __memory_end" found "${symbols}")
if(NOT found)
  message(FATAL_ERROR "no __memory_end in ${ELF}")
endif()
math(EXPR bytes "0x${CMAKE_MATCH_1}")
file(WRITE ${OUT} "// Made by the build from TOVINST.COM's link map.\n#pragma once\nconstexpr unsigned kDosMemoryEndBytes = ${bytes};\n")

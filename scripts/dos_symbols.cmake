# Reads figures from the linked DOS image (ELF, through NM) and writes them as a header (OUT)
# for the native build and the tests: the end of the stack (the start-up check's memory
# threshold), where the run's state lies and how large it is, so that tests of the real
# program can read its drive answer and paths, and where the resident loader's code lies, so
# that tests can see both builds use the same bytes.
execute_process(COMMAND ${NM} -S ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)

# The value of symbol `name`, and with `size_out` its size in bytes.
function(symbol_value name out)
  string(REGEX MATCH "\n([0-9a-fA-F]+) ([0-9a-fA-F]+ )?[A-Za-z] ${name}\n" found "\n${symbols}")
  if(NOT found)
    message(FATAL_ERROR "no ${name} in ${ELF}")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${out} ${value} PARENT_SCOPE)
  if(ARGC GREATER 2)
    if(NOT CMAKE_MATCH_2)
      message(FATAL_ERROR "${name} has no size in ${ELF}")
    endif()
    string(STRIP "${CMAKE_MATCH_2}" size)
    math(EXPR size "0x${size}")
    set(${ARGV2} ${size} PARENT_SCOPE)
  endif()
endfunction()

symbol_value(__memory_end memory_end)
symbol_value(_ZN12_GLOBAL__N_13runE run_state run_state_bytes)
symbol_value(_ZN12_GLOBAL__N_116running_locationE running_location)
symbol_value(ResidentLoaderCode loader_code)
symbol_value(ResidentLoaderCodeEnd loader_code_end)
symbol_value(TextStore text_store)
file(WRITE ${OUT} "// Made by the build from TOVINST.COM's symbols.
#pragma once
constexpr unsigned kDosMemoryEndBytes = ${memory_end};
// The offset in the program's segment of the script's run state, and its size: ten texts,
// each a near pointer and a 16-bit length.
constexpr unsigned kDosRunStateOffset = ${run_state};
constexpr unsigned kDosRunStateBytes = ${run_state_bytes};
// The offset of the location number of the call the script is making, for the fault sweep.
constexpr unsigned kDosRunningLocationOffset = ${running_location};
// Where the resident loader's code lies in the program's segment, and its end.
constexpr unsigned kDosLoaderCodeOffset = ${loader_code};
constexpr unsigned kDosLoaderCodeEnd = ${loader_code_end};
// Where the text store begins, at the top of the program's memory.
constexpr unsigned kDosTextStoreOffset = ${text_store};
")

# Runs the pass on INPUT, checks the rewritten signatures, and runs the program before and
# after under LLI: both must return 0 (every result as small_results.ll's comments say).
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PASS} ${INPUT} ${WORK}/output.bc RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "sret_to_value failed on ${INPUT}")
endif()
execute_process(COMMAND ${DIS} ${WORK}/output.bc -o ${WORK}/output.ll RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "llvm-dis failed on the pass's output")
endif()
file(READ ${WORK}/output.ll output)

set(expected
  "define internal %Text @rest\\(i8\\* %start, i16 %length\\)"
  "define internal %Result @checked\\(i16 %code\\)"
  "define internal %Text @rest_of_rest\\(i8\\* %start\\)"
  "define internal void @through_pointer\\(%Pair\\* noalias sret\\(%Pair\\)"
  "define internal void @triple\\(%Triple\\* noalias sret\\(%Triple\\)"
  "define internal void @wide\\(%Wide\\* noalias sret\\(%Wide\\)")
foreach(signature IN LISTS expected)
  if(NOT output MATCHES "${signature}")
    message(FATAL_ERROR "the pass's output lacks `${signature}`:\n${output}")
  endif()
endforeach()

# LLI runs on the host: the 16-bit data layout goes, the code means the same without it.
foreach(stage input output)
  if(stage STREQUAL "input")
    file(READ ${INPUT} program)
  else()
    set(program "${output}")
  endif()
  string(REGEX REPLACE "target datalayout = \"[^\"]*\"" "" program "${program}")
  file(WRITE ${WORK}/${stage}_host.ll "${program}")
  execute_process(COMMAND ${LLI} ${WORK}/${stage}_host.ll RESULT_VARIABLE wrong)
  if(NOT wrong EQUAL 0)
    message(FATAL_ERROR "the program's ${stage} returned ${wrong}, not 0")
  endif()
endforeach()
message(STATUS "sret_to_value: 6 signatures as expected, the program right before and after")

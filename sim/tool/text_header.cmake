# Writes OUTPUT, a header that defines the character array NAME as the text of INPUT, byte for
# byte: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P text_header.cmake
file(READ "${INPUT}" text)
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Written by the build from ${input_name}: edit that file, not this one.
#pragma once

inline constexpr char ${NAME}[] = R\"text(${text})text\";
")

# TOVINST.COM, 8086 code from the system's C++ sources, whatever compiler builds the native
# code: clang compiles each source for its 16-bit MSP430 target (16-bit int and pointers) to
# bitcode; llvm-link joins them into one program, opt keeps only what StartUp reaches, our
# bitcode pass (tools/) returns small structures in registers, opt optimises the program
# whole, llc writes its MSP430 assembly; our translator (tools/) turns that into
# 8086 assembly; GNU as assembles it with the platform's and the loader's assembly, each under
# .arch i8086, which refuses any instruction an 8086 lacks; GNU ld lays out the flat image at
# 100h with link.ld, which fails the link past the image's budget.
#
# Expects SYSTEM_SOURCES (the system's files, as the native build takes them), WARNINGS, and
# defines TOVINST_COM, DOS_SYMBOLS_H, the target tovinst_com and the function
# tovim_dos_program, which builds further DOS programs the same way.

# ---- the tools ----------------------------------------------------------------------------
# The bitcode tools must read what this clang writes: those of its own version come first.
find_program(TOVIM_MSP430_CLANG NAMES clang++ clang++-14
             DOC "clang++ with the MSP430 target, for TOVINST.COM")
if(NOT TOVIM_MSP430_CLANG)
  message(FATAL_ERROR "TOVINST.COM needs clang++ with its MSP430 target (Debian: clang)")
endif()
execute_process(COMMAND ${TOVIM_MSP430_CLANG} --version OUTPUT_VARIABLE _tovim_clang_version)
string(REGEX MATCH "clang version ([0-9]+)" _tovim_found "${_tovim_clang_version}")
set(_tovim_llvm_major ${CMAKE_MATCH_1})
foreach(tool llvm-link opt llc)
  string(TOUPPER "TOVIM_${tool}" variable)
  string(REPLACE "-" "_" variable ${variable})
  find_program(${variable} NAMES ${tool}-${_tovim_llvm_major} ${tool}
               HINTS /usr/lib/llvm-${_tovim_llvm_major}/bin
               DOC "LLVM's ${tool}, for TOVINST.COM")
  if(NOT ${variable})
    message(FATAL_ERROR "TOVINST.COM needs LLVM's ${tool}, of the version of "
                        "${TOVIM_MSP430_CLANG} (${_tovim_llvm_major}; Debian: llvm)")
  endif()
endforeach()
# The build's bitcode pass (tools/sret_to_value) links LLVM's libraries of the same version.
find_package(LLVM ${_tovim_llvm_major} CONFIG QUIET
             HINTS /usr/lib/llvm-${_tovim_llvm_major}/lib/cmake/llvm)
if(NOT LLVM_FOUND)
  message(FATAL_ERROR "TOVINST.COM needs LLVM's libraries and headers, of the version of "
                      "${TOVIM_MSP430_CLANG} (${_tovim_llvm_major}; Debian: "
                      "llvm-${_tovim_llvm_major}-dev)")
endif()
find_program(TOVIM_DOS_AS NAMES as REQUIRED DOC "GNU as, for TOVINST.COM")
find_program(TOVIM_DOS_LD NAMES ld REQUIRED DOC "GNU ld, for TOVINST.COM")
find_program(TOVIM_DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(TOVIM_DOS_NM NAMES nm REQUIRED)

# A clang built without the MSP430 target takes --target=msp430 and fails only on the first
# file; find out now and say so.
set(_tovim_probe ${CMAKE_BINARY_DIR}/CMakeFiles/msp430_probe.cpp)
file(WRITE ${_tovim_probe} "int Twice(int value) { return 2 * value; }\n")
execute_process(
  COMMAND ${TOVIM_MSP430_CLANG} --target=msp430 -ffreestanding -c ${_tovim_probe} -o /dev/null
  RESULT_VARIABLE _tovim_probe_failed ERROR_VARIABLE _tovim_probe_error)
execute_process(COMMAND ${TOVIM_LLC} --version OUTPUT_VARIABLE _tovim_llc_targets)
if(_tovim_probe_failed OR NOT _tovim_llc_targets MATCHES "msp430")
  message(FATAL_ERROR "TOVINST.COM needs the MSP430 target of ${TOVIM_MSP430_CLANG} and "
                      "${TOVIM_LLC}, which this LLVM lacks: ${_tovim_probe_error}")
endif()

# ---- the route ----------------------------------------------------------------------------
set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(TOVINST_COM ${DOS_DIR}/TOVINST.COM)
set(DOS_SYMBOLS_H ${DOS_DIR}/dos_symbols.h)
set(_tovim_elf ${DOS_DIR}/tovinst.elf)
set(_tovim_linker_script ${CMAKE_SOURCE_DIR}/src/platform/dos/link.ld)
set(_tovim_assemble ${CMAKE_SOURCE_DIR}/scripts/assemble86.cmake)
file(MAKE_DIRECTORY ${DOS_DIR}/bitcode ${DOS_DIR}/asm)

# Freestanding code in which address 0 is valid (offset 0 of the program segment prefix).
set(_tovim_msp430_flags --target=msp430 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti
    -nostdlib -fno-threadsafe-statics -fno-delete-null-pointer-checks -Oz ${WARNINGS})
# Measured on the whole program (TOVINST.COM's bytes; each flag's figure is what the image
# grows by without it): size first (-Oz), inlining only of the smallest functions, whose
# bodies cost less than the calls' argument stores (the image is smallest for thresholds of
# 12 to 15 since structure results come back in registers: 50 adds 230 bytes, 0 adds 216);
# structures passed by value to internal functions
# promoted to scalars, since this target's convention passes and returns every structure
# through memory; dead arguments removed; the code simplified again after those. They run
# after the program is internalized and small structure results are turned into values
# (sret_to_value), so that every function is known to be internal from the first pass on.
set(TOVIM_OPT_FLAGS -Oz -inline-threshold=13 -argpromotion -deadargelim -instcombine -simplifycfg
    CACHE STRING "opt's flags for the whole DOS program")

# The bitcode of one C++ source (a path below the checkout), compiled once for every program
# that takes it; its path in `out`.
function(tovim_msp430_bitcode source out)
  string(REGEX REPLACE "\\.cpp$" "" stem ${source})
  string(REGEX REPLACE "^src/" "" stem ${stem})
  string(REPLACE "/" "_" stem ${stem})
  set(bitcode ${DOS_DIR}/bitcode/${stem}.bc)
  get_property(made GLOBAL PROPERTY TOVIM_BITCODE_${stem})
  if(NOT made)
    set_property(GLOBAL PROPERTY TOVIM_BITCODE_${stem} TRUE)
    add_custom_command(
      OUTPUT ${bitcode}
      COMMAND ${TOVIM_MSP430_CLANG} ${_tovim_msp430_flags} -I${CMAKE_SOURCE_DIR}/src
              -I${CMAKE_SOURCE_DIR} -emit-llvm -MD -MF ${bitcode}.d -c ${CMAKE_SOURCE_DIR}/${source}
              -o ${bitcode}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source}
      DEPFILE ${bitcode}.d
      COMMENT "Compiling ${source} for the DOS build"
      VERBATIM)
  endif()
  set(${out} ${bitcode} PARENT_SCOPE)
endfunction()

# Every assembly of a DOS program: the platform's run-time and handlers, the resident loader
# and the copy routine that puts it in place, assembled once.
set(_tovim_assembly
  src/platform/dos/crt0.S
  src/platform/dos/interrupt.S
  src/platform/dos/far_memory.S
  src/platform/dos/memory.S
  src/platform/dos/arithmetic.S
  src/platform/dos/handlers.S
  src/platform/dos/loader_entry.S
  src/startup/resident_loader.S
)
set(_tovim_runtime_objects)
foreach(source ${_tovim_assembly})
  get_filename_component(stem ${source} NAME_WE)
  set(preprocessed ${DOS_DIR}/asm/${stem}.s)
  set(object ${DOS_DIR}/asm/${stem}.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_C_COMPILER} -E -x assembler-with-cpp -I${CMAKE_SOURCE_DIR}/src
            -MD -MF ${object}.d -MT ${object} ${CMAKE_SOURCE_DIR}/${source} -o ${preprocessed}
    COMMAND ${CMAKE_COMMAND} -DAS=${TOVIM_DOS_AS} -DSOURCE=${preprocessed} -DOBJECT=${object}
            -P ${_tovim_assemble}
    DEPENDS ${source} ${_tovim_assemble}
    DEPFILE ${object}.d
    COMMENT "Assembling ${source} for the DOS build"
    VERBATIM)
  list(APPEND _tovim_runtime_objects ${object})
endforeach()

# ld 2.39 and later warn about the one writable and executable segment that a .COM is.
execute_process(COMMAND ${TOVIM_DOS_LD} --help OUTPUT_VARIABLE _tovim_ld_help ERROR_QUIET)
set(_tovim_ld_flags -m elf_i386 -nostdlib --build-id=none)
if(_tovim_ld_help MATCHES "--no-warn-rwx-segments")
  list(APPEND _tovim_ld_flags --no-warn-rwx-segments)
endif()

# tovim_dos_program(NAME COM SOURCES...): the .COM file COM, in DOS_DIR, from the C++ SOURCES
# (paths below the checkout, one of them defining StartUp, which the start-up code calls)
# and the run-time; its ELF file, map and intermediate files are DOS_DIR/NAME.*. Called from
# the top directory only, where the rules of the shared bitcode and run-time lie.
function(tovim_dos_program name com)
  set(bitcode)
  foreach(source ${ARGN})
    if(source MATCHES "\\.cpp$")
      tovim_msp430_bitcode(${source} one)
      list(APPEND bitcode ${one})
    endif()
  endforeach()
  set(base ${DOS_DIR}/${name})
  get_filename_component(com_name ${com} NAME)
  add_custom_command(
    OUTPUT ${base}_msp430.s
    COMMAND ${TOVIM_LLVM_LINK} ${bitcode} -o ${base}.bc
    COMMAND ${TOVIM_OPT} -internalize -internalize-public-api-list=StartUp -globaldce
            ${base}.bc -o ${base}_internal.bc
    COMMAND sret_to_value ${base}_internal.bc ${base}_values.bc
    COMMAND ${TOVIM_OPT} ${TOVIM_OPT_FLAGS} ${base}_values.bc -o ${base}_opt.bc
    COMMAND ${TOVIM_LLC} -mtriple=msp430 ${base}_opt.bc -o ${base}_msp430.s
    DEPENDS ${bitcode} sret_to_value
    COMMENT "Linking and optimising the program of ${com_name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${base}_8086.s
    COMMAND msp430_to_8086 ${base}_msp430.s ${base}_8086.s
    DEPENDS msp430_to_8086 ${base}_msp430.s
    COMMENT "Translating the program of ${com_name} to 8086 code"
    VERBATIM)
  add_custom_command(
    OUTPUT ${DOS_DIR}/asm/${name}_8086.o
    COMMAND ${CMAKE_COMMAND} -DAS=${TOVIM_DOS_AS} -DSOURCE=${base}_8086.s
            -DOBJECT=${DOS_DIR}/asm/${name}_8086.o -P ${_tovim_assemble}
    DEPENDS ${base}_8086.s ${_tovim_assemble}
    COMMENT "Assembling the translated program of ${com_name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${TOVIM_DOS_LD} ${_tovim_ld_flags} -T ${_tovim_linker_script} -Map=${base}.map
            -o ${base}.elf ${_tovim_runtime_objects} ${DOS_DIR}/asm/${name}_8086.o
    COMMAND ${TOVIM_DOS_OBJCOPY} -O binary -j .image ${base}.elf ${com}
    DEPENDS ${_tovim_runtime_objects} ${DOS_DIR}/asm/${name}_8086.o ${_tovim_linker_script}
    COMMENT "Linking ${com_name}"
    VERBATIM)
endfunction()

tovim_dos_program(tovinst ${TOVINST_COM} ${SYSTEM_SOURCES} src/platform/dos/machine.cpp)
add_custom_command(
  OUTPUT ${DOS_SYMBOLS_H}
  COMMAND ${CMAKE_COMMAND} -DNM=${TOVIM_DOS_NM} -DELF=${_tovim_elf} -DOUT=${DOS_SYMBOLS_H}
          -P ${CMAKE_SOURCE_DIR}/scripts/dos_symbols.cmake
  DEPENDS ${TOVINST_COM} ${CMAKE_SOURCE_DIR}/scripts/dos_symbols.cmake
  COMMENT "Reading TOVINST.COM's symbols"
  VERBATIM)
add_custom_target(tovinst_com ALL DEPENDS ${TOVINST_COM} ${DOS_SYMBOLS_H})

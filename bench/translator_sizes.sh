#!/usr/bin/env bash
# Prints what the MSP430-to-8086 translator makes of the whole program: the MSP430 code llc
# writes and the 8086 code of its translation (bytes of .text, instructions), for the options
# the DOS image is built with and for plain -Oz and -Os, each after the build's bitcode pass
# (small structure results in registers). Builds the translator and the pass in the folder
# given (build-bench by default) first; SRC names another copy of the sources (src by default).
# Figures are printed, never asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVIM_SANITIZE=OFF >/dev/null
cmake --build "$build" -j 6 --target msp430_to_8086 sret_to_value >/dev/null
src=${SRC:-src}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=(installer/console installer/drive_question installer/error_stop installer/line_editor
         installer/run_end installer/script installer/text config/configuration_edits
         config/line_table config/text_file fsprep/command_line fsprep/current_directory
         fsprep/directories fsprep/dos_path fsprep/extraction platform/services
         startup/replace_program startup/start_door)

# compile NAME "CLANG FLAGS" "OPT FLAGS": one program's MSP430 assembly in $work/NAME.s
compile() {
  local bitcode=()
  for s in "${sources[@]}"; do
    local b="$work/$1.$(basename "$s").bc"
    clang++ --target=msp430 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti -nostdlib \
      -fno-threadsafe-statics -fno-delete-null-pointer-checks $2 -I"$src" -emit-llvm -c "$src/$s.cpp" -o "$b"
    bitcode+=("$b")
  done
  llvm-link "${bitcode[@]}" -o "$work/$1.bc"
  opt -internalize -internalize-public-api-list=StartUp -globaldce "$work/$1.bc" -o "$work/$1.internal.bc"
  "$build/tools/sret_to_value/sret_to_value" "$work/$1.internal.bc" "$work/$1.values.bc"
  opt $3 "$work/$1.values.bc" -o "$work/$1.opt.bc"
  llc -mtriple=msp430 "$work/$1.opt.bc" -o "$work/$1.s"
  llc -mtriple=msp430 -filetype=obj "$work/$1.opt.bc" -o "$work/$1.o"
}

text_bytes() { size -A "$1" | awk '$1 == ".text" { print $2 }'; }
instructions() { grep -cP '^\t(?!\.)' "$1"; }

report() {
  compile "$1" "$2" "$3"
  "$build/tools/msp430_to_8086/msp430_to_8086" "$work/$1.s" "$work/$1.86.S"
  as --32 "$work/$1.86.S" -o "$work/$1.86.o"
  printf '%-10s MSP430 %6d bytes %5d instructions   8086 %6d bytes %5d instructions\n' "$1" \
    "$(text_bytes "$work/$1.o")" "$(instructions "$work/$1.s")" \
    "$(text_bytes "$work/$1.86.o")" "$(instructions "$work/$1.86.S")"
}

report image "-Oz" "-Oz -inline-threshold=13 -argpromotion -deadargelim -instcombine -simplifycfg"
report Oz "-Oz" "-Oz"
report Os "-Os" "-Os"

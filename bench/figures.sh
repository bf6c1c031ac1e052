#!/usr/bin/env bash
# Prints the figures of TOVINST.COM: its size and where its bytes go (the parts of the image
# and the largest functions), the memory it needs (the start-up check's threshold) broken down
# into image, zero-initialised data, stack and the text store above it, the installer's block
# while the interpreter runs, what it costs on the emulated CPU (instructions, and the 8088
# cycles of a whole run on it as an 8086), the DOS calls of the configuration edits against
# what they need, the largest settings file that the text store lets it rewrite, and for a
# whole run into the door the bytes left resident, the DOS calls of each process against what
# they need and the DOSBox time against an empty program. Figures are printed, never asserted.
# Builds an optimised, unsanitised tree of its own (build-bench, or the folder given) first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVIM_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tovinst_com emulated_figures dosbox_figures tovim_package \
  fault_sweep_test >/dev/null
symbol() { nm "$build/dos/tovinst.elf" | awk -v name="$1" '$3 == name { print $1 }' | { read -r hex; echo $((16#$hex)); }; }

com_bytes=$(stat -c %s "$build/dos/TOVINST.COM")
bss_start=$(symbol __bss_start)
bss_end=$(symbol __bss_end)
stack_bottom=$(symbol __stack_bottom)
stack_top=$(symbol __stack_top)
memory_end=$(symbol __memory_end)
store_start=$(symbol TextStore)
kib() { awk -v bytes="$1" 'BEGIN { printf "%.2f", bytes / 1024 }'; }

printf '%-44s %6d bytes (%s KiB; the link fails past 12,288)\n' "TOVINST.COM" "$com_bytes" "$(kib "$com_bytes")"
printf '%-44s %6d bytes\n' "  program segment prefix" 256
printf '%-44s %6d bytes\n' "  image (code, constants, data)" "$com_bytes"
printf '%-44s %6d bytes\n' "  zero-initialised data" $((bss_end - bss_start))
printf '%-44s %6d bytes\n' "  alignment" $((stack_bottom - bss_end))
printf '%-44s %6d bytes\n' "  stack" $((stack_top - stack_bottom))
printf '%-44s %6d bytes (from offset %d)\n' "  the text store, at the top" $((memory_end - store_start)) "$store_start"
printf '%-44s %6d bytes (%s KiB, %d paragraphs)\n' "memory threshold of the start-up check" \
  "$memory_end" "$(kib "$memory_end")" $(((memory_end + 15) / 16))

# Where the image's bytes go: its parts by the linker script's order, the assembly routines
# (start-up, handlers, interrupt routine, the loader's copy routine) apart from the compiled
# code, and the largest compiled functions.
elf="$build/dos/tovinst.elf"
map="$build/dos/tovinst.map"
image_start=256
constants_start=$(symbol __constants_start)
data_start=$(symbol __data_start)
loader_entry=$(symbol __loader_entry)
image_end=$(symbol __image_end)
loader_code=$(( $(symbol ResidentLoaderCodeEnd) - $(symbol ResidentLoaderCode) ))
hex_sum() { local sum=0 hex; while read -r hex; do sum=$((sum + hex)); done; echo "$sum"; }
startup_bytes=$(awk '$1 == ".startup" && $3 ~ /^0x/ { print $3 }' "$map" | hex_sum)
# The run-time's and the handlers' objects; the translated program is tovinst_8086.o.
assembly_code=$(awk '$1 == ".text" && $4 ~ /\/asm\/[a-z_0-9]+\.o$/ && $4 !~ /tovinst_8086\.o$/ { print $3 }' "$map" | hex_sum)
echo
echo "where the bytes of TOVINST.COM go"
printf '  %-42s %6d bytes\n' \
  "start-up code" "$startup_bytes" \
  "compiled code (translated to 8086 code)" $((constants_start - image_start - startup_bytes - assembly_code)) \
  "run-time and handlers (assembly)" "$assembly_code" \
  "constants (messages, tables, loader)" $((data_start - constants_start)) \
  "  of which the resident loader's code" "$loader_code" \
  "initialised data" $((loader_entry - data_start)) \
  "the loader's copy routine" $((image_end - loader_entry))
echo "largest compiled functions"
nm -S --size-sort -C "$elf" | awk '$3 ~ /^[tT]$/' | tail -n 12 | sort -k2,2r | while read -r _ size _ name; do
  printf '  %-60.60s %5d bytes\n' "$name" $((16#$size))
done
emulated=$("$build/emulated_figures" "$build/dos/TOVINST.COM" "$build/package/tovifilz.zip" package)
echo "$emulated"
dosbox=$("$build/tests/e2e/dosbox_figures")
echo "$dosbox"
sweep=$("$build/fault_sweep_test" 2>&1 | grep '^fault sweep' || true)
echo "$sweep"

# The figures that matter most, together.
line() { grep -m1 -F "$1" <<<"$2" | sed -E "s|^ *$1 *||"; }
echo
echo "In short:"
printf '  %-36s %s\n' "TOVINST.COM" "$com_bytes bytes" \
  "memory threshold" "$memory_end bytes" \
  "kept while the interpreter runs" "$(line "installer's block while the interpreter runs" "$emulated")" \
  "resident while the door runs" "$(line 'bytes resident while the door runs, simulated PC' "$emulated"); DOSBox $(line 'bytes resident while the door runs, DOSBox' "$dosbox")" \
  "DOS calls of a whole run" "$(grep -A6 '^DOS calls of a whole run into the door' <<<"$emulated" | grep -m1 ' all ' | awk '{ print $2, $3, $4 }') made / needed" \
  "instructions of a whole run" "$(line 'instructions, a whole run into the door' "$emulated")" \
  "8088 cycles of a whole run" "$(line '8088 cycles, a whole run into the door' "$emulated")" \
  "DOSBox whole run / empty program" "$(line 'DOSBox time, whole run / empty program' "$dosbox")"
while read -r sweep_line; do
  [ -n "$sweep_line" ] && printf '  %s\n' "$sweep_line"
done <<<"$sweep"

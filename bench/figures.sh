#!/usr/bin/env bash
# Prints the figures of TOVINST.COM: its size, the memory it needs (the start-up check's
# threshold) broken down into image, zero-initialised data (the text store among it) and stack,
# what it costs on the emulated CPU, the DOS calls of the configuration edits against what
# they need, the largest settings file that the text store lets it rewrite, and for a whole run
# into the door the bytes left resident, the DOS calls of each process against what they need
# and the DOSBox time against an empty program. Figures are printed, never asserted. Builds an
# optimised, unsanitised tree of its own (build-bench, or the folder given) first.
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
store_hex=$(nm -S -C "$build/dos/tovinst.elf" | awk '/::store$/ { print $2 }')
store_bytes=$((16#$store_hex))
kib() { awk -v bytes="$1" 'BEGIN { printf "%.2f", bytes / 1024 }'; }

printf '%-44s %6d bytes (%s KiB)\n' "TOVINST.COM" "$com_bytes" "$(kib "$com_bytes")"
printf '%-44s %6d bytes\n' "  program segment prefix" 256
printf '%-44s %6d bytes\n' "  image (code, constants, data)" "$com_bytes"
printf '%-44s %6d bytes\n' "  zero-initialised data" $((bss_end - bss_start))
printf '%-44s %6d bytes\n' "    of which the text store" "$store_bytes"
printf '%-44s %6d bytes\n' "  alignment" $((stack_bottom - bss_end))
printf '%-44s %6d bytes\n' "  stack" $((stack_top - stack_bottom))
printf '%-44s %6d bytes (%s KiB, %d paragraphs)\n' "memory threshold of the start-up check" \
  "$memory_end" "$(kib "$memory_end")" $(((memory_end + 15) / 16))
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
  "resident while the door runs" "$(line 'bytes resident while the door runs, simulated PC' "$emulated"); DOSBox $(line 'bytes resident while the door runs, DOSBox' "$dosbox")" \
  "DOS calls of a whole run" "$(grep -A6 '^DOS calls of a whole run into the door' <<<"$emulated" | grep -m1 ' all ' | awk '{ print $2, $3, $4 }') made / needed" \
  "instructions of a whole run" "$(line 'instructions, a whole run into the door' "$emulated")" \
  "DOSBox whole run / empty program" "$(line 'DOSBox time, whole run / empty program' "$dosbox")"
while read -r sweep_line; do
  [ -n "$sweep_line" ] && printf '  %s\n' "$sweep_line"
done <<<"$sweep"

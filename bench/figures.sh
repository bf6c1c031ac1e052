#!/usr/bin/env bash
# Measures the figures of TOVINST.COM, prints them and writes them to bench/FIGURES.md: its size
# and where its bytes go (the parts of the image and the largest functions), the memory it needs
# (the start-up check's threshold) broken down into image, zero-initialised data, stack and the
# text store above it, the installer's block while the interpreter runs, what it costs on the
# emulated CPU (instructions, and the 8088 cycles of a whole run on it as an 8086), the DOS
# calls of the configuration edits against what they need, the largest settings file that the
# text store lets it rewrite, and for a whole run into the door the bytes left resident, the DOS
# calls of each process against what they need, the DOSBox time against an empty program and
# the fault sweep. Figures are measured and written down, never asserted.
# Builds an optimised, unsanitised tree of its own (build-bench, or the folder given) first.
# The DOSBox times depend on the machine and its load: run it on cores of its own, e.g.
#   taskset -c 0-7 bench/figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
figures_file=bench/FIGURES.md
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOVIM_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tovinst_com emulated_figures dosbox_figures tovim_package \
  fault_sweep_test >/dev/null
symbol() { nm "$build/dos/tovinst.elf" | awk -v name="$1" '$3 == name { print $1 }' | { read -r hex; echo $((16#$hex)); }; }
kib() { awk -v bytes="$1" 'BEGIN { printf "%.2f", bytes / 1024 }'; }

# The image and the memory above it, from the linked program's symbols; the budget is the one
# the linker script enforces.
com_bytes=$(stat -c %s "$build/dos/TOVINST.COM")
budget=$(awk '$1 == "IMAGE_BUDGET_BYTES" { sub(";", "", $3); print $3 }' src/platform/dos/link.ld)
bss_start=$(symbol __bss_start)
bss_end=$(symbol __bss_end)
stack_bottom=$(symbol __stack_bottom)
stack_top=$(symbol __stack_top)
memory_end=$(symbol __memory_end)
store_start=$(symbol TextStore)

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

# The runs: on the emulated CPU, in DOSBox, and the whole fault sweep.
emulated=$("$build/emulated_figures" "$build/dos/TOVINST.COM" "$build/package/tovifilz.zip" package)
dosbox=$("$build/tests/e2e/dosbox_figures")
sweep=$("$build/fault_sweep_test" 2>&1 | grep '^fault sweep' || true)

all_figures() {
  printf '%-44s %6d bytes (%s KiB; the link fails past %d)\n' "TOVINST.COM" "$com_bytes" \
    "$(kib "$com_bytes")" "$budget"
  printf '%-44s %6d bytes\n' "  program segment prefix" 256
  printf '%-44s %6d bytes\n' "  image (code, constants, data)" "$com_bytes"
  printf '%-44s %6d bytes\n' "  zero-initialised data" $((bss_end - bss_start))
  printf '%-44s %6d bytes\n' "  alignment" $((stack_bottom - bss_end))
  printf '%-44s %6d bytes\n' "  stack" $((stack_top - stack_bottom))
  printf '%-44s %6d bytes (from offset %d)\n' "  the text store, at the top" \
    $((memory_end - store_start)) "$store_start"
  printf '%-44s %6d bytes (%s KiB, %d paragraphs)\n' "memory threshold of the start-up check" \
    "$memory_end" "$(kib "$memory_end")" $(((memory_end + 15) / 16))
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
  echo "$emulated"
  echo "$dosbox"
  echo "$sweep"
}

# The value printed after the label `$1` in the figures `$2`.
value() { grep -m1 -F "$1" <<<"$2" | sed -E "s|^ *$1 *||"; }

# The DOS calls of a whole run, all and by process: "248 / 248 (TOVINST.COM 195 / 195, ...)".
calls_by_process() {
  local block
  block=$(sed -n '/^DOS calls of a whole run into the door/,/^  all /p' <<<"$emulated" | tail -n +2)
  printf '%s (%s)' "$(value ' all ' "$block")" \
    "$(grep -v '^  all ' <<<"$block" |
      awk '{ printf "%s%s %s %s %s", (NR > 1 ? ", " : ""), $1, $2, $3, $4 }')"
}

# The fault sweep's runs and failures on each DOS: "DOS 2: 248 calls, 1637 runs, 0 failures; ...".
sweep_runs() {
  local runs='^fault sweep on (DOS [0-9]+): ([0-9]+ calls, [0-9]+ runs) \(.*\), ([0-9]+ failures).*'
  sed -E "s/$runs/\\1: \\2, \\3/" <<<"$sweep" | paste -sd ';' | sed 's/;/; /g'
}

# The figures that matter most, as a table.
row() { printf '| %s | %s |\n' "$1" "$2"; }
summary() {
  row figure value
  row --- ---
  row '`TOVINST.COM`' "$com_bytes bytes of 8086 code and data (the link fails past $budget)"
  row "memory the start-up check requires" \
    "$memory_end bytes ($(((memory_end + 15) / 16)) paragraphs)"
  row "kept by the installer while the interpreter runs" \
    "$(value "installer's block while the interpreter runs" "$emulated")"
  row "resident while the door runs, simulated PC" \
    "$(value 'bytes resident while the door runs, simulated PC' "$emulated")"
  row "resident while the door runs, DOSBox" \
    "$(value 'bytes resident while the door runs, DOSBox' "$dosbox")"
  row "DOS calls of a whole run into the door, made / needed" "$(calls_by_process)"
  row "instructions of a whole run (installer, loader, door)" \
    "$(value 'instructions, a whole run into the door' "$emulated")"
  row "8088 cycles of that run (\`tovsim --cpu 8086\`'s model)" \
    "$(value '8088 cycles, a whole run into the door' "$emulated")"
  row "fault sweep" "$(sweep_runs)"
  row "DOSBox, whole run / empty program" \
    "$(value 'DOSBox time, whole run / empty program' "$dosbox")"
}

# Which sources were measured: the commit, and whether the tree differed from it.
measured_sources() {
  local tree
  tree=$(git rev-parse --short HEAD)
  if [ -n "$(git status --porcelain -- . ":(exclude)$figures_file")" ]; then
    tree="$tree with uncommitted changes"
  fi
  echo "$tree"
}

details=$(all_figures)
table=$(summary)
{
  echo "# Figures"
  echo
  echo "Written by \`bench/figures.sh\` (do not edit by hand: run it again) on $(date -u +%Y-%m-%d),"
  echo "from the sources of commit $(measured_sources), in an optimised tree without the"
  echo "sanitizers. The DOSBox times are this machine's."
  echo
  echo "$table"
  echo
  echo "## Every figure"
  echo
  echo '```'
  echo "$details"
  echo '```'
} >"$figures_file"
echo "$details"
echo
echo "$table"
echo "written to $figures_file"

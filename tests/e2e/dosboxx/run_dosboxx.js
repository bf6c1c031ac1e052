// Runs one DOSBox-X session, headless, under node: the WebAssembly build of the npm package
// `emulators` (its build that needs no JavaScript promise integration).
//
// Usage: node run_dosboxx.js JOB.json
// The job (written by dosboxx_runner.cpp):
//   dist          the package's dist/ folder
//   conf          the whole dosbox.conf
//   drives        {"c": host folder, ...}: each folder's files go onto the emulator's disk under
//                 the letter, which the configuration mounts
//   started       disk path of the file that the batch file writes right before the program
//                 under test starts
//   end           disk path of the file that the batch file writes last
//   font          disk path of the 8x16 font STAGE.COM writes, for reading the frames
//   live          [{text, keys: [[code, pressed], ...]}]: each set of key events is sent once
//                 the text shows on the screen, in order
//   out           host folder that every drive is written to after the run, by its letter
//   status        host file for the outcome
//   time_limit_ms how long the run may take
// The outcome is one JSON object: state "ended" (the end file appeared), "timeout", or "lost"
// (the emulator trapped), with started (whether the started file was there when it was
// lost; null when that could not be told), error, trap_in (the emulator's function the trap
// was in, by the build's symbol file; "" when not known), typed (the texts whose keys were
// sent) and ms.
'use strict';

const fs = require('fs');
const path = require('path');

const job = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const startedAt = Date.now();
const COLUMNS = 80, ROWS = 25, CELL_WIDTH = 9, CELL_HEIGHT = 16;

let ci = null;
let finished = false;
let startedSeen = false;
const typed = [];

function writeStatus(state, extra) {
  fs.writeFileSync(job.status, JSON.stringify(Object.assign(
      {state, started: startedSeen, typed, ms: Date.now() - startedAt}, extra)));
}

// The files of a host folder as disk entries below `prefix`, each in a buffer of its own: the
// package hands a Buffer's whole underlying memory to the emulator, where small files that
// share a pool would run together.
function folderEntries(folder, prefix) {
  const entries = [];
  for (const name of fs.readdirSync(folder)) {
    const host = path.join(folder, name);
    if (fs.statSync(host).isDirectory()) {
      entries.push(...folderEntries(host, prefix + name + '/'));
    } else {
      entries.push({path: prefix + name, contents: new Uint8Array(fs.readFileSync(host))});
    }
  }
  return entries;
}

// Every file path and directory path of an fsTree node, below `prefix`.
function walkTree(node, prefix, files, directories) {
  for (const child of node.nodes || []) {
    const at = prefix + child.name;
    if (child.nodes) {
      directories.push(at);
      walkTree(child, at + '/', files, directories);
    } else {
      files.push(at);
    }
  }
}

async function listDisk() {
  const files = [], directories = [];
  walkTree(await ci.fsTree(), '', files, directories);
  return {files, directories};
}

// Copies each drive's directories and files out to job.out/<letter>. A file is read only
// once fsTree has named it: a read of a name that does not exist never returns.
async function copyDrivesOut(disk) {
  for (const letter of Object.keys(job.drives)) {
    const prefix = letter + '/';
    fs.mkdirSync(path.join(job.out, letter), {recursive: true});
    for (const dir of disk.directories)
      if (dir.startsWith(prefix)) fs.mkdirSync(path.join(job.out, dir), {recursive: true});
    for (const file of disk.files) {
      if (!file.startsWith(prefix)) continue;
      const bytes = await ci.fsReadFile(file);
      fs.writeFileSync(path.join(job.out, file), Buffer.from(bytes));
    }
  }
}

// ---- reading the screen off the frames ----------------------------------------------------

let glyphs = null;  // the dots of each cell (16 rows of 9 bits as a string) to its character

async function loadFont(disk) {
  if (glyphs || !disk.files.includes(job.font)) return;
  const font = await ci.fsReadFile(job.font);
  if (font.length !== 256 * CELL_HEIGHT) return;
  glyphs = new Map();
  // Characters C0h to DFh repeat their eighth dot in the ninth column, the others leave it
  // dark; a blank cell is read as a space, not as 00h or FFh.
  for (let code = 255; code >= 0; --code) {
    let key = '';
    for (let row = 0; row < CELL_HEIGHT; ++row) {
      const dots = font[code * CELL_HEIGHT + row];
      const ninth = code >= 0xC0 && code <= 0xDF ? dots & 1 : 0;
      key += ((dots << 1) | ninth).toString(16).padStart(3, '0');
    }
    if (!glyphs.has(key) || code === 0x20) glyphs.set(key, code);
  }
}

// The text of an 80x25 screen in a 720x400 RGB frame: in each cell a dot is lit when its
// colour differs from the cell's top left dot, which every character leaves dark.
function screenRows(rgb) {
  const width = COLUMNS * CELL_WIDTH;
  const rows = [];
  for (let row = 0; row < ROWS; ++row) {
    let text = '';
    for (let col = 0; col < COLUMNS; ++col) {
      const x0 = col * CELL_WIDTH, y0 = row * CELL_HEIGHT;
      const back = (y0 * width + x0) * 3;
      let key = '';
      for (let y = 0; y < CELL_HEIGHT; ++y) {
        let dots = 0;
        for (let x = 0; x < CELL_WIDTH; ++x) {
          const at = ((y0 + y) * width + x0 + x) * 3;
          const lit = rgb[at] !== rgb[back] || rgb[at + 1] !== rgb[back + 1] ||
                      rgb[at + 2] !== rgb[back + 2];
          dots = (dots << 1) | (lit ? 1 : 0);
        }
        key += dots.toString(16).padStart(3, '0');
      }
      const code = glyphs.get(key);
      text += code === undefined ? '\u0000' : String.fromCharCode(code);
    }
    rows.push(text);
  }
  return rows;
}

function typeWhenShown(rgb) {
  if (!glyphs || typed.length === job.live.length || !rgb) return;
  if (rgb.length !== COLUMNS * CELL_WIDTH * ROWS * CELL_HEIGHT * 3) return;
  const next = job.live[typed.length];
  if (!screenRows(rgb).some((row) => row.includes(next.text))) return;
  for (const [code, pressed] of next.keys) ci.sendKeyEvent(code, pressed);
  typed.push(next.text);
}

// ---- the run ------------------------------------------------------------------------------

// Whether the started file is on the disk once the emulator has trapped: null when the disk
// cannot be listed any more, so that the run is not taken as lost before the program started.
async function startedAtLoss() {
  if (startedSeen) return true;
  try {
    const disk = await Promise.race(
        [listDisk(), new Promise((resolve) => setTimeout(() => resolve(null), 500))]);
    return disk ? disk.files.includes(job.started) : null;
  } catch (e) {
    return null;
  }
}

// The name of the innermost of the build's functions in a trap's stack, from the symbol file
// beside the build ("N:name" lines), which the stack names only by number.
function trapFunction(text) {
  const innermost = /wasm-function\[(\d+)\]/.exec(text);
  if (!innermost) return '';
  try {
    const symbols = fs.readFileSync(path.join(job.dist, 'wdosbox-x.js.symbols'), 'utf8');
    const line = symbols.split('\n').find((entry) => entry.startsWith(innermost[1] + ':'));
    return line ? line.slice(innermost[1].length + 1) : '';
  } catch (e) {
    return '';
  }
}

async function lost(error) {
  if (finished) return;
  finished = true;
  const started = await startedAtLoss();
  const text = String(error && error.stack || error);
  writeStatus('lost', {started, error: text, trap_in: trapFunction(text)});
  process.exit(3);
}

async function watch() {
  while (!finished) {
    await new Promise((resolve) => setTimeout(resolve, 30));
    const disk = await listDisk();
    if (disk.files.includes(job.started)) startedSeen = true;
    await loadFont(disk);
    const ended = disk.files.includes(job.end);
    if (!ended && Date.now() - startedAt < job.time_limit_ms) continue;
    await copyDrivesOut(disk);
    finished = true;
    writeStatus(ended ? 'ended' : 'timeout', {});
    process.exit(0);
  }
}

async function main() {
  process.on('uncaughtException', lost);
  process.on('unhandledRejection', lost);
  require(path.join(job.dist, 'emulators.js'));
  const emulators = global.emulators;
  emulators.pathPrefix = job.dist.endsWith('/') ? job.dist : job.dist + '/';
  const init = [{dosboxConf: job.conf, jsdosConf: {version: '8'}}];
  for (const [letter, folder] of Object.entries(job.drives))
    init.push(...folderEntries(folder, letter + '/'));
  const log = fs.openSync(path.join(job.out, 'console.log'), 'w');
  ci = await emulators.dosboxXNode(init);
  ci.events().onStdout((text) => fs.writeSync(log, text));
  ci.events().onMessage((type, ...args) => {
    const text = args.join(' ');
    fs.writeSync(log, `[${type}] ${text}\n`);
    // The build reports a trap of its own code as an error message and runs no further.
    if (type === 'error' && /unreachable|RuntimeError|signature mismatch/.test(text)) lost(text);
  });
  if (job.live.length) ci.events().onFrame((rgb) => typeWhenShown(rgb));
  await watch();
}

main().catch(lost);

// The layout of the resident loader: 528 bytes at offset 100h of the installer's program
// segment prefix, which stay in memory while the door runs. Other installers that replace
// themselves the same way find it through INT 2Fh and write a new command into it, so the
// offsets of the fields they write, the probe's words and the block's size never change.
// Included by the loader's assembly and by the code that installs it or hands over to it.
#pragma once

// The loader's paragraphs follow the program segment prefix: loader segment = PSP + 10h.
#define LOADER_BYTES 0x210
#define LOADER_PSP_PARAGRAPHS 0x10
// The PSP and the loader: all of the installer's block that is kept.
#define LOADER_KEPT_PARAGRAPHS 0x31

// Offsets in the loader segment.
#define LOADER_EXEC_BLOCK 0x0002         // the exec parameter block, 14 bytes
#define LOADER_EXEC_TAIL_SEGMENT 0x0006  // its command tail's segment word, set at install
#define LOADER_HANDLER 0x0010            // the multiplex handler
#define LOADER_RUN_LOOP 0x003B           // where the loader is entered
#define LOADER_TERMINATE_GUARD 0x0087    // where DOS continues when the loader's process ends
#define LOADER_PROGRAM_PATH 0x00B0       // the program to run, zero-ended, 84 bytes
#define LOADER_PROGRAM_PATH_BYTES 84
#define LOADER_TAIL_BUFFER 0x0104  // its command tail: count, text, CR, zero
#define LOADER_TAIL_BUFFER_BYTES 130
#define LOADER_MESSAGE 0x0186  // "Cannot load COMSPEC", below the stack's room
#define LOADER_MESSAGE_BYTES 22
#define LOADER_KEEP_RESIDENT 0x019C  // the end of a loader that INT 2Fh no longer names
#define LOADER_INSTALL_ENTRY 0x01BA  // run once, at install, in what is then the stack's room
#define LOADER_STACK_TOP 0x0204
#define LOADER_PREVIOUS_VECTOR 0x0204  // the INT 2Fh vector found at install: offset, segment
#define LOADER_KEY 0x0208              // the probe key the handler answers to
#define LOADER_PENDING_RUNS 0x020A     // runs still to make, the one under way included
#define LOADER_PARENT_RETURN 0x020C    // the terminate address the installer's PSP held

// The probe: INT 2Fh with the key in AX and the signature in CX and DX; a loader answers
// with the answer word in CX and its segment in ES.
#define LOADER_PROBE_KEY 0xD954
#define LOADER_SIGNATURE_1 0x4F54
#define LOADER_SIGNATURE_2 0x4956
#define LOADER_ANSWER 0x4C52

// Entries of the vector table, at segment 0: INT 22h (where DOS continues when a process
// ends) and INT 2Fh.
#define TERMINATE_VECTOR_OFFSET 0x0088
#define MULTIPLEX_VECTOR_OFFSET 0x00BC

// Where a program segment prefix keeps the address at which DOS continues when the process
// ends: offset, then segment.
#define PSP_TERMINATE_ADDRESS 0x000A
// Where it keeps the segment of the process's environment block.
#define PSP_ENVIRONMENT 0x002C

/* The resident loader: what stays of the installer while the door runs. Its bytes go to
   offset 100h of the installer's program segment prefix, and it runs with CS, and its stack,
   in the loader segment (PSP + 10h), so every offset below counts from the start of the block.
   Only the code and the fixed part of the exec parameter block are here; the installer fills
   in the fields (loader_layout.h) and the rest of the 528 bytes, which it clears.

   The run loop gives back all of the installer's memory but these 31h paragraphs, runs the
   program in ProgramPath with the tail in TailBuffer, and repeats while a run handed over in
   the meantime is pending; then it puts the INT 2Fh vector back and ends with exit code 0.
   The multiplex handler answers the probe of a later installer and passes every other call on.
   While the loader runs, its own handlers answer a break and a critical error (INT 23h, 24h).

   The same bytes serve both builds: the native build's simulated PC runs them on its
   emulated CPU. */
#include "startup/loader_layout.h"

        .code16
        .section .rodata.resident_loader, "a"
        .globl  ResidentLoaderCode, ResidentLoaderCodeEnd
ResidentLoaderCode:
        jmp     multiplex_handler
        .word   0                               /* exec: a copy of the environment */
        .word   LOADER_TAIL_BUFFER, 0           /* exec: the command tail */
        .word   0xFFFF, 0xFFFF                  /* exec: no file control blocks */
        .word   0xFFFF, 0xFFFF

        .org    LOADER_HANDLER
/* Answers only its own key and signature, with CX and ES and nothing else changed (the
   caller's flags come back by the IRET). Any other call goes to the handler found at install;
   with none there, it returns at once. */
multiplex_handler:
        cmpw    %cs:LOADER_KEY, %ax
        jne     pass_on
        cmpw    $LOADER_SIGNATURE_1, %cx
        jne     pass_on
        cmpw    $LOADER_SIGNATURE_2, %dx
        jne     pass_on
        movw    $LOADER_ANSWER, %cx
        pushw   %cs
        popw    %es
        .org    LOADER_BREAK_HANDLER
return_now:
        iret
pass_on:
        pushw   %ax
        movw    %cs:LOADER_PREVIOUS_VECTOR, %ax
        orw     %cs:LOADER_PREVIOUS_VECTOR + 2, %ax
        popw    %ax
        jz      return_now
        ljmp    *%cs:LOADER_PREVIOUS_VECTOR

        .org    LOADER_RUN_LOOP
/* Entered with the stack at LOADER_STACK_TOP. Exec keeps no register on every DOS, so each
   pass sets DS and ES itself and the stack is set again after the call. */
run_loop:
        pushw   %cs
        popw    %ds
        movw    %cs, %ax
        subw    $LOADER_PSP_PARAGRAPHS, %ax
        movw    %ax, %es
        movw    $LOADER_KEPT_PARAGRAPHS, %bx
        movb    $0x4A, %ah
        int     $0x21                           /* its result does not matter */
        pushw   %ds
        popw    %es
        movw    $LOADER_EXEC_BLOCK, %bx
        movw    $LOADER_PROGRAM_PATH, %dx
        movw    $0x4B00, %ax
        int     $0x21
        movw    %cs, %ax
        movw    %ax, %ss                        /* no interrupt comes between these two */
        movw    $LOADER_STACK_TOP, %sp
        movw    %ax, %ds
        jnc     run_done
        /* DOS refused to load the program: say so on one line, or the operator sees the
           installation end with nothing started and no reason. */
        movw    $(not_loaded - ResidentLoaderCode), %dx
        movb    $0x09, %ah
        int     $0x21
run_done:
        decw    LOADER_PENDING_RUNS
        jnz     run_loop
        xorw    %ax, %ax
        movw    %ax, %es
        cli
        movw    LOADER_PREVIOUS_VECTOR, %ax
        movw    %ax, %es:MULTIPLEX_VECTOR_OFFSET
        movw    LOADER_PREVIOUS_VECTOR + 2, %ax
        movw    %ax, %es:MULTIPLEX_VECTOR_OFFSET + 2
        sti
        movw    $0x4C00, %ax
        int     $0x21

        .org    LOADER_CRITICAL_HANDLER
/* The loader's process answers a critical error with "fail" where DOS allows it (AH bit 3,
   DOS 3 and later) and with "ignore" where it does not, and ignores a break (the IRET above):
   an abort during one of its calls would end it with INT 2Fh still pointing here, into memory
   that DOS has taken back. The programs it runs find these handlers until they set their own,
   as command interpreters do; DOS puts back the vectors that the installer found when the
   loader ends. */
critical_error_handler:
        movb    $3, %al
        testb   $0x08, %ah
        jnz     1f
        movb    $0, %al
1:      iret
not_loaded:
        .ascii  "Cannot load COMSPEC\r\n$"
/* The code must end before ProgramPath: the DOS link checks it. */
ResidentLoaderCodeEnd:

        .section .note.GNU-stack, "", @progbits

/* The resident loader: what stays of the installer while the door runs. Its bytes go to
   offset 100h of the installer's program segment prefix, and it runs with CS, and its stack,
   in the loader segment (PSP + 10h), so every offset below counts from the start of the block.
   Only the code and the fixed part of the exec parameter block are here; the installer fills
   in the fields (loader_layout.h) and the rest of the 528 bytes, which it clears.

   The run loop gives back all of the installer's memory but these 31h paragraphs, runs the
   program in ProgramPath with the tail in TailBuffer, and repeats while a run handed over in
   the meantime is pending; then it ends with exit code 0. The multiplex handler answers the
   probe of a later installer and passes every other call on. The break and critical-error
   vectors stay as the installer found them, so the door and the interpreter meet the handlers
   they would meet without the installer. However the loader's process ends, by its own 4Ch or
   by DOS (an abort of a critical error, a break at one of its calls), DOS continues at the
   terminate guard, which puts INT 2Fh back before going on where the installer's caller
   expects: no vector is left pointing into memory that DOS took back. Only when a program
   that a run started has hooked INT 2Fh after the loader, and so chains to it, does the loader
   end otherwise: it stays resident, passes every call on and leaves the vector alone.

   The same bytes serve both builds: the native build's simulated PC runs them on its
   emulated CPU. */
#include "startup/loader_layout.h"

        .code16
        .arch   i8086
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
   with none there, it returns at once. A loader that stayed resident after its last run
   enters at pass_on, so it answers nothing. */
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
/* Entered with the stack at LOADER_STACK_TOP, DS the loader segment and ES the program
   segment prefix. Exec keeps no register on every DOS, so after the call the stack and both
   segment registers are set again. */
run_loop:
        movw    $LOADER_KEPT_PARAGRAPHS, %bx
        movb    $0x4A, %ah
        int     $0x21                           /* its result does not matter */
        movw    $LOADER_PSP_PARAGRAPHS * 16 + LOADER_EXEC_BLOCK, %bx  /* ES:BX, the block */
        movw    $LOADER_PROGRAM_PATH, %dx
        movw    $0x4B00, %ax
        int     $0x21
        movw    %cs, %ax
        movw    %ax, %ss                        /* no interrupt comes between these two */
        movw    $LOADER_STACK_TOP, %sp
        movw    %ax, %ds
        movw    %ax, %bx
        leaw    -LOADER_PSP_PARAGRAPHS(%bx), %bx  /* keeps exec's carry */
        movw    %bx, %es
        jnc     run_done
        /* DOS refused to load the program: say so on one line, or the operator sees the
           installation end with nothing started and no reason. */
        movw    $LOADER_MESSAGE, %dx
        movb    $0x09, %ah
        int     $0x21
run_done:
        decw    LOADER_PENDING_RUNS
        jnz     run_loop
        /* The last run is over. While INT 2Fh still names the loader, the loader ends and
           its terminate guard gives the vector back. Otherwise a program started meanwhile
           hooked it after the loader and chains to it: then the loader stays, or that
           program would chain into memory DOS took back. */
        movw    %cs, %dx
        xorw    %ax, %ax
        movw    %ax, %ds
        cmpw    %dx, MULTIPLEX_VECTOR_OFFSET + 2
        jne     1f
        cmpw    %ax, MULTIPLEX_VECTOR_OFFSET
        je      end_loader
1:      .byte   0xE9                            /* a near jump into the tail, counted */
        .word   LOADER_KEEP_RESIDENT - (. + 2 - ResidentLoaderCode)  /* from the layout */
end_loader:
        movw    $0x4C00, %ax
        int     $0x21

        .org    LOADER_TERMINATE_GUARD
/* DOS comes here when the loader's process has ended, whichever way, with its memory just
   given back and not yet used again (or kept, when the loader stays resident), and with the
   INT 22h vector taken from the terminate address that points here. Both vectors get back what
   they held before the loader, INT 2Fh unless the loader stays; the caller's exec returns with
   only BX changed and carry clear. */
terminate_guard:
        pushw   %ds
        pushw   %es
        xorw    %bx, %bx
        movw    %bx, %ds
        cli
guard_multiplex:                                /* a loader that stays jumps over this */
        lesw    %cs:LOADER_PREVIOUS_VECTOR, %bx
        movw    %bx, MULTIPLEX_VECTOR_OFFSET
        movw    %es, MULTIPLEX_VECTOR_OFFSET + 2
guard_terminate:
        lesw    %cs:LOADER_PARENT_RETURN, %bx
        movw    %bx, TERMINATE_VECTOR_OFFSET
        movw    %es, TERMINATE_VECTOR_OFFSET + 2
        sti
        popw    %es
        popw    %ds
        ljmp    *%cs:LOADER_PARENT_RETURN
/* The code must end before ProgramPath: the DOS link checks it. */
ResidentLoaderCodeEnd:

/* The loader's tail, below its stack: the message; where the loader goes when it stays
   resident; then the install entry, where the installer continues once the loader's 528 bytes
   are in place, with the stack at LOADER_STACK_TOP and interrupts off. The install entry
   points INT 2Fh and the process's terminate address at the loader and goes into the run
   loop; the stack then grows over it, never over what lies before it. */
        .globl  ResidentLoaderTail, ResidentLoaderTailEnd
ResidentLoaderTail:
        .ascii  "Cannot load COMSPEC\r\n$"

/* INT 2Fh no longer names the loader (ES is the program segment prefix): from now on the
   handler's entry passes every call on, the probe's included, so no later installer hands a
   command to a loop that has ended; the terminate guard leaves INT 2Fh alone; the environment
   goes back to DOS, and the 31h paragraphs stay, as while the door ran. */
keep_resident:
        pushw   %cs
        popw    %ds
        movb    $pass_on - ResidentLoaderCode - 2, 1
        movw    $0xEB | (guard_terminate - guard_multiplex - 2) << 8, guard_multiplex - ResidentLoaderCode
        movw    %es:PSP_ENVIRONMENT, %es
        movb    $0x49, %ah
        int     $0x21
        movw    $LOADER_KEPT_PARAGRAPHS, %dx
        movw    $0x3100, %ax
        int     $0x21

install_entry:
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %ax, MULTIPLEX_VECTOR_OFFSET
        movw    %cs, MULTIPLEX_VECTOR_OFFSET + 2
        movw    %cs, %ax
        subw    $LOADER_PSP_PARAGRAPHS, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    $LOADER_TERMINATE_GUARD, PSP_TERMINATE_ADDRESS
        movw    %cs, PSP_TERMINATE_ADDRESS + 2
        pushw   %cs
        popw    %ds
        sti
        movw    $LOADER_RUN_LOOP, %ax
        pushw   %ax
        ret
ResidentLoaderTailEnd:
        .if     keep_resident - ResidentLoaderTail - (LOADER_KEEP_RESIDENT - LOADER_MESSAGE)
        .error  "the resident end is not where the layout puts it"
        .endif
        .if     install_entry - ResidentLoaderTail - (LOADER_INSTALL_ENTRY - LOADER_MESSAGE)
        .error  "the install entry is not where the layout puts it"
        .endif
        .if     ResidentLoaderTailEnd - ResidentLoaderTail > LOADER_STACK_TOP - 2 - LOADER_MESSAGE
        .error  "the install entry runs into the word it pushes"
        .endif

        .section .note.GNU-stack, "", @progbits

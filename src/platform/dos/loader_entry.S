// CopyInLoaderAndEnter(image), the image's near address in EAX as the register calling
// convention passes it: copies the loader's 528 bytes over offset 100h of the program
// segment prefix, which is where this program's own code starts, points INT 2Fh and the
// process's terminate address at it, moves to the loader's stack and jumps into its run
// loop. The link places this
// routine behind the bytes it overwrites, and the image it copies lies in the zero-initialised
// data, further up still; nothing of the program is used after the copy.
#include "startup/loader_layout.h"

        .code16
        .section .loader_entry, "ax"
        .globl  CopyInLoaderAndEnter
CopyInLoaderAndEnter:
        cli                             // no interrupt sees half a loader or half a vector
        cld
        mov     %ax, %si
        mov     %cs, %ax
        mov     %ax, %es
        mov     $0x100, %di
        mov     $LOADER_BYTES / 2, %cx
        rep     movsw
        add     $LOADER_PSP_PARAGRAPHS, %ax
        movw    $LOADER_TERMINATE_GUARD, %es:PSP_TERMINATE_ADDRESS
        mov     %ax, %es:PSP_TERMINATE_ADDRESS + 2
        xor     %cx, %cx
        mov     %cx, %ds
        mov     %cx, MULTIPLEX_VECTOR_OFFSET
        mov     %ax, MULTIPLEX_VECTOR_OFFSET + 2
        mov     %ax, %ss
        mov     $LOADER_STACK_TOP, %sp
        sti
        push    %ax
        push    $LOADER_RUN_LOOP
        lret

        .section .note.GNU-stack, "", @progbits

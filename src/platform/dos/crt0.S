// Start-up code of TOVINST.COM. DOS enters at 100h with CS = DS = ES = SS = the program
// segment prefix and SP near the top of the segment. Everything here is 8086 code; the
// program runs on any PC from the 8088 on, so there is nothing to check about the processor.
//
// The compiled code's convention, which every assembly routine of the image follows: the
// arguments in AX, DX, CX and the word __r15, in that order; a result in AX (DX:AX for 32
// bits); a structure result through the address passed first. SI, DI, BP, DS and ES are kept
// by every routine; AX, BX, CX, DX, the words __r11 and __r15 and the flags may change. The
// direction flag stays clear. DS = ES = SS = CS throughout.
        .code16
        .arch   i8086

        .section .startup, "ax"
        .globl  _start
_start:
        cld
        call    StartUp                 // never returns

        .text

// EnterRunOnOwnStack(run), run in AX: clears the zero-initialised data and moves to the program's own
// stack, then calls run, which never returns. Only called once the memory check has found
// that the block holds the image, the data and the stack, so nothing here writes outside it.
        .globl  EnterRunOnOwnStack
EnterRunOnOwnStack:
        mov     %ax, %bx
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep     stosb
        mov     $__stack_top, %sp
        call    *%bx
        jmp     Halt

// ProgramSegmentOfCode(): the segment of the program segment prefix, which is CS in a .COM program.
        .globl  ProgramSegmentOfCode
ProgramSegmentOfCode:
        mov     %cs, %ax
        ret

// The two registers of the compiled code's target that the 8086 lacks, kept in memory. They
// may change at every call, so clearing them with the zero-initialised data loses nothing.
        .bss
        .balign 2
        .globl  __r11, __r15
__r11:  .zero   2
__r15:  .zero   2

        .text
// Where control must never come: the processor stops and stays stopped.
        .globl  Halt
Halt:
        hlt
        jmp     Halt

        .section .note.GNU-stack, "", @progbits

// The interrupt handlers of TOVINST.COM. They run on whatever stack and data segment the
// interrupted code had, so every piece of data they touch is addressed through CS.
        .code16
        .arch   i8086

        .data
        .globl  BreakRequest, CriticalErrorRecord
        .globl  SavedKeyboardVector, SavedCriticalVector, SavedTerminateAddress
        .globl  SavedBreakVector
// The flags and the saved vectors are initialised data, not cleared data: they are set before
// the start-up code clears the zero-initialised area.
BreakRequest:           .byte   0
CriticalErrorRecord:    .byte   0xFF
        .balign 2
SavedKeyboardVector:    .long   0       // offset, then segment
SavedCriticalVector:    .long   0
SavedTerminateAddress:  .long   0
SavedBreakVector:       .long   0

        .text
// INT 09h. Ctrl+Break (scan code 46h with Ctrl, neither Shift nor Alt) is noted and swallowed:
// neither the BIOS nor DOS sees it. Every other key goes on to the previous handler unchanged.
        .globl  KeyboardHandler
KeyboardHandler:
        push    %ax
        in      $0x60, %al
        cmp     $0x46, %al
        jne     .Lpass
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        mov     0x417, %al              // BIOS shift flags: 01 02 shift, 04 ctrl, 08 alt
        pop     %ds
        and     $0x0F, %al
        cmp     $0x04, %al
        jne     .Lpass
        movb    $1, %cs:BreakRequest
        mov     $0x20, %al              // end of interrupt to the interrupt controller
        out     %al, $0x20
        pop     %ax
        iret
.Lpass:
        pop     %ax
        ljmp    *%cs:SavedKeyboardVector

// INT 1Bh while a child runs, which the BIOS calls for every Ctrl+Break it sees: a break
// request for the installer, and the break passed on to the handler that was there.
        .globl  BreakNoticeHandler
BreakNoticeHandler:
        movb    $1, %cs:BreakRequest
        ljmp    *%cs:SavedBreakVector

// INT 24h. Notes the low four bits of the error code and tells DOS to ignore the error, so
// DOS never puts its own question to the operator.
        .globl  CriticalErrorHandler
CriticalErrorHandler:
        push    %ax
        mov     %di, %ax
        and     $0x0F, %al
        mov     %al, %cs:CriticalErrorRecord
        pop     %ax
        mov     $0, %al
        iret

// The process's terminate address while the installer runs. DOS comes here only when it ends
// the process itself (a Ctrl+C or Ctrl+Break that it detects), since the installer's own ends
// put the original address back first. By then DOS has restored the critical-error vector
// from the program segment prefix, but not the keyboard vector, nor INT 1Bh when the break
// notice holds it, which would point into freed memory: put them back (outside a child's run
// the saved INT 1Bh vector is the one in place), and the terminate vector with them, then go
// where DOS meant to go. This code still lies intact in the freed block, since nothing has run
// that could reuse it.
        .globl  TerminateGuard
TerminateGuard:
        pushf
        cli
        push    %ax
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        mov     %cs:SavedKeyboardVector, %ax
        mov     %ax, 0x24
        mov     %cs:SavedKeyboardVector+2, %ax
        mov     %ax, 0x26
        mov     %cs:SavedTerminateAddress, %ax
        mov     %ax, 0x88
        mov     %cs:SavedTerminateAddress+2, %ax
        mov     %ax, 0x8A
        mov     %cs:SavedBreakVector, %ax
        mov     %ax, 0x6C
        mov     %cs:SavedBreakVector+2, %ax
        mov     %ax, 0x6E
        pop     %ds
        pop     %ax
        popf
        ljmp    *%cs:SavedTerminateAddress

        .section .note.GNU-stack, "", @progbits

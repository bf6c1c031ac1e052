// Start-up code of TOVINST.COM. DOS enters at 100h with CS = DS = ES = SS = the program
// segment prefix. The first instructions run on any x86, so that an 8086 or a 286 gets a
// refusal instead of a crash on the 32-bit operand prefixes of the compiled code.
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        pushf
        pop     %dx                     // the flags DOS gave us, put back after the test
        mov     %dx, %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax            // an 8086 keeps flag bits 12 to 15 set
        je      .Lrefuse
        mov     %dx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax            // a 286 in real mode keeps bits 12 to 14 clear
        jz      .Lrefuse
        push    %dx
        popf
        cld
        movzwl  %sp, %esp               // compiled code addresses the stack through ESP
        calll   StartUp                 // never returns

.Lrefuse:
        push    %dx
        popf
        mov     $.Lno386, %dx
        mov     $0x09, %ah
        int     $0x21
        int     $0x20                   // ends with exit code 0 on every DOS version; CS is the PSP

.Lno386:
        .ascii  "No 386+$"

// RunOnOwnStack(run), run in EAX as the register calling convention passes it: clears the zero-initialised data and moves to the program's own stack,
// then calls run, which never returns. Only called once the memory check has found that the
// block holds the image, the data and the stack, so nothing here writes outside it.
        .text
        .globl  RunOnOwnStack
RunOnOwnStack:
        mov     %eax, %ebx
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep     stosb
        mov     $__stack_top, %esp
        calll   *%ebx
.Lhalt:
        jmp     .Lhalt

        .section .note.GNU-stack, "", @progbits

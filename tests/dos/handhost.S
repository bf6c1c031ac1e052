/* HANDHOST.COM: stands for a program whose resident loader is in memory, so that a test can
   start the installer under it and see the installer hand its command over instead of
   installing a loader of its own.

   Usage: HANDHOST PROGRAM
   PROGRAM is the path of a .COM or .EXE file as DOS's exec call takes it, with its extension
   (there is no search of PATH), of up to 83 characters; the blanks before it are skipped and
   nothing may follow it. HANDHOST puts a resident loader into its own program segment prefix
   exactly as the installer puts its own there: the installer's very loader code
   (src/startup/resident_loader.S, linked in), the fields filled in as the installer fills them,
   with PROGRAM and an empty command tail as the command to run. Then it enters the loader's
   run loop, which keeps 31h paragraphs of HANDHOST's block, runs PROGRAM, runs whatever was
   handed over to it meanwhile, puts the INT 2Fh vector back and ends with exit code 0.

   Exit code 1, with a usage line on standard error and nothing installed, when the command
   tail names no program, a longer one, or more than one word. */
#include "startup/loader_layout.h"

        .code16
        .equ    STACK_SIZE, 256
        .equ    TOKEN_MAX, LOADER_PROGRAM_PATH_BYTES - 1

/* The loader's bytes go over offset 100h to 30Fh, where this program's own code starts. What
   runs once the copy starts, and the image it copies, must lie beyond: the start of the image
   is padded to the loader's size, and the link checks the result (tests/e2e/dos_com.ld). */
        .globl  __overwritten_end
        .set    __overwritten_end, 0x100 + LOADER_BYTES

        .section .text.start, "ax"
        .globl _start
_start:
        cld
        movw    $stack_top, %sp
        call    copy_loader_code
        call    take_program_path
        jc      usage
        call    fill_loader_fields
        jmp     copy_in_loader_and_enter

usage:
        movw    $msg_usage, %dx
        movw    $msg_usage_len, %cx
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

/* The image starts as the loader's code with every byte after it clear, but for the loader's
   tail (its message and install entry) below its stack. */
copy_loader_code:
        movw    $ResidentLoaderCode, %si
        movw    $loader_image, %di
        movw    $ResidentLoaderCodeEnd, %cx
        subw    %si, %cx
        rep movsb
        movw    $loader_image + LOADER_BYTES, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    $ResidentLoaderTail, %si
        movw    $loader_image + LOADER_MESSAGE, %di
        movw    $ResidentLoaderTailEnd, %cx
        subw    %si, %cx
        rep movsb
        ret

/* Copies the command tail's one word into ProgramPath, zero-ended; carry set when the tail
   holds no word, a longer one than the field takes, or a second word. */
take_program_path:
        movb    0x80, %cl
        xorb    %ch, %ch
        movw    $0x81, %si
        movw    %si, %bp
        addw    %cx, %bp                /* BP: one past the last byte of the tail */
        movw    $loader_image + LOADER_PROGRAM_PATH, %di
        call    copy_token
        jc      2f
1:      cmpw    %bp, %si
        jae     2f                      /* carry clear: only blanks followed the word */
        lodsb
        call    is_blank
        je      1b
        stc
2:      ret

#include "tail_words.inc"

/* The fields the installer fills in when it installs its loader: the segment of the exec
   block's command tail, the INT 2Fh vector to pass other calls on to, the probe key, one run
   pending, the terminate address of the process, and the tail itself, empty. */
fill_loader_fields:
        movw    %cs, %ax
        addw    $LOADER_PSP_PARAGRAPHS, %ax
        movw    %ax, loader_image + LOADER_EXEC_TAIL_SEGMENT
        movw    $0x352F, %ax
        int     $0x21
        movw    %bx, loader_image + LOADER_PREVIOUS_VECTOR
        movw    %es, loader_image + LOADER_PREVIOUS_VECTOR + 2
        pushw   %cs
        popw    %es
        movw    $LOADER_PROBE_KEY, loader_image + LOADER_KEY
        movw    $1, loader_image + LOADER_PENDING_RUNS
        movw    PSP_TERMINATE_ADDRESS, %ax
        movw    %ax, loader_image + LOADER_PARENT_RETURN
        movw    PSP_TERMINATE_ADDRESS + 2, %ax
        movw    %ax, loader_image + LOADER_PARENT_RETURN + 2
        movb    $0x0D, loader_image + LOADER_TAIL_BUFFER + 1
        ret

/* The code above is what the copy overwrites; the padding puts all that follows it, the
   loader's code that the image starts from included, beyond the copy's reach. */
        .org    LOADER_BYTES

/* Beyond the bytes the copy overwrites: puts the image over offset 100h and continues at the
   loader's install entry on its own stack, with interrupts off, as the installer's routine does
   (src/platform/dos/loader_entry.S); nothing of HANDHOST runs after the jump. */
        .section .survivor, "ax"
copy_in_loader_and_enter:
        cli
        cld
        movw    $loader_image, %si
        movw    $0x100, %di
        movw    $LOADER_BYTES / 2, %cx
        rep movsw
        movw    %cs, %ax
        addw    $LOADER_PSP_PARAGRAPHS, %ax
        movw    %ax, %ss
        movw    $LOADER_STACK_TOP, %sp
        pushw   %ax
        movw    $LOADER_INSTALL_ENTRY, %ax
        pushw   %ax
        lret

        .section .data
msg_usage:
        .ascii  "HANDHOST: usage: HANDHOST PROGRAM (a path of up to 83 characters)\r\n"
        .equ    msg_usage_len, . - msg_usage

        .section .bss
loader_image:   .skip LOADER_BYTES
        .balign 2
stack:          .skip STACK_SIZE
stack_top:

        .section .note.GNU-stack, "", @progbits

/* The lazily bound functions of lazy_functions.inc, x86-64 System V. Each function is a stub that
 * jumps through its slot. A slot first leads to a few instructions that hand the slot to the common
 * entry, which keeps every register a call may pass arguments in (rdi, rsi, rdx, rcx, r8, r9, r10,
 * rax with the vector count of a variadic call, xmm0 to xmm7), has ts_lazy_bind() load the
 * function's library and fill its slots, then jumps on to the function with the caller's registers
 * and stack as they came. The stubs are hidden: they stand in for the libraries inside the plug-in
 * binary only. */

        .macro TS_LAZY_STUB name
        .text
        .globl \name
        .hidden \name
        .type \name, @function
        .balign 16
\name:
        jmp *.L\name\()_slot(%rip)
.L\name\()_bind:
        lea .L\name\()_slot(%rip), %r11
        jmp .Lbind_entry
        .size \name, . - \name
        .data
.L\name\()_slot:
        .quad .L\name\()_bind
        .endm

        .data
        .balign 8
        .globl ts_lazy_slots
        .hidden ts_lazy_slots
ts_lazy_slots:

#define TS_LAZY_LIBRARY(id, soname)
#define TS_LAZY_FUNCTION(id, name) TS_LAZY_STUB name
#ifndef TS_LAZY_FUNCTIONS
#define TS_LAZY_FUNCTIONS "platform/lazy_binding/lazy_functions.inc"
#endif
#include TS_LAZY_FUNCTIONS

        .text
        .balign 16
        .type .Lbind_entry, @function
.Lbind_entry:
        .cfi_startproc
        /* Entered by a jump from a stub called by the caller: the return address is on the stack,
         * so after this push the stack is aligned to 16 bytes for the saves and the call. */
        push %rbp
        .cfi_def_cfa_offset 16
        .cfi_offset %rbp, -16
        mov %rsp, %rbp
        .cfi_def_cfa_register %rbp
        sub $192, %rsp
        mov %rdi, 0(%rsp)
        mov %rsi, 8(%rsp)
        mov %rdx, 16(%rsp)
        mov %rcx, 24(%rsp)
        mov %r8, 32(%rsp)
        mov %r9, 40(%rsp)
        mov %r10, 48(%rsp)
        mov %rax, 56(%rsp)
        movaps %xmm0, 64(%rsp)
        movaps %xmm1, 80(%rsp)
        movaps %xmm2, 96(%rsp)
        movaps %xmm3, 112(%rsp)
        movaps %xmm4, 128(%rsp)
        movaps %xmm5, 144(%rsp)
        movaps %xmm6, 160(%rsp)
        movaps %xmm7, 176(%rsp)
        mov %r11, %rdi
        call ts_lazy_bind@PLT
        mov %rax, %r11
        mov 0(%rsp), %rdi
        mov 8(%rsp), %rsi
        mov 16(%rsp), %rdx
        mov 24(%rsp), %rcx
        mov 32(%rsp), %r8
        mov 40(%rsp), %r9
        mov 48(%rsp), %r10
        mov 56(%rsp), %rax
        movaps 64(%rsp), %xmm0
        movaps 80(%rsp), %xmm1
        movaps 96(%rsp), %xmm2
        movaps 112(%rsp), %xmm3
        movaps 128(%rsp), %xmm4
        movaps 144(%rsp), %xmm5
        movaps 160(%rsp), %xmm6
        movaps 176(%rsp), %xmm7
        leave
        .cfi_def_cfa %rsp, 8
        jmp *%r11
        .cfi_endproc
        .size .Lbind_entry, . - .Lbind_entry

        .section .note.GNU-stack, "", @progbits

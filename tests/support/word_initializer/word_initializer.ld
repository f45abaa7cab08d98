/* Places the synthetic word initializer at its console address; the unlock routine it calls lies at 0x178C70. */
ENTRY(word_initializer)
word_unlock = 0x00178c70;
SECTIONS {
    . = 0x0018aaf0;
    .word_initializer : { *(.word_initializer) }
    /DISCARD/ : { *(.text) *(.reginfo) *(.MIPS.abiflags) *(.gnu.attributes) *(.pdr) *(.data) *(.bss) *(.comment) }
}

/* Places the stub code, the selector's font tables and the controller reader's two tables at the addresses the
   client reads them from. */
ENTRY(_start)
PHDRS {
    text PT_LOAD;
    fonts PT_LOAD;
    angles PT_LOAD;
    constants PT_LOAD;
}
SECTIONS {
    . = 0x00100000;
    .text : { *(.text) } :text
    . = 0x00264520;
    .font_tables : { *(.font_tables) } :fonts
    . = 0x00456340;
    .pad_angles : { *(.pad_angles) } :angles
    . = 0x0049c20c;
    .stick_constants : { *(.stick_constants) } :constants
    /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.gnu.attributes) *(.pdr) *(.data) *(.bss) *(.comment) }
}

/* Places each instruction the UI checks read at its address; the code image starts after the overlay header. */
drawmap_town_map = 0x0055d07c;  /* the town-map branch of DrawMap */
SECTIONS {
    . = 0x00537640;
    .text : { *(.text) }
    .w0055c580 0x0055c580 : { *(.w0055c580) }
    .w0055c5dc 0x0055c5dc : { *(.w0055c5dc) }
    .w0055c724 0x0055c724 : { *(.w0055c724) }
    .w0055c72c 0x0055c72c : { *(.w0055c72c) }
    .w0055c7ac 0x0055c7ac : { *(.w0055c7ac) }
    .w0055c7c0 0x0055c7c0 : { *(.w0055c7c0) }
    .w0055c854 0x0055c854 : { *(.w0055c854) }
    .w0055c85c 0x0055c85c : { *(.w0055c85c) }
    .w0055cf08 0x0055cf08 : { *(.w0055cf08) }
    .w00587c78 0x00587c78 : { *(.w00587c78) }
    .w005a2864 0x005a2864 : { *(.w005a2864) }
    .w005a2870 0x005a2870 : { *(.w005a2870) }
    .w005a7100 0x005a7100 : { *(.w005a7100) }
    .w005a74dc 0x005a74dc : { *(.w005a74dc) }
    .w005a74e4 0x005a74e4 : { *(.w005a74e4) }
    .w005a74ec 0x005a74ec : { *(.w005a74ec) }
    .w005a7730 0x005a7730 : { *(.w005a7730) }
    .w005a7734 0x005a7734 : { *(.w005a7734) }
    .w005a77e8 0x005a77e8 : { *(.w005a77e8) }
    .w005a7814 0x005a7814 : { *(.w005a7814) }
    .w005d6a10 0x005d6a10 : { *(.w005d6a10) }
    .w005d7980 0x005d7980 : { *(.w005d7980) }
    .w005d88a0 0x005d88a0 : { *(.w005d88a0) }
    .w005d8c80 0x005d8c80 : { *(.w005d8c80) }
    .w005d8ce0 0x005d8ce0 : { *(.w005d8ce0) }
    .w005d8ce8 0x005d8ce8 : { *(.w005d8ce8) }
    .w005d8cf0 0x005d8cf0 : { *(.w005d8cf0) }
    .w005d8cf4 0x005d8cf4 : { *(.w005d8cf4) }
    .w005d8d20 0x005d8d20 : { *(.w005d8d20) }
    .w005d8d28 0x005d8d28 : { *(.w005d8d28) }
    .w005d8ee8 0x005d8ee8 : { *(.w005d8ee8) }
    .w005d8eec 0x005d8eec : { *(.w005d8eec) }
    .w005d9010 0x005d9010 : { *(.w005d9010) }
    .w005d9018 0x005d9018 : { *(.w005d9018) }
    .w005d9020 0x005d9020 : { *(.w005d9020) }
    .w005d9024 0x005d9024 : { *(.w005d9024) }
    .w005d90dc 0x005d90dc : { *(.w005d90dc) }
    .w005d90e4 0x005d90e4 : { *(.w005d90e4) }
    .w005d91ec 0x005d91ec : { *(.w005d91ec) }
    .w005d9208 0x005d9208 : { *(.w005d9208) }
    .w005d9210 0x005d9210 : { *(.w005d9210) }
    .w005d9248 0x005d9248 : { *(.w005d9248) }
    .w005d9250 0x005d9250 : { *(.w005d9250) }
    .w005d9270 0x005d9270 : { *(.w005d9270) }
    .w005d9278 0x005d9278 : { *(.w005d9278) }
    .w005d9284 0x005d9284 : { *(.w005d9284) }
    .w005d9288 0x005d9288 : { *(.w005d9288) }
    /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.gnu.attributes) *(.pdr) *(.data) *(.bss) *(.comment) }
}

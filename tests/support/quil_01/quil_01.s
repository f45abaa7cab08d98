# The synthetic second executable: a stub entry and the two tables the controller reader copies.
        .set    noreorder
        .section .text
        .globl  _start
_start:
        jr      $ra
        nop

# The character selector's font: the two-byte sheets, the extra sheet and, after a gap, the small font. Every
# pixel pair is one lit and one dark pixel, so that any glyph shows.
        .section .font_tables, "a"
        .fill   799232, 1, 0x0b     # sheets at 0x264520
        .fill   5376, 1, 0x0b       # extra sheet at 0x327720
        .fill   14336, 1, 0x00
        .fill   8960, 1, 0x0b       # small font at 0x32c420

# Sixteen angles indexed by the D-pad bits (Up 1, Right 2, Down 4, Left 8); 4.0 is no direction.
        .section .pad_angles, "a"
        .word   0x40800000      # none
        .word   0x40490fdb      # Up: pi
        .word   0x3fc90fdb      # Right: pi/2
        .word   0x4016cbe4      # Up Right: 3pi/4
        .word   0x00000000      # Down: 0
        .word   0x40800000      # Up Down
        .word   0x3f490fdb      # Down Right: pi/4
        .word   0x40800000      # Up Right Down
        .word   0xbfc90fdb      # Left: -pi/2
        .word   0xc016cbe4      # Up Left: -3pi/4
        .word   0x40800000      # Right Left
        .word   0x40800000      # Up Right Left
        .word   0xbf490fdb      # Down Left: -pi/4
        .word   0x40800000      # Up Down Left
        .word   0x40800000      # Right Down Left
        .word   0x40800000      # all four

# The stick's angle floor and turn, then eight sector bounds in descending order.
        .section .stick_constants, "a"
        .word   0xc02feddf      # floor: -7pi/8
        .word   0x40c90fdb      # turn: 2pi
        .word   0x402feddf      # 7pi/8
        .word   0x3ffb53d1      # 5pi/8
        .word   0x3f96cbe4      # 3pi/8
        .word   0x3ec90fdb      # pi/8
        .word   0xbec90fdb      # -pi/8
        .word   0xbf96cbe4      # -3pi/8
        .word   0xbffb53d1      # -5pi/8
        .word   0xc02feddf      # -7pi/8

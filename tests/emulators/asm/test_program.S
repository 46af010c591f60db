# The program the emulator tests run: a PS-EXE (0x800-byte header, then the code) loaded at
# 0x80010000. It writes a marker text, then loops for ever: it counts iterations, lets "hit
# points" fall, and answers a word a tool writes with that word + 1. The offsets are those of
# tests/emulators/test_program_layout.h.
#
# Built with: mipsel-linux-gnu-as -march=r3000 (the assembler fills load and branch delay slots)
# and ld -Ttext=0x8000F800, then objcopy -O binary -j .text.

        .set    noat
        .text

        .equ    LOAD_ADDRESS, 0x80010000
        .equ    DATA, 0x800F0000            # console address of RAM offset 0x0F0000
        .equ    COUNTER, 0x20
        .equ    HIT_POINTS, 0x30
        .equ    HIT_POINTS_START, 1000
        .equ    HIT_POINTS_PERIOD_MASK, 0xFFFF  # falls once every 0x10000 iterations
        .equ    INPUT, 0x40
        .equ    REACTION, 0x44

# The PS-EXE header, 0x800 bytes before the code.
header:
        .ascii  "PS-X EXE"
        .word   0, 0
        .word   start                       # 0x10 initial pc
        .word   0                           # 0x14 initial gp
        .word   LOAD_ADDRESS                # 0x18 text address
        .word   code_end - start            # 0x1C text size (a multiple of 0x800)
        .word   0, 0                        # 0x20 data address and size
        .word   0, 0                        # 0x28 bss address and size
        .word   0x801FFF00                  # 0x30 initial stack
        .word   0                           # 0x34 stack size
        .org    0x4C
        # The region text emulators read to pick the console region.
        .ascii  "Tobimaru emulator test program for North America area\0"

        .org    0x800
start:
        li      $sp, 0x801FFF00
        li      $s0, DATA

        # The marker, stored word by word from immediates so that the text appears in RAM only
        # once this code has run: "TOBIMARU EMULATOR TEST\0" (23 bytes in 6 words).
        li      $t0, 0x49424F54             # "TOBI"
        sw      $t0, 0($s0)
        li      $t0, 0x5552414D             # "MARU"
        sw      $t0, 4($s0)
        li      $t0, 0x554D4520             # " EMU"
        sw      $t0, 8($s0)
        li      $t0, 0x4F54414C             # "LATO"
        sw      $t0, 12($s0)
        li      $t0, 0x45542052             # "R TE"
        sw      $t0, 16($s0)
        li      $t0, 0x00005453             # "ST\0"
        sw      $t0, 20($s0)

        sw      $zero, COUNTER($s0)
        li      $s1, HIT_POINTS_START
        sh      $s1, HIT_POINTS($s0)
        sw      $zero, INPUT($s0)
        sw      $zero, REACTION($s0)
        move    $s2, $zero                  # the counter, kept in a register too

loop:
        addiu   $s2, $s2, 1
        sw      $s2, COUNTER($s0)

        andi    $t0, $s2, HIT_POINTS_PERIOD_MASK
        bnez    $t0, react
        lhu     $s1, HIT_POINTS($s0)        # a tool may have written them: read them back
        bnez    $s1, fall
        li      $s1, HIT_POINTS_START
        b       store_hit_points
fall:
        addiu   $s1, $s1, -1
store_hit_points:
        sh      $s1, HIT_POINTS($s0)

react:
        lw      $t1, INPUT($s0)
        addiu   $t1, $t1, 1
        sw      $t1, REACTION($s0)
        b       loop

        .balign 0x800
code_end:

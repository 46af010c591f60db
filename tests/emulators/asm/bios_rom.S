# A stand-in BIOS ROM for the emulator tests: 512 KiB, mapped at 0xBFC00000. At reset it sets the
# stack, writes the start of the kernel's table of tables at RAM offset 0x100 as the console's
# own BIOS lays it out, and jumps to ROM offset 0x6990. That is where Mednafen and the Beetle PSX
# core patch the ROM to start the PS-EXE they were given; unpatched, the code there waits for
# ever. No code of any console BIOS is in here.
#
# Built with: mipsel-linux-gnu-as -march=r3000, ld -Ttext=0xBFC00000, objcopy -O binary -j .text.

        .set    noat
        .text

        .equ    PROGRAM_ENTRY, 0xBFC06990
        .equ    TABLE, 0xA0000100           # uncached console address of RAM offset 0x100

reset:
        li      $sp, 0x801FFF00
        li      $t0, TABLE
        li      $t1, 0xA000E004             # first table and its size
        sw      $t1, 0($t0)
        li      $t1, 0x20
        sw      $t1, 4($t0)
        li      $t1, 0xA000E1EC             # second table and its size
        sw      $t1, 8($t0)
        li      $t1, 4
        sw      $t1, 12($t0)
        li      $t1, 0xA000E1F4             # third table and its size
        sw      $t1, 16($t0)
        li      $t1, 0x300
        sw      $t1, 20($t0)
        li      $t0, PROGRAM_ENTRY
        jr      $t0

        .org    0x6990
idle:
        b       idle

        .org    0x80000 - 4
        .word   0

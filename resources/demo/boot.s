; Start-up of the cartridge: the header and vectors, the console's own reset road, and the
; routines the runtime runs in order when it boots the game: the RAM routine copy, the game
; variables, the sprites, the clip window, the 3D set-up, the memory layout and the palette.
.include "zorvane.inc"

.importzp zp_ptr, zp_ptr2
.import INIT_STRATS_RAM_L, RAND, LIVES, PLAYERSCORE, SPECPTR, CREDITS, STAGE, WHICHROUTE
.import DORVO, RILLAN, TUBBET, M_PARTICLESON, OBJSEL, SPRITEBLK, PAL0PALETTE, GAMEPALBUFF
.import STAYBLACK, M_VANISHX, M_VANISHY, OUTDIST, VIEWPT, VIEWBLK, M_DEPTHTABLE
.import DEPTHTABLES, FIRSTDNLD, C_TYPE, SHIELDUP, SPECWEPCNT, PSHIPFLAGS, PSHIPFLAGS2
.import CURRENTLEVEL, ROUTES, DEFAULTTRAIN, CURRENTPLANET, XINIDISP1, FADE, M_CLRBITMAPS
.import M_METERS, FLASHBG, FLASHTUNNELON, ALLST, ALFREELST
.import DO_BGM_INIT, hide_sprites, game_palette, set_palette

.export COPY_TO_0101_L, INITIALISE_L, INIT_SPRITES_L, GAMECLIPWINDOW_L, INITPELLIO3D_L
.export INITMEM_L, SETGAMEPAL_L, SETPAL_L, SPRITEPAL

; ---------------------------------------------------------------------------------------------
.segment "HEADER"
  .byte "ZORVANE DEMO         "   ; title, 21 characters
  .byte $20                       ; LoROM
  .byte $15                       ; ROM, RAM, battery and the graphics coprocessor
  .byte $0B                       ; 2 MiB (the canonical cartridge says 1 MiB)
  .byte $05                       ; 32 KiB of cartridge RAM
  .byte $01                       ; country
  .byte $33                       ; maker code follows elsewhere
  .byte $00                       ; version
  .word $FFFF, $0000              ; checksum complement and checksum, sealed after linking
  ; native vectors: -, -, COP, BRK, ABORT, NMI, -, IRQ
  .word 0, 0, .loword(idle_vector), .loword(idle_vector), .loword(idle_vector)
  .word .loword(idle_vector), 0, .loword(idle_vector)
  ; emulation vectors: -, -, COP, -, ABORT, NMI, RESET, IRQ/BRK
  .word 0, 0, .loword(idle_vector), 0, .loword(idle_vector), .loword(idle_vector)
  .word .loword(reset), .loword(idle_vector)

.segment "CODE00"
; The console's own power-on road: the same start-up the runtime performs, then the game
; waits for frames that only the runtime drives.
reset:
  sei
  clc
  xce
  ai16
  ldx #$01FF
  txs
  lda #0
  tcd
  a8
  jml boot_on_console
idle_vector:
  rti

.segment "CODE01"
boot_on_console:
  .a8
  .i16
  jsl COPY_TO_0101_L
  jsl INITIALISE_L
  lda #1
  sta FIRSTDNLD
  jsl DO_BGM_INIT
  jsl INIT_SPRITES_L
  jsl GAMECLIPWINDOW_L
  jsl INITPELLIO3D_L
  jsl INITMEM_L
  jsl SETGAMEPAL_L
@wait:
  wai
  bra @wait

; ---------------------------------------------------------------------------------------------
; Copies the routine that runs from RAM into place (the runtime calls it once per frame).
COPY_TO_0101_L:
  .a8
  .i16
  php
  ai16
  ldx #0
: lda f:ram_routine,x
  sta f:INIT_STRATS_RAM_L,x
  inx
  inx
  cpx #ram_routine_end - ram_routine + 1
  bcc :-
  plp
  rtl

; The RAM routine: counts the frames on the front-end screens. It runs from bank $00's RAM
; mirror, so it reaches the low RAM with absolute addresses whatever the data bank.
.import SCREENTIMER
ram_routine:
  .a8
  .i16
  php
  rep #$20
  .a16
  inc SCREENTIMER
  plp
  rtl
ram_routine_end:

; Game variables to their start values: a new game.
INITIALISE_L:
  .a8
  .i16
  php
  a8
  lda #3
  sta LIVES
  lda #1
  sta DORVO
  sta RILLAN
  sta TUBBET
  stz CURRENTLEVEL
  stz WHICHROUTE
  stz DEFAULTTRAIN
  stz C_TYPE
  stz SHIELDUP
  stz PSHIPFLAGS
  stz PSHIPFLAGS2
  lda #$FF
  sta STAYBLACK
  ai16
  stz PLAYERSCORE
  stz SPECPTR
  stz STAGE
  stz CURRENTPLANET
  lda #3
  sta SPECWEPCNT            ; three bombs
  lda #3
  sta CREDITS
  lda #1
  sta M_PARTICLESON
  lda RAND
  bne :+
  lda #$5EED
  sta RAND
  ; the route choices: the offsets of the branches of the route table
: stz ROUTES
  stz ROUTES+2
  stz ROUTES+4
  stz ROUTES+6
  plp
  rtl

; The sprite table: every sprite off screen. The runtime uploads the sprite palette from
; SPRITEPAL itself.
INIT_SPRITES_L:
  .a8
  .i16
  jsr hide_sprites
  lda OBJSEL
  sta f:OBSEL
  rtl

; The clip window of the 3D view: the vanishing point in the middle of the game picture.
GAMECLIPWINDOW_L:
  .a8
  .i16
  php
  ai16
  lda #112
  sta f:M_VANISHX
  lda #96
  sta f:M_VANISHY
  plp
  rtl

; The 3D set-up: the camera's distance behind the ship and its object record.
INITPELLIO3D_L:
  .a8
  .i16
  php
  ai16
  lda #320
  sta OUTDIST
  lda #.loword(VIEWBLK)
  sta VIEWPT
  plp
  rtl

; The memory layout: empty object lists are built by the runtime; here the coprocessor
; bitmap is marked for clearing every frame and the meters are hidden.
INITMEM_L:
  .a8
  .i16
  php
  a8
  lda #1
  sta f:M_CLRBITMAPS
  ai16
  stz M_METERS
  plp
  rtl

; The game palette: the model colours and the space backdrop.
SETGAMEPAL_L:
  .a8
  .i16
  php
  ai16
  lda #.loword(game_palette)
  ldx #^game_palette
  jsr set_palette
  plp
  rtl

; The continue screen asks for its palette by number (A = 1): it is the game palette.
SETPAL_L = SETGAMEPAL_L

; ---------------------------------------------------------------------------------------------
.segment "CODE00"
; The sprite palette (colours 128-255): greys, then the ship and marker colours.
SPRITEPAL:
  .repeat 8, group
    .word $0000, $7FFF, $6318, $4210, $2108, $001F, $03E0, $7C00
    .word $03FF, $7C1F, $7FE0, $5294, $14A5, $3DEF, $0C63, $7FFF
  .endrepeat

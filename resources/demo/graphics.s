; Graphics: the palettes, the picture-unit set-up of the screens, the star field, the text
; layer and its printing, the sprite tiles, and the crunched screen art.
;
; Video memory (word addresses): layer 1 characters $0000 and map $1000, layer 3 map $1400
; and characters $2000 (the font from tile 4), layer 2 characters $4000 and map $3000 (the
; continue screen), sprites from $6000.
.include "zorvane.inc"

.importzp zp_ptr, zp_tmp
.import MAPKIND, PAL0PALETTE, GAMEPALBUFF, FONT0TRN
.importzp MODE_FRONT, MODE_LEVEL, MODE_TRAINING, MODE_RESULTS

.export game_palette, set_palette, setup_screen, print_text, clear_text, vram_copy
.export upload_sprite_tiles, MYCRAPCHARS, OBJ2PAC, BGKIROPAC, OBJ2CCR, BGKIROCCR, BGKIROPCR
.export KOBJCCR, DOGCCR, DOGPCR, VCHR_LOGBACK, VCHR_PHYSBACK, VSC_BASE2, VOBJ_BASE

VRAM_BG1_CHARS = $0000
VRAM_BG1_MAP   = $1000
VRAM_BG3_MAP   = $1400
VRAM_BG3_CHARS = $2000
VRAM_SPRITES   = $6000
TEXT_TILE_BASE = 4          ; glyph n is tile 4 + n of layer 3
TEXT_ATTRIBUTES = $2000     ; palette 0, in front

; The continue screen's layout (the runtime loads its art there).
.export VCHR_LOGBACK := $4000
.export VCHR_PHYSBACK := $4000
.export VSC_BASE2 := $3000
.export VOBJ_BASE := $6800

.segment "CODE01"

; ---------------------------------------------------------------------------------------------
; Copies Y bytes from the 24-bit address in zp_ptr to video memory at word address X, by DMA.
; Keeps A8 I16.
vram_copy:
  .a8
  .i16
  php
  a8
  lda #$80
  sta f:VMAIN
  lda #$01                  ; two registers, $2118 then $2119
  sta f:DMAP0
  lda #$18
  sta f:BBAD0
  lda zp_ptr+2
  sta f:A1B0
  ai16
  txa
  sta f:VMADDL
  lda zp_ptr
  sta f:A1T0L
  tya
  sta f:DAS0L
  a8
  lda #1
  sta f:MDMAEN
  plp
  rts

; Clears the text layer's map.
clear_text:
  .a8
  .i16
  php
  a8
  lda #$80
  sta f:VMAIN
  lda #$09                  ; a fixed source: the zero byte below
  sta f:DMAP0
  lda #$18
  sta f:BBAD0
  lda #^zero_byte
  sta f:A1B0
  ai16
  lda #VRAM_BG3_MAP
  sta f:VMADDL
  lda #.loword(zero_byte)
  sta f:A1T0L
  lda #2048
  sta f:DAS0L
  a8
  lda #1
  sta f:MDMAEN
  plp
  rts
zero_byte:
  .byte 0

; Prints the zero-ended text at the 24-bit address zp_ptr on the text layer at map position X
; (row * 32 + column). Keeps A8 I16.
print_text:
  .a8
  .i16
  php
  a8
  lda #$80
  sta f:VMAIN
  ai16
  txa
  clc
  adc #VRAM_BG3_MAP
  sta f:VMADDL
  ldy #0
@next:
  a8
  lda [zp_ptr],y
  beq @done
  ai16
  and #$00FF
  tax
  lda f:FONT0TRN - 32,x
  and #$00FF
  cpx #32
  bne :+
  lda #.loword(-TEXT_TILE_BASE)   ; a space is the blank tile 0
: clc
  adc #TEXT_TILE_BASE + TEXT_ATTRIBUTES
  sta f:VMDATAL
  iny
  bra @next
@done:
  plp
  rts

; The sprite tiles of the planet map and the screens.
upload_sprite_tiles:
  .a8
  .i16
  php
  ai16
  lda #.loword(sprite_tiles)
  sta zp_ptr
  a8
  lda #^sprite_tiles
  sta zp_ptr+2
  ai16
  ldx #VRAM_SPRITES
  ldy #sprite_tiles_end - sprite_tiles
  jsr vram_copy
  plp
  rts

; ---------------------------------------------------------------------------------------------
; Copies the 128-colour palette at A (low 16 bits) in bank X into PAL0PALETTE, which the
; runtime puts on screen every frame, and its model colours (112-127) into GAMEPALBUFF.
; A16 I16 on entry; keeps the width.
set_palette:
  .a16
  .i16
  php
  ai16
  sta zp_ptr
  txa
  a8
  sta zp_ptr+2
  ai16
  ldy #0
: lda [zp_ptr],y
  tyx
  sta f:PAL0PALETTE,x
  iny
  iny
  cpy #256
  bcc :-
  ldx #0
: lda f:PAL0PALETTE + $E0,x
  sta f:GAMEPALBUFF,x
  inx
  inx
  cpx #32
  bcc :-
  plp
  rts

; ---------------------------------------------------------------------------------------------
; The picture unit for the map that starts: layer 1 the star field, layer 3 the text (empty),
; mode 1; the game palette. Levels show the stars and the sprites, the other screens their
; text as well. Keeps A8 I16.
setup_screen:
  .a8
  .i16
  php
  a8
  lda #$01
  sta f:BGMODE
  lda #>VRAM_BG1_MAP
  sta f:BG1SC
  lda #$30
  sta f:BG2SC
  lda #>VRAM_BG3_MAP
  sta f:BG3SC
  lda #$40                  ; layer 1 characters at $0000, layer 2 at $4000
  sta f:BG12NBA
  lda #>VRAM_BG3_CHARS >> 4
  sta f:BG34NBA
  lda #0
  sta f:BG3HOFS
  sta f:BG3HOFS
  sta f:BG3VOFS
  sta f:BG3VOFS
  ai16
  lda #.loword(star_tiles)
  sta zp_ptr
  a8
  lda #^star_tiles
  sta zp_ptr+2
  ai16
  ldx #VRAM_BG1_CHARS
  ldy #star_tiles_end - star_tiles
  jsr vram_copy
  lda #.loword(star_map)
  sta zp_ptr
  ldx #VRAM_BG1_MAP
  ldy #star_map_end - star_map
  jsr vram_copy
  lda #.loword(MYCRAPCHARS)
  sta zp_ptr
  a8
  lda #^MYCRAPCHARS
  sta zp_ptr+2
  ai16
  ldx #VRAM_BG3_CHARS + TEXT_TILE_BASE * 8
  ldy #MYCRAPCHARS_END - MYCRAPCHARS
  jsr vram_copy
  jsr clear_text
  jsr upload_sprite_tiles
  lda #.loword(game_palette)
  ldx #^game_palette
  jsr set_palette
  a8
  lda MAPKIND
  cmp #MODE_FRONT
  bne @flight
  lda #$15                  ; layers 1 and 3 and the sprites
  bra @layers
@flight:
  lda #$11                  ; layer 1 and the sprites
@layers:
  sta f:TM
  plp
  rts

; ---------------------------------------------------------------------------------------------
.segment "DATA05"
; The game palette: the backdrop and the text colours, the stars (palette 1) and the model
; colours 112-127 (black, greys, white, blues, reds, orange, yellow, greens, purple, cyan).
game_palette:
  .word $2400, $7FFF, $5294, $03FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .word 0, $2108, $6318, $7FFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .res 80 * 2, 0
  .word $0000, $1084, $2529, $4A52, $7FFF, $4800, $7C63, $7EB5
  .word $0010, $001F, $021F, $03FF, $0200, $03E0, $5C0F, $7FE0

.include "stars.inc"
.include "sprites.inc"

; The text layer's characters: the font glyphs as two-plane tiles (loaded at tile 4 of the
; text layer; the runtime loads them itself on the planet map).
.macro glyph code, r0, r1, r2, r3, r4, r5, r6
  .byte r0 << 2, 0, r1 << 2, 0, r2 << 2, 0, r3 << 2, 0, r4 << 2, 0, r5 << 2, 0, r6 << 2, 0, 0, 0
.endmacro
MYCRAPCHARS:
.include "glyphs.inc"
.delmacro glyph
  .res 960 - (* - MYCRAPCHARS), 0
MYCRAPCHARS_END:

; Crunched screen art: each name marks the end of its stream.
  .incbin "obj2.crn"
OBJ2CCR:
  .incbin "kirochr.crn"
BGKIROCCR:
  .incbin "kiromap.crn"
BGKIROPCR:
  .incbin "kobj.crn"
KOBJCCR:
  .incbin "dogchr.crn"
DOGCCR:
  .incbin "dogmap.crn"
DOGPCR:

.segment "CODE00"
; Colours read through bank $00: the controls screen's sprites (128 colours) and the whole
; palette of the continue screen (256 colours).
OBJ2PAC:
  .repeat 8
    .word $0000, $7FFF, $5294, $03FF, $7C00, $001F, $03E0, $7FE0
    .word $4210, $2108, $6318, $0000, $0000, $0000, $0000, $0000
  .endrepeat
BGKIROPAC:
  .word $1800, $7FFF, $4A52, $03FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .repeat 15
    .word $1800, $7FFF, $5294, $03FF, $7C00, $001F, $03E0, $7FE0
    .word $4210, $2108, $6318, $0000, $0000, $0000, $0000, $0000
  .endrepeat

; Fixed tables of the demo cartridge: sines, depth shading, particle colours and the particle
; burst circle. The sine tables hold round(127 sin(2 pi i / 256)) as signed bytes and
; round(32767 sin(2 pi i / 256)) as signed words; the cosine table is the sine a quarter turn on.
.include "zorvane.inc"

.segment "DATA03"

.export SINTAB, COSTAB, SINTAB16, PARTFADETAB, PARTICLE_CIRCLE, DEPTHTABLES

SINTAB:
  .byte $00, $03, $06, $09, $0C, $10, $13, $16, $19, $1C, $1F, $22, $25, $28, $2B, $2E
  .byte $31, $33, $36, $39, $3C, $3F, $41, $44, $47, $49, $4C, $4E, $51, $53, $55, $58
  .byte $5A, $5C, $5E, $60, $62, $64, $66, $68, $6A, $6B, $6D, $6F, $70, $71, $73, $74
  .byte $75, $76, $78, $79, $7A, $7A, $7B, $7C, $7D, $7D, $7E, $7E, $7E, $7F, $7F, $7F
  .byte $7F, $7F, $7F, $7F, $7E, $7E, $7E, $7D, $7D, $7C, $7B, $7A, $7A, $79, $78, $76
  .byte $75, $74, $73, $71, $70, $6F, $6D, $6B, $6A, $68, $66, $64, $62, $60, $5E, $5C
  .byte $5A, $58, $55, $53, $51, $4E, $4C, $49, $47, $44, $41, $3F, $3C, $39, $36, $33
  .byte $31, $2E, $2B, $28, $25, $22, $1F, $1C, $19, $16, $13, $10, $0C, $09, $06, $03
  .byte $00, $FD, $FA, $F7, $F4, $F0, $ED, $EA, $E7, $E4, $E1, $DE, $DB, $D8, $D5, $D2
  .byte $CF, $CD, $CA, $C7, $C4, $C1, $BF, $BC, $B9, $B7, $B4, $B2, $AF, $AD, $AB, $A8
  .byte $A6, $A4, $A2, $A0, $9E, $9C, $9A, $98, $96, $95, $93, $91, $90, $8F, $8D, $8C
  .byte $8B, $8A, $88, $87, $86, $86, $85, $84, $83, $83, $82, $82, $82, $81, $81, $81
  .byte $81, $81, $81, $81, $82, $82, $82, $83, $83, $84, $85, $86, $86, $87, $88, $8A
  .byte $8B, $8C, $8D, $8F, $90, $91, $93, $95, $96, $98, $9A, $9C, $9E, $A0, $A2, $A4
  .byte $A6, $A8, $AB, $AD, $AF, $B2, $B4, $B7, $B9, $BC, $BF, $C1, $C4, $C7, $CA, $CD
  .byte $CF, $D2, $D5, $D8, $DB, $DE, $E1, $E4, $E7, $EA, $ED, $F0, $F4, $F7, $FA, $FD
COSTAB:
  .byte $7F, $7F, $7F, $7F, $7E, $7E, $7E, $7D, $7D, $7C, $7B, $7A, $7A, $79, $78, $76
  .byte $75, $74, $73, $71, $70, $6F, $6D, $6B, $6A, $68, $66, $64, $62, $60, $5E, $5C
  .byte $5A, $58, $55, $53, $51, $4E, $4C, $49, $47, $44, $41, $3F, $3C, $39, $36, $33
  .byte $31, $2E, $2B, $28, $25, $22, $1F, $1C, $19, $16, $13, $10, $0C, $09, $06, $03
  .byte $00, $FD, $FA, $F7, $F4, $F0, $ED, $EA, $E7, $E4, $E1, $DE, $DB, $D8, $D5, $D2
  .byte $CF, $CD, $CA, $C7, $C4, $C1, $BF, $BC, $B9, $B7, $B4, $B2, $AF, $AD, $AB, $A8
  .byte $A6, $A4, $A2, $A0, $9E, $9C, $9A, $98, $96, $95, $93, $91, $90, $8F, $8D, $8C
  .byte $8B, $8A, $88, $87, $86, $86, $85, $84, $83, $83, $82, $82, $82, $81, $81, $81
  .byte $81, $81, $81, $81, $82, $82, $82, $83, $83, $84, $85, $86, $86, $87, $88, $8A
  .byte $8B, $8C, $8D, $8F, $90, $91, $93, $95, $96, $98, $9A, $9C, $9E, $A0, $A2, $A4
  .byte $A6, $A8, $AB, $AD, $AF, $B2, $B4, $B7, $B9, $BC, $BF, $C1, $C4, $C7, $CA, $CD
  .byte $CF, $D2, $D5, $D8, $DB, $DE, $E1, $E4, $E7, $EA, $ED, $F0, $F4, $F7, $FA, $FD
  .byte $00, $03, $06, $09, $0C, $10, $13, $16, $19, $1C, $1F, $22, $25, $28, $2B, $2E
  .byte $31, $33, $36, $39, $3C, $3F, $41, $44, $47, $49, $4C, $4E, $51, $53, $55, $58
  .byte $5A, $5C, $5E, $60, $62, $64, $66, $68, $6A, $6B, $6D, $6F, $70, $71, $73, $74
  .byte $75, $76, $78, $79, $7A, $7A, $7B, $7C, $7D, $7D, $7E, $7E, $7E, $7F, $7F, $7F
SINTAB16:
  .word $0000, $0324, $0648, $096A, $0C8C, $0FAB, $12C8, $15E2
  .word $18F9, $1C0B, $1F1A, $2223, $2528, $2826, $2B1F, $2E11
  .word $30FB, $33DF, $36BA, $398C, $3C56, $3F17, $41CE, $447A
  .word $471C, $49B4, $4C3F, $4EBF, $5133, $539B, $55F5, $5842
  .word $5A82, $5CB3, $5ED7, $60EB, $62F1, $64E8, $66CF, $68A6
  .word $6A6D, $6C23, $6DC9, $6F5E, $70E2, $7254, $73B5, $7504
  .word $7641, $776B, $7884, $7989, $7A7C, $7B5C, $7C29, $7CE3
  .word $7D89, $7E1D, $7E9C, $7F09, $7F61, $7FA6, $7FD8, $7FF5
  .word $7FFF, $7FF5, $7FD8, $7FA6, $7F61, $7F09, $7E9C, $7E1D
  .word $7D89, $7CE3, $7C29, $7B5C, $7A7C, $7989, $7884, $776B
  .word $7641, $7504, $73B5, $7254, $70E2, $6F5E, $6DC9, $6C23
  .word $6A6D, $68A6, $66CF, $64E8, $62F1, $60EB, $5ED7, $5CB3
  .word $5A82, $5842, $55F5, $539B, $5133, $4EBF, $4C3F, $49B4
  .word $471C, $447A, $41CE, $3F17, $3C56, $398C, $36BA, $33DF
  .word $30FB, $2E11, $2B1F, $2826, $2528, $2223, $1F1A, $1C0B
  .word $18F9, $15E2, $12C8, $0FAB, $0C8C, $096A, $0648, $0324
  .word $0000, $FCDC, $F9B8, $F696, $F374, $F055, $ED38, $EA1E
  .word $E707, $E3F5, $E0E6, $DDDD, $DAD8, $D7DA, $D4E1, $D1EF
  .word $CF05, $CC21, $C946, $C674, $C3AA, $C0E9, $BE32, $BB86
  .word $B8E4, $B64C, $B3C1, $B141, $AECD, $AC65, $AA0B, $A7BE
  .word $A57E, $A34D, $A129, $9F15, $9D0F, $9B18, $9931, $975A
  .word $9593, $93DD, $9237, $90A2, $8F1E, $8DAC, $8C4B, $8AFC
  .word $89BF, $8895, $877C, $8677, $8584, $84A4, $83D7, $831D
  .word $8277, $81E3, $8164, $80F7, $809F, $805A, $8028, $800B
  .word $8001, $800B, $8028, $805A, $809F, $80F7, $8164, $81E3
  .word $8277, $831D, $83D7, $84A4, $8584, $8677, $877C, $8895
  .word $89BF, $8AFC, $8C4B, $8DAC, $8F1E, $90A2, $9237, $93DD
  .word $9593, $975A, $9931, $9B18, $9D0F, $9F15, $A129, $A34D
  .word $A57E, $A7BE, $AA0B, $AC65, $AECD, $B141, $B3C1, $B64C
  .word $B8E4, $BB86, $BE32, $C0E9, $C3AA, $C674, $C946, $CC21
  .word $CF05, $D1EF, $D4E1, $D7DA, $DAD8, $DDDD, $E0E6, $E3F5
  .word $E707, $EA1E, $ED38, $F055, $F374, $F696, $F9B8, $FCDC

; Colour of a fading particle by its remaining life 0-31: dark embers to white sparks.
PARTFADETAB:
  .byte $01, $01, $01, $02, $02, $03, $03, $04, $04, $05, $05, $05, $06, $06, $07, $07
  .byte $08, $08, $09, $09, $0A, $0A, $0A, $0B, $0B, $0C, $0C, $0D, $0D, $0E, $0E, $0F

; 32 points on a circle of radius 24 (x, y pairs): the start ring of a burst of particles.
PARTICLE_CIRCLE:
  .byte $18, $00, $18, $05, $16, $09, $14, $0D, $11, $11, $0D, $14, $09, $16, $05, $18
  .byte $00, $18, $FB, $18, $F7, $16, $F3, $14, $EF, $11, $EC, $0D, $EA, $09, $E8, $05
  .byte $E8, $00, $E8, $FB, $EA, $F7, $EC, $F3, $EF, $EF, $F3, $EC, $F7, $EA, $FB, $E8
  .byte $00, $E8, $05, $E8, $09, $EA, $0D, $EC, $11, $EF, $14, $F3, $16, $F7, $18, $FB

; Depth shading: four tables of 16 colour indices, near to far. The start-up points
; M_DEPTHTABLE at the first of them.
DEPTHTABLES:
  .byte $0F, $0F, $0E, $0E, $0D, $0D, $0C, $0C, $0B, $0B, $0A, $0A, $09, $09, $08, $08
  .byte $0E, $0E, $0D, $0D, $0C, $0C, $0B, $0B, $0A, $0A, $09, $09, $08, $08, $07, $07
  .byte $0D, $0D, $0C, $0C, $0B, $0B, $0A, $0A, $09, $09, $08, $08, $07, $07, $06, $06
  .byte $0C, $0C, $0B, $0B, $0A, $0A, $09, $09, $08, $08, $07, $07, $06, $06, $05, $05

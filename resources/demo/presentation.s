; What the runtime's presentation reads of the cartridge by name: the camera words, the HUD
; and shadow variables, the coprocessor's view, depth and HUD registers, the circle wipes, the
; HUD colours, the trail and laser strategies and shapes, and the texts of the pause, score and
; wingman panels. Linked last, so nothing else moves.
.include "zorvane.inc"

.import VIEWPOSX, VIEWROTXW, SHAPE_LASER

; The view records hold x, y and z in turn.
VIEWPOSY = VIEWPOSX + 2
VIEWPOSZ = VIEWPOSX + 4
VIEWROTYW = VIEWROTXW + 2
VIEWROTZW = VIEWROTXW + 4
.export VIEWPOSY, VIEWPOSZ, VIEWROTYW, VIEWROTZW

; The enemy laser's shape is the ship's laser.
ELASER2A = SHAPE_LASER
.export ELASER2A

.export VIEWFLOATY, PLAYERFLYMODE, HUDROT, SHADOWHEIGHT
.export M_VANISHX, M_VANISHY, M_BIGZ, M_DEPTHTABLE, M_DEPTHSTAB, M_HUDCOLOUR, M_HUDFLAGS
.export M_WIREMODE, M_WOBBLEMODE, M_WABBLEMODE, M_CELMODE, M_SINEOFFSET, M_GRIDLINES
.export M_COLORWARP, M_PROJPNTS
.export WHITEFILLSCREEN_CIRCLE, LASTSTAGE_CIRCLE, ID_1_C, RED_C, WHITE_C, TRAIL_ISTRAT
.export PAUSETXT, SCORETXT, BONUSTXT, TOTALSCORETXT, TEAMTXT, NAMEGFXPOS, DEADTXT
.export DORVOTXT, RILLANTXT, TUBBETTXT, STAR_COLS

; ---------------------------------------------------------------------------------------------
.segment "WRAM"
VIEWFLOATY:    .res 2   ; the camera's float above its path (the demo's camera does not float)
PLAYERFLYMODE: .res 1   ; bit 3: the ship flies low enough to cast a drop shadow
HUDROT:        .res 2   ; the cockpit HUD's roll
SHADOWHEIGHT:  .res 2   ; the ground's height under the ship

; ---------------------------------------------------------------------------------------------
; Coprocessor RAM: the view, depth and HUD registers the coprocessor routines share with the
; game, and the enhanced edition's drawing modes (all off in the demo).
.segment "VOXTELRAM"
M_VANISHX:    .res 2
M_VANISHY:    .res 2
M_BIGZ:       .res 2
M_DEPTHTABLE: .res 2
M_DEPTHSTAB:  .res 2
M_HUDCOLOUR:  .res 2
M_HUDFLAGS:   .res 2
M_WIREMODE:   .res 1
M_WOBBLEMODE: .res 1
M_WABBLEMODE: .res 1
M_CELMODE:    .res 1
M_SINEOFFSET: .res 2
M_GRIDLINES:  .res 1
M_COLORWARP:  .res 2
M_PROJPNTS:   .res 2

; ---------------------------------------------------------------------------------------------
.segment "DATA06"

; Circle wipes: the radius of each frame, growing to cover the screen, then 0 to end.
WHITEFILLSCREEN_CIRCLE:
  .word 8, 16, 32, 48, 64, 96, 128, 160, 192, 224, 256, 0
LASTSTAGE_CIRCLE:
  .word 256, 224, 192, 160, 128, 96, 64, 48, 32, 16, 8, 0

; HUD colours (BGR555).
ID_1_C:  .word $03E0   ; green
RED_C:   .word $001F
WHITE_C: .word $7FFF

; Space-dust colours: four twinkle phases of sixteen depth bands each, near to far, added to
; the star colours' base (palette 112).
STAR_COLS:
  .byte 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8
  .byte 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 8, 8
  .byte 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 8
  .byte 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 8, 8, 8, 8

; The trail's strategy: the trail stays where it was made until its object is removed.
TRAIL_ISTRAT:
  .res 25, $EA          ; its start-up part (no operation)
  rtl

; Panel texts, laid out as the messages are: a colour byte (4, white among the model colours),
; upper-case ASCII, a 0 byte.
panel_colour = 4
PAUSETXT:      .byte panel_colour, "PAUSED", 0
SCORETXT:      .byte panel_colour, "SCORE", 0
BONUSTXT:      .byte panel_colour, "BONUS", 0
TOTALSCORETXT: .byte panel_colour, "TOTAL SCORE", 0
TEAMTXT:       .byte panel_colour, "TEAM", 0
; The wingmen's faces on the enhanced edition's results screen: x / 8 and y of each.
NAMEGFXPOS:    .byte 3, 96, 12, 96, 21, 96
DEADTXT:       .byte panel_colour, "DOWN", 0
DORVOTXT:      .byte panel_colour, "DORVO", 0
RILLANTXT:     .byte panel_colour, "RILLAN", 0
TUBBETTXT:     .byte panel_colour, "TUBBET", 0

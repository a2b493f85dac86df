; Work RAM of the demo cartridge: every variable the game and the runtime share, by name.
; Low RAM ($0200-$07FF and $1A00-$1FFF) is reached from every bank through the $0000-$1FFF
; mirror; the large tables sit in bank $7E above the extended object records.
.include "zorvane.inc"

.macro var name, size
  .export name
  name: .res size
.endmacro

; ---------------------------------------------------------------------------------------------
.segment "DIRECT" : zeropage
; Scratch of the routines (direct page; never used across calls).
.exportzp zp_ptr, zp_ptr2, zp_tmp, zp_tmp2, zp_tmp3, zp_obj, zp_count, zp_strat, zp_map, zp_rec, zp_ext
zp_ptr:   .res 3           ; 24-bit pointer for [dp] addressing
zp_ptr2:  .res 3
zp_tmp:   .res 2
zp_tmp2:  .res 2
zp_tmp3:  .res 2
zp_obj:   .res 2           ; the record pointer of the object being worked on
zp_count: .res 2
zp_strat: .res 3           ; strategy address for the dispatch jump
zp_map:   .res 3           ; the map interpreter's record pointer
zp_rec:   .res 3           ; the record being cleared by the allocation
zp_ext:   .res 3           ; and its extended record

; ---------------------------------------------------------------------------------------------
.segment "LOWRAM"
; Object lists.
var ALLST, 2
var ALFREELST, 2
var ALDEAD, 1
var GAMEFRAME, 2
var MAPVAR1, 2
var GAMEFLAGS, 1
var GAMEFLAGS2, 1
var DUMMYOBJ, 2

; Controllers, written by the runtime each frame.
var INTERNALPLAYPT, 2
var PLAYPT, 2
var CONT0, 1
var CONTL0, 1
var CONT0L, 1
var CONTL0L, 1
var LASTCONT0, 1
var LASTCONTL0, 1
var TRIG0, 2
var JOY1L, 2
var C_TYPE, 1

; Map script interpreter (shared with the runtime's map machine).
var MAPCNT, 2
var MAPPTR, 2
var MAPBANK, 1
var LASTPLAYZ, 2
var LASTMAPOBJ, 2
var MAPJSRSTK, 45
var MAPJSRPTR, 2
var NUMMAPJSR, 2
var MAPLOOPS, 8
var MAPADDRS, 8
var NUMMAPLOOPS, 2
var DOTSFLAG, 2
var STAGECNT, 2
var CURRENTBG, 2
var BG_DMALIST, 2
var BGFLAGS, 1

; Display and fades.
var FADEDIR, 1
var FADE, 1
var XINIDISP1, 1
var STAYBLACK, 1
var DOINGWIPE, 1
var DOAWIPE, 1
var FADETORED, 1
var OBJSEL, 1

; Sound.
var SDGPT3, 1
var SDSPT3, 1
var SDPORT3, 16
var SDPCK3, 1
var PAUSESND, 1
var BGMCNT, 1
var BGM_MUSIC, 1

; Player and ship state.
var PSHIPFLAGS, 1
var PSHIPFLAGS2, 1
var PSHIPFLAGS3, 1
var PSTRATFLAGS, 1
var BOSSFLAGS, 1
var SINGLESTEP, 1
var SPECWEPCNT, 2
var SPECIALDELAY, 1
var PCBOXOBJ_B, 2
var PCBOXOBJ_LW, 2
var PCBOXOBJ_RW, 2
var SHIELDUP, 1
var BOOSTCNT, 1
var M_DAMAGE, 1
var M_BOOSTANIM, 1
var M_SHIELDUP, 1
var M_METERS, 2
var M_BOSSHP, 1
var M_BOSSMAXHP, 1
var LIVES, 1
var SPLAYERFLYMODE, 1
var M_PARTICLESON, 2

; Level, route and score.
var LEVELFINISHED, 2
var STAGE, 2
var ROUTES, 8
var WHICHROUTE, 1
var CURRENTPLANET, 2
var CURRENTLEVEL, 1
var NEWMAP, 3
var KESTOVMSG, 1
var FIRSTDNLD, 1
var PLAYERSCORE, 2
var SPECIALOBJTOTAL, 1
var SPECIALS_DEAD, 1
var DORVO, 1
var RILLAN, 1
var TUBBET, 1
var SPECPTR, 2
var CLA1, 2
var CLA2, 2
var CLAM, 2
var CLB1, 2
var CLB2, 1
var CLBM, 2
var PLOTX1, 2
var ONECREDSPR, 1
var CREDITS, 2
var DONEACIRCLE, 1
var MAPKIND, 1            ; what the current map is: see the MODE_ values in game.s
var LEVELDISTANCE, 2       ; distance flown in the current level

; View and camera.
var PVIEWPOSX, 6
var VIEWPOSX, 6
var VIEWSHAKEX, 3
var VIEWFLOATX, 4
var PVIEWPOSZOFF, 2
var VIEWTYPE, 1
var NOXROT, 1
var DOZROT, 1
var OUTVX, 6
var OUTDIST, 2
var PLAYER_TURNROT, 2
var PLROTZ, 2
var VIEWROTXW, 6
var MAT11W, 18
var WMAT11, 18
var VIEWTOOBJ, 2
var VIEWPT, 2
var VIEWBLK, 64            ; the camera as an object record (position at +12)
var ARSEBANDX, 2
var ARSEBANDY, 2
var M_BIGX, 2
var M_BIGY, 2

; Background scroll.
var DOVOFS, 1
var DOHOFS, 1
var HDMABG2HOFS1, 2
var HDMABG2HOFS2, 2
var BGSSCROLLZ, 2
var OLDVIEWPOSZ, 2
var BG3SCROLLFLAG, 1
var BG3SCROLL, 2
var BG2XSCROLL, 2
var BG2SCROLL, 2
var BG2YSCROLL, 2
var BG2HOFSREQ, 2
var BG2VOFSREQ, 2
var BG2VOFSOVERRIDE, 1

; Screen effects.
var FLASHTUNNELON, 1
var FLASHBG, 1
var RAND, 4
var REDTUNNEL, 1
var THUNDERCOL, 1
var WINDOWPTR, 2
var WINDOWMODE, 1
var CIRCLEANIM, 2
var CIRCLEOBJ, 2
var CIRCLERAD, 2
var CIRCLESRCBLUE, 1
var CIRCLESRCGREEN, 1
var CIRCLESRCRED, 1
var CIRCLEAFF, 1
var M_WINWBGLOG, 1

; Radio messages.
var FRIENDS_MSG, 2
var MSG_COUNT1, 1
var MSG_COUNT2, 1
var WHICHFRIEND, 1
var FRIENDS_METER, 1
var M_FACEPTR, 2

; Frame counters.
var FRAMEC, 1
var FRAMER, 1
var FRAMERATE, 1
var FRAMECOUNT, 1
var FRAMES, 1
var FRAMESB, 1

; ---------------------------------------------------------------------------------------------
.segment "HIGHRAM"
; Front-end screens.
var EXITINTRO, 1
var ONCEWIPE, 1
var CONTEXIT, 1
var DEFAULTTRAIN, 1
var KIROY_OPTION, 1
var KIROY_FRAME, 1
var KIROY_FOOT, 1
var SPRITESPOS, 2
var CURRENTSPRITE, 2
var SCREENTIMER, 2         ; ticks spent on the current front-end screen

; Planet map.
var SHIPXY, 2
var NEWSHIPXY, 2
var FLASHSHIP, 1
var SHIPANGLE, 2
var X1, 2
var Y1, 2
var LIGHTX, 2
var LIGHTY, 2
var LIGHTZ, 2
var M_LXPOS, 2
var M_LYPOS, 2
var M_LZPOS, 2
var MSPR_PAL, 2
var M_RADIUS, 2
var M_ROTY, 2
var ROTY1, 12
var PLANETLINES, 1         ; stages of the route whose markers are drawn

; The routine the start-up copies into RAM: run once per frame.
var INIT_STRATS_RAM_L, 32

.if OV
; Extra controllers, mouse, light gun and keypad of the enhanced edition.
var CONT1, 1
var CONTL1, 1
var CONT1L, 1
var TRIG1, 2
var JOY2L, 2
var LASTCONT1, 1
var LASTCONTL1, 1
var MULTITAPMODE, 1
var NUMPLAYERS, 1
var CON1, 2
var CON2, 2
var CON3, 2
var CON4, 2
var CON5, 2
var LASTCON3, 2
var LASTCON4, 2
var LASTCON5, 2
var MOUSEMODE, 1
var MOUSE_CON1, 1
var MOUSE_Y1, 1
var MOUSE_X1, 1
var MOUSE_SW1, 1
var MOUSE_SWT1, 1
var MOUSE_SB1, 1
var SCOPEMODE, 1
var SCOPE_NO_LATCH_FLAG, 1
var SCOPE_HELD, 2
var SCOPE_NEW, 2
var SCOPE_PREV, 2
var SCOPE_H, 2
var SCOPE_V, 2
var NTTMODE, 1
var JPREAD, 2
var JPTRIG, 2
var JPPREV, 2

; Menu, options and debugging of the enhanced edition.
var COLORTRIP, 1
var ACTUALROUTE, 1
var MAP2, 1
var CURR_SHIP, 1
var KEYRDOWN, 1
var KEYLDOWN, 1
var STOPCOUNTING, 1
var MENUSELECTED, 1
var PAGENUMBER, 1
var KIROY_PTR, 2
var KIROY_SHAPE, 2
var FADEPALTOFXPINK, 1
var FADEPALTOPELDRA, 1
var SHIELDUPTWO, 1
var GODMODE, 1
var SCORED, 1
var NOHUD, 1
var DOTSSTARS, 1
var NOSFX, 1
var NOSETPORT3, 1
var BGMSFX, 1
var SETNEWBGM, 1
var CURSEDBGM, 1
var BGMTEST, 2
var TEXTPT, 3
var FPSCOUNTERON, 1
var NOOBJMODE, 1
var NOBGMODE, 1
var FPSSPEED, 1
var NTSCPALSWAP, 1
var DARKMODE, 1
var TEMPVAL5, 2
var TEMPVAL6, 2
var PRINTPT, 2
var OPEN_TEXT, 2
var FREEZESTRATS, 1
var DEBUGFLASH, 1
var DEBUGALIEN, 1
var DEBUGBACKUP, 1
var MEMI, 2
var DOINGEND, 1
var CROSSHAIRON, 1
var MACHINETYPE, 1
var PLAYERB_HP, 1
var PLAYERW_HP, 1
var LIVESTWO, 1
var LIVESTHREE, 1
var LIVESFOUR, 1
var LIVESFIVE, 1
var DOBOOSTMETER, 1
var FRIENDS_MSG2, 2
var MSG_COUNT12, 1
var MSG_COUNT22, 1
var WHICHFRIEND2, 1
var WATERFADE, 1
var WATERFRAME, 1
var SECTORKFADE, 1
var SECTORKFRAME, 1
var SUNFADE, 1
var SUNFRAME, 1
var TITLFADE, 1
var TITLFRAME, 1
var MENUTIMER, 2           ; frames the menu has drawn
.endif

; ---------------------------------------------------------------------------------------------
.segment "WRAM"
var GAMEPALBUFF, 512
var PAL0PALETTE, 256
var SPRITEBLK, 544
var XHDMA_BG2HOFS1, 672
var XHDMA_BG2HOFS2, 672
var M_WINBUF, 448
var M_WINBUF2, 448
var WINDOWARRAY, 64
var SPECBUF, 32

; ---------------------------------------------------------------------------------------------
.segment "VOXTELRAM"
; Coprocessor RAM variables (the runtime addresses them by their low 16 bits).
var M_CLRBITMAPS, 1
.if OV
; Options of the enhanced edition, loaded from and saved to the save RAM.
var M_BIGHEADMODE, 1
var M_BIGGERHEADMODE, 1
var M_NANMODE, 1
var M_MOREDOTS, 2
var M_DOBOOSTMETER, 1
var M_PLAYERB_HP, 1
var M_PLAYERB_HPACT, 1
var M_DAMAGETWO, 1
var M_PLAYERONEDEAD, 2
var M_PLAYERTWOACTIVATED, 2
var M_PLAYERTWO, 1
var M_TWOEXTRABYTES, 1
.endif

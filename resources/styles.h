// Window styles used by the resource script. The values are those of the
// window system: the resource compiler has no system header to take them
// from.
#ifndef BRELK_STYLES_H
#define BRELK_STYLES_H

// Window styles
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_TABSTOP 0x00010000L

// Dialog styles
#define DS_MODALFRAME 0x0080L
#define DS_SETFONT 0x0040L
#define DS_CENTER 0x0800L

// Edit control styles
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

// Static control styles
#define SS_LEFT 0x0000L

// Button styles
#define BS_PUSHBUTTON 0x0000L

// Trackbar styles
#define TBS_NOTICKS 0x0010L
#define TBS_ENABLESELRANGE 0x0020L
#define TBS_NOTHUMB 0x0080L

#endif

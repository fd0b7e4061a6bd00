// Identifiers of the program's resources: the dialogs, their controls and the
// RCDATA, shared by the resource script and the program.
#ifndef BRELK_RESOURCE_H
#define BRELK_RESOURCE_H

// Dialogs
#define IDD_PROGRESS 10
#define IDD_MAIN 20

// Controls of the main dialog
#define IDC_LISTEN 21
#define IDC_RUN 22
#define IDC_SCRIPT_NAME 23
#define IDC_STATUS 24
#define IDC_LOG 25
#define IDC_LISTEN_TEXT 103
#define IDC_RUN_TEXT 106

// Controls of the progress box
#define IDC_PROGRESS_BAR 11
#define IDC_PROGRESS_TEXT 202

// The source text of the processor routines
#define IDR_LOWLEVEL_SOURCE 1001

#endif

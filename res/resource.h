// Resource numbers and command ids, shared by the resource script and the code.
#pragma once

#define IDS_APP_TITLE 1
#define IDI_MARVOLET 101
#define IDI_SMALL 102
#define IDR_MAINMENU 103
#define IDB_TOOLBAR 104
// The same button images drawn at 24 and 32 pixels, for higher DPIs.
#define IDB_TOOLBAR24 105
#define IDB_TOOLBAR32 106
#define IDD_RENDERURL 108
#define IDD_CAPTURE 110

// Menu and toolbar commands.
#define IDM_EXIT 40001
#define IDM_FILE_OPEN 40002
#define IDM_FILE_CLOSE 40003
#define IDM_PLAY 40011
#define IDM_PAUSE 40012
#define IDM_STOP 40013
#define IDM_REWIND 40014
#define IDM_FASTFORWARD 40015
#define IDM_PREVIOUS 40016
#define IDM_NEXT 40017
#define IDM_VOLUME_UP 40018
#define IDM_VOLUME_DOWN 40019
#define IDM_BALANCE_LEFT 40020
#define IDM_BALANCE_RIGHT 40021
#define IDM_SCREENSHOT 40022
#define IDM_URL_OPEN 40023
#define IDM_TOOLBAR_SCREENSHOT 40025
#define IDM_CAPTURE_OPEN2 40026
#define IDM_FILTER1 40027
#define IDM_CAPTURE_OPEN 1005

// Controls.
#define IDC_TOOLBAR 1
#define IDC_SEEKBAR 300
#define IDC_URL_COMBO 1000
#define IDC_CAPTURE_PREV 1001
#define IDC_CAPTURE_NEXT 1002
#define IDC_CAPTURE_FRAME 1003

#pragma once
// Identifiers of the resources inside the executable.

#define IDD_ABOUT 101
#define IDI_TAVRIN 102
#define IDD_CONFIG 104
#define IDD_UPDATE 105
#define IDC_UPDATE_STATUS 1200
#define IDC_UPDATE_NOTES 1201
#define IDC_UPDATE_PROGRESS 1202
#define IDC_UPDATE_ACTION 1203
#define IDC_UPDATE_PAGE 1204
#define IDR_LAUNCHER_BANNER 201
#define IDR_DEFAULT_SOUNDFONT 202

#pragma once
// Identifiers of the resources inside the executable.

#define IDD_ABOUT 101
#define IDI_TAVRIN 102
#define IDD_CONFIG 104
#define IDD_UPDATE 105
#define IDR_LAUNCHER_BANNER 201
#define IDR_DEFAULT_SOUNDFONT 202

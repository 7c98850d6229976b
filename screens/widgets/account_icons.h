#pragma once

// Glyphs of the embedded Material Icons font used by the library and its history, inbox, drawer,
// profile and account deletion screens (the shared set lives in ui/material_icons.h).
namespace AccountIcons {
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t share = 0xe80d;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t deleteForever = 0xe92b;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t warningAmber = 0xf083;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t workspacePremium = 0xe7af;
inline constexpr char16_t campaign = 0xef49;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t lockOutline = 0xe899;
inline constexpr char16_t cameraAlt = 0xe3b0;
inline constexpr char16_t mailOutline = 0xe0e1;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t privacyTip = 0xf0dc;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t arrowForwardIos = 0xe5e1;
inline constexpr char16_t textFields = 0xe262;
inline constexpr char16_t cancel = 0xe5c9;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t download = 0xf090;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t sendToMobile = 0xf05c;
inline constexpr char16_t smartphone = 0xe32c;
}  // namespace AccountIcons

#pragma once
// The look of the scene in one place: palette, type sizes and the sizes of the recurring
// pieces, all in canvas pixels of the 1080 x 1920 portrait canvas. The builder reads only
// these names, so the look can be retuned here without touching the layout code.
#include "engine/ui.h"

namespace emblem::look {

using engine::ui::Color;

/// A colour from 0xRRGGBB.
constexpr Color Rgb(unsigned hex, float alpha = 1) {
    return Color{static_cast<float>((hex >> 16) & 0xFF) / 255.0f, static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(hex & 0xFF) / 255.0f, alpha};
}

// Palette. Text on these stays above 4.5:1: near-black on the light colours, white on the accent.
inline constexpr Color kBackground = Rgb(0xFFF3E4);   // warm, light, not white
inline constexpr Color kCard = Rgb(0xFFFCF7);
inline constexpr Color kAccent = Rgb(0xC2410C);       // primary buttons
inline constexpr Color kAccentSoft = Rgb(0xFDC896);   // the chosen language (dark text on it)
inline constexpr Color kNeutral = Rgb(0xEDE5DB);      // the other languages, secondary tiles
inline constexpr Color kText = Rgb(0x1F1A17);         // near-black
inline constexpr Color kTextMuted = Rgb(0x5A5048);
inline constexpr Color kTextOnAccent = Rgb(0xFFFFFF);
inline constexpr Color kLocked = Rgb(0xD5CEC6);     // a locked level block
inline constexpr Color kLockVeil = Rgb(0xEEEAE5);   // the disc behind a locked block's padlock
inline constexpr Color kBackdrop = Rgb(0x000000, 0.55f);
inline constexpr Color kBarTrack = Rgb(0xFFFFFF, 0.6f);
inline constexpr Color kBarFill = Rgb(0x1F1A17, 0.85f);
inline constexpr Color kSlot = Rgb(0xFFFFFF);         // an empty answer slot
inline constexpr Color kPoolTile = kAccent;           // the pool tile's rim (InGameManager.colorFondLettreChoix)
inline constexpr Color kPoolFace = Rgb(0xFFFFFF);     // the game restores exactly white
inline constexpr Color kPoolLetter = Rgb(0x000000);   // the game restores exactly black
inline constexpr Color kSecondary = Rgb(0x0F766E);    // the special-mode button (white text: 5.4:1)
inline constexpr Color kReward = Rgb(0x6D28D9);       // the rewarded-ad button
// A logo tile is a key: the picture (its own white rounded face) sits on a darker base that
// shows below it, like the pool letters.
inline constexpr Color kLogoTile = Rgb(0xE3CFB8);
inline constexpr Color kLogoFrame = Rgb(0xFFFFFF, 0);   // kept for the game's image count, not drawn
inline constexpr Color kBadge = Rgb(0xFFFFFF, 0);       // the tick sprite brings its own ring
inline constexpr Color kIcon = Rgb(0xFFFFFF);           // sprites keep their own colours
inline constexpr Color kDebugText = Rgb(0x5A5048, 0.8f);

// Type.
inline constexpr float kGameNameSize = 140;
inline constexpr float kTitleSize = 80;
inline constexpr float kButtonTextSize = 56;
inline constexpr float kBodySize = 44;
inline constexpr float kSmallSize = 34;
inline constexpr float kLetterSize = 64;
inline constexpr float kFoundNameSize = 96;

// Corners.
inline constexpr float kCardRadius = 48;
inline constexpr float kButtonRadius = 40;
inline constexpr float kTileRadius = 28;
inline constexpr float kSlotRadius = 18;

// Recurring pieces.
inline constexpr float kMargin = 40;
inline constexpr float kTopBarHeight = 220;
inline constexpr float kIconButtonSize = 140;   // back, settings, arrows, ad, switches
inline constexpr float kCategoryButtonWidth = 800;
inline constexpr float kCategoryButtonHeight = 200;
inline constexpr float kPanelCardWidth = 940;
inline constexpr float kCardPadding = 60;
inline constexpr float kLevelBlockWidth = 980;
inline constexpr float kLevelBlockHeight = 250;
inline constexpr float kLevelBlockSpacing = 32;
inline constexpr float kLogoTileSize = 230;
inline constexpr float kLogoTileSpacing = 24;
inline constexpr int kLogoGridColumns = 4;
inline constexpr float kPuzzlePictureSize = 480;
inline constexpr float kSlotSize = 110;
inline constexpr float kSlotSpacing = 10;
inline constexpr float kPoolTileSize = 130;
inline constexpr float kPoolTileSpacing = 14;
inline constexpr int kPoolColumns = 7;
inline constexpr float kLanguageButtonWidth = 420;
inline constexpr float kLanguageButtonHeight = 130;

}   // namespace emblem::look

#pragma once
// Names of the scene's own sprites: the files of data/sprites/ registered as "ui/<stem>".
namespace emblem::sprite {

inline constexpr const char* kPadlock = "ui/padlock";
inline constexpr const char* kTick = "ui/tick";
inline constexpr const char* kArrowLeft = "ui/arrow-left";
inline constexpr const char* kArrowRight = "ui/arrow-right";
inline constexpr const char* kBack = "ui/back";
inline constexpr const char* kClose = "ui/close";   // closes the operators' notice
inline constexpr const char* kSoundOn = "ui/sound-on";
inline constexpr const char* kSoundOff = "ui/sound-off";
inline constexpr const char* kMusicOn = "ui/music-on";
inline constexpr const char* kMusicOff = "ui/music-off";
inline constexpr const char* kMotionOn = "ui/motion-on";     // the animations switch
inline constexpr const char* kMotionOff = "ui/motion-off";   // reduced motion
inline constexpr const char* kFlagFr = "ui/flag-fr";
inline constexpr const char* kFlagEn = "ui/flag-en";
inline constexpr const char* kFlagEs = "ui/flag-es";
inline constexpr const char* kFlagDe = "ui/flag-de";
inline constexpr const char* kFlagIt = "ui/flag-it";
inline constexpr const char* kFlagPt = "ui/flag-pt";
inline constexpr const char* kSpinner = "ui/spinner";
inline constexpr const char* kSettings = "ui/settings";
inline constexpr const char* kScreenshot = "ui/screenshot";
inline constexpr const char* kVideo = "ui/video";   // the rewarded ad
inline constexpr const char* kStar = "ui/star";
inline constexpr const char* kSlot = "ui/slot";   // an empty answer slot: a white box with a rim

/// The prefix of the scene's own sprites (catalogue pictures are plain relative paths).
inline constexpr const char* kPrefix = "ui/";

}   // namespace emblem::sprite

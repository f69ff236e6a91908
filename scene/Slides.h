#pragma once
// The screen slides as data (data/slides.xml): what each animator trigger plays.
//
//   <slides>
//     <slide trigger="QM" from-x="0" to-x="-1080" duration="0.3" easing="ease-out"/>
//   </slides>
//
// `trigger`, `from-x` and `to-x` are required; `from-y`/`to-y` default to 0, `duration` to
// 0.3 s and `easing` to "ease-out". Every trigger the screen moves fire must have a slide.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/anim.h"
#include "engine/result.h"

namespace emblem {

/// Every trigger the screen moves fire, on one animator or another.
inline constexpr std::array<std::string_view, 12> kSlideTriggers = {"QM",   "EM",   "ECCD", "QCCD", "QCCG", "ECCG",
                                                                    "ECLD", "QCLD", "QCLG", "ECLG", "EG",   "QG"};

using SlideClips = std::map<std::string, engine::anim::Clip, std::less<>>;

/// Reads the slides file. Errors name the file and, for a malformed document, line and column.
engine::Result<SlideClips> TryLoadSlides(const std::filesystem::path& file);
/// The same on a text already read; `label` names it in messages.
engine::Result<SlideClips> TryParseSlides(std::string_view text, const std::string& label);

}   // namespace emblem

#pragma once
// The sound-effects and music switches, and the click, win and wrong-answer sounds.
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace emblem {

class ParametreManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;

    NodeRef imageSons;
    NodeRef imageMusique;
    std::string sonsOpen, sonsMute, musiqueOpen, musiqueMute;   // sprites
    engine::audio::Source* audioSourceMusique = nullptr;
    engine::audio::Source* audioSourceSons = nullptr;
    std::vector<std::string> click;   // click clips, one picked at random per click
    std::string win;                  // win clip
    std::string wrong;                // wrong-answer clip

    void on_first_frame() override;   // applies both saved switches

    void ChangeSons();
    void ChangeMusique();
    void PlayClick();
    void PlayWin();
    void PlayWrong();

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem

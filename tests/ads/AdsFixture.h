#pragma once
// The real scene with a scripted ads SDK installed before it starts.
#include <functional>
#include <memory>
#include <string>

#include "tests/ads/FakeSdk.h"
#include "tests/support/Fixture.h"

namespace emblem::testing {

class AdsManagerTest : public SceneTest {
protected:
    /// Runs on the fresh SDK and the engine's settings before the scene starts.
    std::function<void(FakeSdk&, engine::ServiceSettings&)> configure = [](FakeSdk&, engine::ServiceSettings&) {};

    void BeforeStart() override {
        auto sdk = std::make_unique<FakeSdk>();
        sdk_ = sdk.get();
        configure(*sdk_, engine().settings());
        engine().set_ads(std::move(sdk));
    }

    FakeSdk& sdk() { return *sdk_; }
    AdsManager& ads() { return scene().adsManager; }

    /// Opens logo `index` of classic level 1 from the main menu.
    void OpenClassicPuzzle(int index) {
        menu().EnterChoixClassiques();
        game().EnterChoixLogoClass(0);
        TapChild(game().State(false).grid, std::to_string(index));
    }
    bool Found(int index) { return prefs().get_int("isLogoniv1lock" + std::to_string(index)) == 1; }
    std::string DebugText() { return TextOf(ads().textDebug); }
    int Occurrences(const std::string& text, const std::string& part) {
        int found = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
        return found;
    }
    /// Frames until the reload passes after a display have had their time (0.05 s and more).
    void LetPassesRun() { Frames(10); }

    FakeSdk* sdk_ = nullptr;
};

}   // namespace emblem::testing

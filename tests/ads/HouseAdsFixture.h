/*
 * Runs scene tests against the engine's fake HTTP backend, which gives canned answers for consent,
 * ads, pictures and ad events. BeforeStart puts the backend and settings into the engine, adds the
 * routes and then installs the house ads. It reads geography, service_up and rewarded_seconds just
 * there, so a test must set them before the scene starts. Afterwards the helpers look up nodes of
 * the ads layer by field name, to check or tap them.
 */
#pragma once
// The real scene with the game's house-ads SDK on a scripted ads service.
#include <memory>
#include <string>

#include "app/App.h"
#include "engine/http_fake.h"
#include "tests/support/Fixture.h"
#include "tests/support/PngHeader.h"

namespace emblem::testing {

class HouseAdsSceneTest : public SceneTest {
protected:
    using FakeAnswer = engine::http::FakeAnswer;
    using Method = engine::http::Method;

    // Consent is routed for "eea" (form required) and "other" (not required); another value has no
    // consent route.
    std::string geography = "eea";
    /// False: no ads service at all (every request is refused).
    bool service_up = true;
    // Put into the answers of all three formats, not only the rewarded one.
    int rewarded_seconds = 5;

    void BeforeStart() override {
        auto backend = std::make_unique<engine::http::FakeBackend>();
        // Taken before the move, since the engine owns the backend from then on; the pointer is
        // good only while the engine keeps it.
        service = backend.get();
        engine().http().set_backend(std::move(backend));
        engine::ServiceSettings& settings = engine().settings();
        settings.ads_url = "http://ads";
        settings.consent_geography = geography;
        if (service_up) {
            service->route(Method::Get, "http://ads/v1/consent?geo=eea",
                           FakeAnswer::reply(200, R"({"status": "required", "form_available": true})"));
            service->route(Method::Get, "http://ads/v1/consent?geo=other",
                           FakeAnswer::reply(200, R"({"status": "not_required", "form_available": false})"));
            for (const char* format : {"banner", "interstitial", "rewarded"}) {
                // The prefix ends at "?", so any query matches. The format name serves as the
                // ad_id, so a rewarded request gets ad_id "rewarded" and, by default, 5 seconds.
                service->route_prefix(
                    Method::Get, std::string("http://ads/v1/ads/") + format + "?",
                    FakeAnswer::reply(200, std::string(R"({"ad_id": ")") + format +
                                               R"(", "image_url": "http://ads/pictures/)" + format +
                                               R"(.png", "click_url": "https://example.org/)" + format +
                                               R"(", "seconds": )" + std::to_string(rewarded_seconds) + "}"));
            }
            service->route_prefix(Method::Get, "http://ads/pictures/", FakeAnswer::reply(200, PngHeader(900, 1500)));
            service->route(Method::Post, "http://ads/v1/ads/events", FakeAnswer::reply(204));
        }
        // Last, so that the settings and routes are in place before the house ads can send a
        // request.
        InstallHouseAds(engine(), scene());
    }

    // Null when the registry has no such field, the reference is empty or the child is not found.
    // A field that holds something other than a NodeRef makes std::get throw.
    engine::ui::Node* Layer(const std::string& field, const std::string& child = "") {
        const engine::FieldRef* ref = engine().registry().find_field("AdsLayer." + field);
        if (!ref) return nullptr;
        engine::ui::Node* node = (*std::get<engine::ui::NodeRef*>(*ref)).get();
        return node && !child.empty() ? node->find_child(child) : node;
    }
    // A missing node counts as not shown, the same as a hidden one.
    bool Shown(const std::string& field, const std::string& child = "") {
        engine::ui::Node* node = Layer(field, child);
        return node && node->active_in_hierarchy();
    }
    engine::ui::TapResult TapLayer(const std::string& field, const std::string& child = "") {
        engine::ui::Node* node = Layer(field, child);
        return node ? Tap(node->ref()) : engine::ui::TapResult::Ignored;
    }
    /// Lets the start-up requests (consent, banner, rewarded, interstitial, pictures) come back.
    void Settle() { Frames(4); }
    void OpenClassicPuzzle(int index) {
        menu().EnterChoixClassiques();
        game().EnterChoixLogoClass(0);
        TapChild(game().State(false).grid, std::to_string(index));
    }

    engine::http::FakeBackend* service = nullptr;
};

}   // namespace emblem::testing

// The house-ads SDK against a scripted ads service: loads and their failures, the pictures,
// the three formats drawn in the UI tree, the events reported, and the consent form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/house_ads.h"
#include "engine/http_fake.h"
#include "tests/support/PngHeader.h"

namespace {

using engine::ads::AdRequest;
using engine::ads::ConsentStatus;
using engine::ads::FullScreenState;
using engine::ads::MaybeError;
using engine::http::FakeAnswer;
using engine::http::Method;
using engine::ui::Node;

// A PNG's signature and header: all the SDK reads of a picture.
std::string PngBytes(std::uint32_t width = 320, std::uint32_t height = 50) {
    return emblem::testing::PngHeader(width, height) + std::string(4, '\0');
}

std::string AdJson(const std::string& id, const std::string& image = "http://cdn/a.png", int seconds = 3) {
    return R"({"ad_id": ")" + id + R"(", "image_url": ")" + image + R"(", "click_url": "https://example.org/)" + id +
           R"(", "seconds": )" + std::to_string(seconds) + "}";
}

// Runs the real engine and SDK against a fake HTTP backend. Requests are answered from the routes
// set by each test, and time moves only when Frames or Seconds runs the engine, so delays of
// minutes pass without waiting.
struct HouseAdsTest : ::testing::Test {
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    engine::http::FakeBackend* service = nullptr;
    Node root{"Root"};
    int language = 1;
    // Both start empty, which means that every ad is wanted and that no click is taken by the
    // game.
    std::function<bool(const std::string&)> wanted, on_click;

    void SetUp() override {
        root.rect = {0, 0, 1080, 1920};
        auto backend = std::make_unique<engine::http::FakeBackend>();
        // The engine takes ownership of the backend below, so this pointer is kept first to add
        // routes and read the requests later.
        service = backend.get();
        engine.http().set_backend(std::move(backend));
        engine.http().set_user_agent("emblem/test");
        engine.settings().ads_url = "http://ads";
        // Every picture under this address loads by default. A test that needs a bad one routes
        // that single address itself.
        service->route_prefix(Method::Get, "http://cdn/", FakeAnswer::reply(200, PngBytes()));
        service->route(Method::Post, "http://ads/v1/ads/events", FakeAnswer::reply(204));
        Install();
        engine.set_ui_root(&root);
        engine.start();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so the root goes before the engine. The SDK
        // built on that root is removed here while the root still exists, and the nodes it marked
        // as destroyed are then freed.
        engine.set_ads(nullptr);
        engine::ui::collect_destroyed();
    }
    // Builds a fresh SDK and replaces the one in use, which tests also use to forget earlier
    // failures or to act out a new launch. The options read the fixture's members at each call, so
    // a test can change language, wanted or on_click without installing again.
    void Install() {
        engine::ads::HouseAdsOptions options;
        options.language = [this] { return language; };
        options.wanted = [this](const std::string& url) { return !wanted || wanted(url); };
        options.on_click = [this](const std::string& url) { return on_click && on_click(url); };
        engine.set_ads(engine::ads::make_house_ads(engine, root, options));
    }
    engine::ads::Sdk& sdk() { return engine.ads(); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) engine.run_frame(engine::Engine::kVirtualFrame);
    }
    // Counts ninety frames to a second, which has to agree with kVirtualFrame. Adding 0.5 rounds
    // to the nearest frame: 1.9 s is 171 frames even if the product comes out slightly below 171,
    // where a plain cast would give 170.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 90 + 0.5)); }
    // Finds a node of the ads layer through the engine's registry, by a name such as
    // "AdsLayer.banner", and then optionally a child of it. The result is null when the field is
    // not registered, the node is gone or the child is not found, so tests that dereference it
    // rely on the layer being there.
    Node* Layer(const std::string& field, const std::string& child = "") {
        const engine::FieldRef* ref = engine.registry().find_field("AdsLayer." + field);
        if (!ref) return nullptr;
        Node* node = (*std::get<engine::ui::NodeRef*>(*ref)).get();
        return node && !child.empty() ? node->find_child(child) : node;
    }
    // Asks for activity in the whole hierarchy, so a node under a hidden parent counts as not
    // shown. A missing node counts as not shown too.
    bool Shown(const std::string& field, const std::string& child = "") {
        Node* node = Layer(field, child);
        return node && node->active_in_hierarchy();
    }
    // The question mark ends the unit's name, so "inter" does not also match a longer name, while
    // any format, keywords and language do. Serving the same unit again changes its answer for
    // later loads.
    void Serve(const std::string& unit, FakeAnswer answer) {
        service->route_prefix(Method::Get, "http://ads/v1/ads/" + unit + "?", std::move(answer));
    }
    // Compares the whole address, query included, so a load in another language or with other
    // keywords is not counted.
    int RequestsTo(const std::string& url) {
        int count = 0;
        for (const auto& request : service->requests()) count += request.url == url;
        return count;
    }
    // Loads, pictures and consent are fetched with GET, so the POST requests are exactly the
    // reported events, in the order they were sent.
    std::vector<std::string> Events() {
        std::vector<std::string> bodies;
        for (const auto& request : service->requests()) {
            if (request.method == Method::Post) bodies.push_back(request.body);
        }
        return bodies;
    }
    // Gives the ad, or null after a failure, with the error copied out on request. The handler
    // writes into locals of this call, so it has to run within the three frames below, which cover
    // both the service's answer and the picture.
    std::shared_ptr<engine::ads::InterstitialAd> LoadInterstitial(MaybeError* error = nullptr) {
        std::shared_ptr<engine::ads::InterstitialAd> loaded;
        sdk().load_interstitial("inter", AdRequest{}, [&](auto ad, MaybeError failure) {
            loaded = ad;
            if (error) *error = failure;
        });
        Frames(3);
        return loaded;
    }
    std::shared_ptr<engine::ads::RewardedAd> LoadRewarded(MaybeError* error = nullptr) {
        std::shared_ptr<engine::ads::RewardedAd> loaded;
        // The keyword shows up in the address as kw=game, which tests counting requests for this
        // unit must include.
        sdk().load_rewarded("reward", AdRequest{{"game"}}, [&](auto ad, MaybeError failure) {
            loaded = ad;
            if (error) *error = failure;
        });
        Frames(3);
        return loaded;
    }
};

TEST_F(HouseAdsTest, AnAdIsTheServicesAnswerAndItsPictureWhichIsDownloadedOnce) {
    Serve("inter", FakeAnswer::reply(200, AdJson("a1")));
    auto first = LoadInterstitial();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->can_show());
    EXPECT_EQ(first->response_info(),
              "ResponseInfo(ad_id: a1, unit: inter, format: interstitial, image: http://cdn/a.png)");
    EXPECT_EQ(sdk().state().interstitial, FullScreenState::Loaded);
    auto second = LoadInterstitial();
    ASSERT_TRUE(second);
    // Each load asks the service again, but the picture's address was already fetched by the first
    // load and is not requested a second time.
    EXPECT_EQ(RequestsTo("http://ads/v1/ads/inter?format=interstitial&lang=en"), 2);
    EXPECT_EQ(RequestsTo("http://cdn/a.png"), 1);
    for (const auto& request : service->requests()) {
        // A result other than 0 means the address does not begin with the service's, so picture
        // downloads are passed over.
        if (request.url.rfind("http://ads/", 0) != 0) continue;
        ASSERT_FALSE(request.headers.empty());
        EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"User-Agent", "emblem/test"}));
    }
}

TEST_F(HouseAdsTest, RequestsAskForTheUnitTheKeywordsEncodedAndTheLanguageInUse) {
    // The empty keyword is left out of the query instead of being sent as a blank. The space and
    // the slash are percent-encoded, so the unit "my unit/1" stays a single path segment.
    sdk().load_rewarded("my unit/1", AdRequest{{"word game", ""}}, [](auto, MaybeError) {});
    // The request is already recorded when the load call returns, so no frame has to run before
    // looking at it.
    EXPECT_EQ(service->requests().back().url, "http://ads/v1/ads/my%20unit%2F1?format=rewarded&kw=word%20game&lang=en");
    // English, id 1, is the fixture's default and is checked above. The unknown id 9 falls back to
    // French.
    const std::pair<int, const char*> languages[] = {{0, "fr"}, {2, "es"}, {3, "de"}, {4, "it"}, {5, "pt"}, {9, "fr"}};
    for (const auto& [id, code] : languages) {
        language = id;
        sdk().load_interstitial("inter", AdRequest{}, [](auto, MaybeError) {});
        EXPECT_EQ(service->requests().back().url,
                  std::string("http://ads/v1/ads/inter?format=interstitial&lang=") + code);
    }
    // The banner asks in the language in use at each load.
    language = 4;
    auto banner = sdk().create_banner("strip", engine::ads::BannerSize::Standard, engine::ads::BannerPosition::Bottom);
    banner->load(AdRequest{{"game"}});
    EXPECT_EQ(service->requests().back().url, "http://ads/v1/ads/strip?format=banner&kw=game&lang=it");
}

TEST_F(HouseAdsTest, AFailedLoadSaysWhatWentWrongAndWhere) {
    // The expected text only has to occur somewhere in the error. The picture answer matters just
    // to the cases whose ad points at gone.png or bad.png, as the others name addresses that have
    // their own route or are refused before any download.
    struct Case {
        const char* what;
        FakeAnswer ad;
        FakeAnswer picture;
        std::string expected;
    };
    const FakeAnswer good_picture = FakeAnswer::reply(200, PngBytes());
    const Case cases[] = {
        {"no ad", FakeAnswer::reply(204), good_picture,
         "Code: 3, Message: no ad to show: GET http://ads/v1/ads/reward"},
        {"no service", FakeAnswer::connection_error("refused"), good_picture,
         "Code: 2, Message: the ads service cannot be reached"},
        {"server error", FakeAnswer::reply(500, R"({"error": "internal"})"), good_picture,
         "Code: 1, Message: the ads service answered 500"},
        {"not JSON", FakeAnswer::reply(200, "<html>"), good_picture, "is not an ad: not valid JSON"},
        {"not an object", FakeAnswer::reply(200, "[1]"), good_picture, "is not an ad: not a JSON object"},
        {"no id",
         FakeAnswer::reply(200, R"({"image_url": "http://cdn/a.png", "click_url": "http://x/", "seconds": 3})"),
         good_picture, "\"ad_id\" is missing"},
        {"picture not on the web", FakeAnswer::reply(200, AdJson("a", "file:///etc/passwd")), good_picture,
         "\"image_url\" is not an http or https address"},
        {"click not on the web",
         FakeAnswer::reply(
             200,
             R"json({"ad_id": 1, "image_url": "http://cdn/a.png", "click_url": "javascript:alert(1)", "seconds": 3})json"),
         good_picture, "\"click_url\" is not an http or https address"},
        {"click with a user part",
         FakeAnswer::reply(
             200,
             R"json({"ad_id": 1, "image_url": "http://cdn/a.png", "click_url": "http://a.example@127.0.0.1/", "seconds": 3})json"),
         good_picture, "\"click_url\" is not an http or https address"},
        {"picture with a user part", FakeAnswer::reply(200, AdJson("a", "http://cdn@127.0.0.1/a.png")), good_picture,
         "\"image_url\" is not an http or https address"},
        {"no seconds",
         FakeAnswer::reply(200, R"({"ad_id": 1, "image_url": "http://cdn/a.png", "click_url": "http://x/"})"),
         good_picture, "\"seconds\" is missing or not an integer"},
        {"no time to watch", FakeAnswer::reply(200, AdJson("a", "http://cdn/a.png", 0)), good_picture,
         "\"seconds\" is 0, outside 1 to 600"},
        {"endless", FakeAnswer::reply(200, AdJson("a", "http://cdn/a.png", 86400)), good_picture,
         "\"seconds\" is 86400"},
        {"picture missing", FakeAnswer::reply(200, AdJson("a", "http://cdn/gone.png")), FakeAnswer::reply(404),
         "the picture http://cdn/gone.png of ad a cannot be used"},
        {"picture garbled", FakeAnswer::reply(200, AdJson("a", "http://cdn/bad.png")), FakeAnswer::reply(200, "GIF89a"),
         "the picture http://cdn/bad.png of ad a cannot be used: the answer is not a PNG or JPEG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install();   // a new SDK: the last failure is not answered from memory
        Serve("reward", c.ad);
        // Both addresses get the case's answer, since a case asks for at most one of them.
        service->route(Method::Get, "http://cdn/gone.png", c.picture);
        service->route(Method::Get, "http://cdn/bad.png", c.picture);
        MaybeError error;
        auto ad = LoadRewarded(&error);
        EXPECT_FALSE(ad);
        ASSERT_TRUE(error);
        EXPECT_NE(error->text().find(c.expected), std::string::npos) << error->text();
    }
    // None of the failures may leave an ad counted as loaded or a cover over the game.
    EXPECT_EQ(sdk().state().rewarded, FullScreenState::None);
    EXPECT_FALSE(sdk().covers_game());
}

TEST_F(HouseAdsTest, TheInterstitialCoversTheGameAndItsCloseButtonAppearsAfterAShortDelay) {
    Serve("inter", FakeAnswer::reply(200, AdJson("i1")));
    auto ad = LoadInterstitial();
    ASSERT_TRUE(ad);
    ad->show();
    EXPECT_TRUE(sdk().covers_game());
    EXPECT_EQ(sdk().state().interstitial, FullScreenState::Showing);
    EXPECT_TRUE(Shown("interstitial"));
    ASSERT_NE(Layer("interstitial", "picture"), nullptr);
    // The downloaded picture is registered as a sprite under a generated name, so the node must
    // carry that name and the sprite table must hold its picture.
    EXPECT_EQ(Layer("interstitial", "picture")->image->sprite, "ads/picture1");
    EXPECT_NE(engine.sprites().picture("ads/picture1"), nullptr);
    EXPECT_FALSE(ad->can_show()) << "an ad shows once";
    // The ad has to be the topmost modal, which is what keeps taps from reaching the nodes beneath
    // it.
    EXPECT_EQ(engine::ui::top_modal(root), Layer("interstitial"));

    // The two waits end 0.1 s before and 0.05 s after the delay, leaving a few frames of margin on
    // both sides for rounding.
    Seconds(engine::ads::kInterstitialCloseDelay - 0.1);
    EXPECT_FALSE(Shown("interstitial", "close"));
    Seconds(0.15);
    ASSERT_TRUE(Shown("interstitial", "close"));
    // The tap closes the ad at once: the checks that follow run without another frame.
    EXPECT_EQ(engine::ui::tap(*Layer("interstitial", "close")), engine::ui::TapResult::Handled);
    EXPECT_FALSE(Shown("interstitial"));
    EXPECT_FALSE(sdk().covers_game());
    EXPECT_EQ(sdk().state().interstitial, FullScreenState::None);
    Frames(1);
    // An ad that is shown and closed reports its impression only. Closing it is not an event.
    EXPECT_EQ(Events(), (std::vector<std::string>{R"({"ad_id":"i1","event":"impression"})"}));
}

TEST_F(HouseAdsTest, TheRewardIsEarnedOnceWhenTheCountdownEndsWhileTheAdIsOpen) {
    Serve("reward", FakeAnswer::reply(200, AdJson("r1", "http://cdn/r.png", 3)));
    auto ad = LoadRewarded();
    ASSERT_TRUE(ad);
    int rewards = 0;
    // The handler counts its calls, so a reward given twice would show up as 2.
    ad->show([&](const engine::ads::Reward&) { ++rewards; });
    EXPECT_TRUE(Shown("rewarded", "close")) << "a rewarded ad can be closed at any time";
    EXPECT_EQ(Layer("rewarded", "countdown")->first_text()->text, "3");
    Seconds(1);
    EXPECT_EQ(Layer("rewarded", "countdown")->first_text()->text, "2");
    // Brings the time shown to 2.9 s of the ad's 3, just short of the reward. The next 0.2 s
    // crosses the end.
    Seconds(1.9);
    EXPECT_EQ(rewards, 0);
    Seconds(0.2);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(Layer("rewarded", "countdown")->first_text()->text, "0");
    // Stays on the ad well past the end, to show that the reward does not repeat in later frames.
    Seconds(2);
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(sdk().covers_game()) << "the ad stays until the player closes it";
    engine::ui::tap(*Layer("rewarded", "close"));
    EXPECT_FALSE(sdk().covers_game());
    Frames(1);
    // The order matters here: the impression is reported when the ad opens and the reward when the
    // countdown ends.
    EXPECT_EQ(Events(), (std::vector<std::string>{R"({"ad_id":"r1","event":"impression"})",
                                                  R"({"ad_id":"r1","event":"reward"})"}));
}

TEST_F(HouseAdsTest, ClosingARewardedAdEarlyEarnsNothingAndTheBackKeyClosesBothFormats) {
    Serve("reward", FakeAnswer::reply(200, AdJson("r1", "http://cdn/r.png", 3)));
    Serve("inter", FakeAnswer::reply(200, AdJson("i1")));
    int rewards = 0;
    auto rewarded = LoadRewarded();
    rewarded->show([&](const engine::ads::Reward&) { ++rewards; });
    // One second in, the countdown of 3 still has two to go when the back key closes the ad.
    Seconds(1);
    engine.device().release_back_key();
    Frames(1);
    EXPECT_FALSE(sdk().covers_game());
    // Runs past the moment the countdown would have ended, so a timer that outlived the closed ad
    // would be caught.
    Seconds(5);
    EXPECT_EQ(rewards, 0);

    auto interstitial = LoadInterstitial();
    interstitial->show();
    // The key works in the very first frame, without waiting for the close button to appear.
    engine.device().release_back_key();
    Frames(1);
    EXPECT_FALSE(sdk().covers_game());
}

TEST_F(HouseAdsTest, APressOnAnAdOpensItsClickAddressAndIsReported) {
    Serve("inter", FakeAnswer::reply(200, AdJson("i1")));
    Serve("strip", FakeAnswer::reply(200, AdJson("b1")));
    auto banner = sdk().create_banner("strip", engine::ads::BannerSize::Standard, engine::ads::BannerPosition::Bottom);
    // No frames are run here, because those inside LoadInterstitial carry the banner's load to its
    // end as well.
    banner->load(AdRequest{});
    auto ad = LoadInterstitial();
    ad->show();
    // The banner is under the full-screen ad: a tap reaches only the ad.
    EXPECT_EQ(engine::ui::tap(*Layer("banner")), engine::ui::TapResult::Ignored);
    EXPECT_EQ(engine::ui::tap(*Layer("interstitial")), engine::ui::TapResult::Handled);
    // Closing the full-screen ad uncovers the banner, so the same tap that was ignored above is
    // handled below.
    engine.device().release_back_key();
    Frames(1);
    EXPECT_EQ(engine::ui::tap(*Layer("banner")), engine::ui::TapResult::Handled);
    // The addresses come in the order of the presses. The ignored tap left none, or b1 would stand
    // first.
    EXPECT_EQ(engine.device().take_opened_urls(),
              (std::vector<std::string>{"https://example.org/i1", "https://example.org/b1"}));
    Frames(1);
    const auto events = Events();
    // Looks for each click anywhere in the list, since the impressions of both ads are in it too.
    EXPECT_NE(std::find(events.begin(), events.end(), R"({"ad_id":"i1","event":"click"})"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), R"({"ad_id":"b1","event":"click"})"), events.end());
}

TEST_F(HouseAdsTest, TheGameTurnsDownAdsItHasNoUseForAndTakesTheClicksOfItsOwn) {
    Serve("inter", FakeAnswer::reply(200, AdJson("mine")));
    Serve("reward", FakeAnswer::reply(200, AdJson("mine")));
    // Both units serve an ad with this same click address, so only the format can explain why one
    // is turned down and the other is not.
    wanted = [](const std::string& url) { return url != "https://example.org/mine"; };
    MaybeError error;
    EXPECT_FALSE(LoadInterstitial(&error));
    ASSERT_TRUE(error);
    // An ad turned down carries the same code as a service with no ad to show. Only the message
    // tells them apart.
    EXPECT_EQ(error->code, 3);
    EXPECT_NE(error->message.find("already has"), std::string::npos) << error->message;
    EXPECT_EQ(RequestsTo("http://cdn/a.png"), 0) << "no picture for an ad turned down";
    auto rewarded = LoadRewarded();
    ASSERT_TRUE(rewarded) << "a rewarded ad is never turned down: it is the player's help";

    wanted = nullptr;
    Seconds(5);   // the unit turned down is held back as after any failed load
    std::vector<std::string> taken;
    // Returning true means that the game has dealt with the click itself. The address then does
    // not go to the device, and the ad closes so that the player sees where the game has led.
    on_click = [&](const std::string& url) {
        taken.push_back(url);
        return true;
    };
    auto ad = LoadInterstitial();
    ASSERT_TRUE(ad);
    ad->show();
    EXPECT_EQ(engine::ui::tap(*Layer("interstitial")), engine::ui::TapResult::Handled);
    EXPECT_EQ(taken, std::vector<std::string>{"https://example.org/mine"});
    EXPECT_TRUE(engine.device().take_opened_urls().empty());
    EXPECT_FALSE(Shown("interstitial")) << "the game took the player elsewhere";
    Frames(1);
    const auto events = Events();
    // The click is reported even though the game took it.
    EXPECT_NE(std::find(events.begin(), events.end(), R"({"ad_id":"mine","event":"click"})"), events.end());
}

// An ads service with nothing to show is not asked again and again: after a failed load, loads
// of that unit fail at once from memory, for 5 s, then 10, 20 ... at most 5 minutes, until one
// succeeds. Another unit is asked as before.
TEST_F(HouseAdsTest, AfterAFailedLoadTheUnitIsAnsweredFromMemoryForAGrowingDelay) {
    // The rewarded loads carry a keyword and these do not, so the full addresses differ in more
    // than the unit.
    const std::string inter = "http://ads/v1/ads/inter?format=interstitial&lang=en";
    const std::string reward = "http://ads/v1/ads/reward?format=rewarded&kw=game&lang=en";
    Serve("inter", FakeAnswer::reply(204));
    Serve("reward", FakeAnswer::reply(204));
    MaybeError error;
    EXPECT_FALSE(LoadInterstitial(&error));
    EXPECT_EQ(RequestsTo(inter), 1);
    // Each load runs three frames, so thirty make 90 frames, or one second, well inside the first
    // delay of 5 s.
    for (int i = 0; i < 30; ++i) {   // about a second of loads, one every three frames
        error.reset();
        EXPECT_FALSE(LoadInterstitial(&error));
    }
    ASSERT_TRUE(error);
    // The message keeps the first failure's text and adds the length of the whole delay, still 5 s
    // after a second has passed, not the time left.
    EXPECT_EQ(error->text(), "Code: 3, Message: no ad to show: GET " + inter +
                                 " answered 204 (not asked again for 5 s after a failed load)");
    EXPECT_EQ(RequestsTo(inter), 1);
    EXPECT_FALSE(LoadRewarded());
    EXPECT_EQ(RequestsTo(reward), 1) << "another unit is asked";
    Serve("strip", FakeAnswer::reply(204));
    auto banner = sdk().create_banner("strip", engine::ads::BannerSize::Standard, engine::ads::BannerPosition::Bottom);
    for (int i = 0; i < 3; ++i) {
        banner->load(AdRequest{});
        Frames(3);
    }
    EXPECT_EQ(RequestsTo("http://ads/v1/ads/strip?format=banner&lang=en"), 1) << "a banner's unit is held back too";

    // Counts the requests expected so far for the interstitial unit: one from the first load, then
    // one more in each round below.
    int asked = 1;
    // Each round loads once about 2 s before the delay ends, which must be answered from memory,
    // and once just after, which must reach the service. That request fails too and so starts the
    // next, doubled delay. Doubling 160 would give 320, which the limit cuts to 300, and the
    // second 300 shows that the delay stays there.
    for (const double delay : {5.0, 10.0, 20.0, 40.0, 80.0, 160.0, 300.0, 300.0}) {
        SCOPED_TRACE(delay);
        Seconds(delay - 2);
        EXPECT_FALSE(LoadInterstitial());
        EXPECT_EQ(RequestsTo(inter), asked);
        Seconds(2);
        // The failure of this load starts the next delay, whose length the following round
        // measures.
        EXPECT_FALSE(LoadInterstitial());
        EXPECT_EQ(RequestsTo(inter), ++asked);
    }

    // A load that succeeds ends it: the next failure holds back for 5 s again.
    Seconds(300);
    Serve("inter", FakeAnswer::reply(200, AdJson("i1")));
    EXPECT_TRUE(LoadInterstitial());
    Serve("inter", FakeAnswer::reply(204));
    EXPECT_FALSE(LoadInterstitial());
    // One request for the load that succeeded and one for the failure after it, which was asked at
    // once because the success had cleared the delay.
    asked += 2;
    // Four seconds are still inside a delay of 5 s, and the 1.5 s added below go past it. Had the
    // delay stayed at 300 s, the last load would not reach the service.
    Seconds(4);
    EXPECT_FALSE(LoadInterstitial());
    EXPECT_EQ(RequestsTo(inter), asked);
    Seconds(1.5);
    EXPECT_FALSE(LoadInterstitial());
    EXPECT_EQ(RequestsTo(inter), asked + 1);
}

// The scheme of an address is read in any case, as the notice's link is.
TEST_F(HouseAdsTest, AnAdWhoseAddressesAreWrittenInCapitalsLoadsAndOpens) {
    // Routed on its own because the fixture's picture route is written in small letters.
    service->route(Method::Get, "HTTP://CDN/A.PNG", FakeAnswer::reply(200, PngBytes()));
    Serve("inter",
          FakeAnswer::reply(
              200, R"({"ad_id": "c1", "image_url": "HTTP://CDN/A.PNG", "click_url": "HTTPS://EXAMPLE.ORG/C1"})"));
    auto ad = LoadInterstitial();
    ASSERT_TRUE(ad);
    ad->show();
    EXPECT_EQ(engine::ui::tap(*Layer("interstitial")), engine::ui::TapResult::Handled);
    // The address is opened exactly as the service wrote it, with its capitals kept.
    EXPECT_EQ(engine.device().take_opened_urls(), std::vector<std::string>{"HTTPS://EXAMPLE.ORG/C1"});
}

TEST_F(HouseAdsTest, TheBannerShowsInTheBottomStripOnceLoadedAndKeepsItsAdWhenAReloadFails) {
    Serve("strip", FakeAnswer::reply(200, AdJson("b1")));
    auto banner = sdk().create_banner("strip", engine::ads::BannerSize::Standard, engine::ads::BannerPosition::Bottom);
    // Creating the banner shows nothing. It appears only once an ad and its picture have loaded.
    EXPECT_FALSE(sdk().state().banner_shown);
    banner->load(AdRequest{{"game"}});
    Frames(3);
    ASSERT_TRUE(sdk().state().banner_shown);
    EXPECT_TRUE(Shown("banner"));
    // The lower edge of the banner has to meet the root's height of 1920 set in SetUp.
    EXPECT_EQ(Layer("banner")->rect.y + Layer("banner")->rect.height, 1920);
    EXPECT_EQ(sdk().banner_strip_height(), engine::ads::kBannerStripHeight);
    EXPECT_FALSE(sdk().covers_game()) << "a banner covers no game";

    // The service now has no ad for this unit, and the ad already on screen stays instead of
    // leaving an empty strip.
    Serve("strip", FakeAnswer::reply(204));
    banner->load(AdRequest{{"game"}});
    Frames(3);
    EXPECT_TRUE(sdk().state().banner_shown);
    banner->hide();
    // A hidden banner takes no height. Its ad is kept, so show brings it back without another
    // load.
    EXPECT_EQ(sdk().banner_strip_height(), 0);
    banner->show();
    EXPECT_TRUE(Shown("banner"));
    banner->destroy();
    EXPECT_FALSE(Shown("banner"));
    EXPECT_EQ(sdk().banner_strip_height(), 0);
    // Loading after destroy is allowed but has no effect, unlike loading after hide.
    banner->load(AdRequest{});
    Frames(3);
    EXPECT_FALSE(Shown("banner")) << "a destroyed banner stays gone";
    Frames(1);
    // Hiding and showing the same ad again does not count as a second impression.
    EXPECT_EQ(Events(), (std::vector<std::string>{R"({"ad_id":"b1","event":"impression"})"}));
}

TEST_F(HouseAdsTest, NoFullScreenAdShowsOverAnotherOrOverTheConsentForm) {
    Serve("inter", FakeAnswer::reply(200, AdJson("i1")));
    auto first = LoadInterstitial();
    // Both ads are loaded before either is shown, so the second is refused only because the first
    // is on screen.
    auto second = LoadInterstitial();
    first->show();
    EXPECT_FALSE(second->can_show());
    // Calling show in spite of can_show does nothing, and it does not use up the ad: once the
    // first is closed, the second can still be shown.
    second->show();
    EXPECT_EQ(engine::ui::top_modal(root), Layer("interstitial"));
    engine.device().release_back_key();
    Frames(1);
    EXPECT_TRUE(second->can_show());
}

TEST_F(HouseAdsTest, AnAdOrLayerLeftBehindByItsSdkDoesNothing) {
    Serve("inter", FakeAnswer::reply(200, AdJson("i1")));
    auto ad = LoadInterstitial();
    // The test still holds the ad through its shared pointer, so the ad outlives the SDK that made
    // it and has to cope with being used afterwards.
    engine.set_ads(nullptr);
    engine::ui::collect_destroyed();
    EXPECT_FALSE(ad->can_show());
    ad->show();
    // The layer has left the tree and its class has left the registry, so lookups such as Layer
    // find nothing from the old SDK.
    EXPECT_EQ(root.find_child("AdsLayer"), nullptr);
    EXPECT_EQ(engine.registry().find_class("AdsLayer"), nullptr);
    // A new SDK can be built on the same root once the old one is gone.
    Install();
}

// Consent.

struct ConsentTest : HouseAdsTest {
    // An entry without an error stands for success, so the sizes tell how often the handlers ran
    // and the entries how each call ended.
    std::vector<MaybeError> updates, dismissals;
    std::shared_ptr<engine::ads::ConsentForm> form;

    // Asks for consent information and runs two frames, enough for the answer to arrive and the
    // handler to add its entry to updates. Tests that update more than once clear the list first.
    void Update(engine::ads::DebugGeography geography = engine::ads::DebugGeography::Eea) {
        engine::ads::ConsentRequestParameters parameters;
        parameters.debug_geography = geography;
        parameters.test_device_hashed_ids = {"0123456789ABCDEF0123456789ABCDEF"};
        sdk().request_consent_info_update(parameters, [this](MaybeError error) { updates.push_back(error); });
        Frames(2);
    }
    // Leaves the form on screen and unanswered, with its dismissal noted later. The assertion only
    // returns from this helper, so after a failure the calling test carries on without a form.
    void LoadAndShowForm() {
        sdk().load_consent_form([this](auto loaded, MaybeError) { form = loaded; });
        Frames(1);
        ASSERT_TRUE(form);
        form->show([this](MaybeError error) { dismissals.push_back(error); });
    }
};

TEST_F(ConsentTest, TheServiceDecidesTheStatusAndTheFormAsksInThePlayersLanguage) {
    // The full address is routed, so the update succeeds only if the request carries both the
    // region and the test device's id in this form.
    service->route(Method::Get, "http://ads/v1/consent?geo=eea&device=0123456789ABCDEF0123456789ABCDEF",
                   FakeAnswer::reply(200, R"({"status": "required", "form_available": true})"));
    EXPECT_EQ(sdk().consent_status(), ConsentStatus::Unknown);
    Update();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0]);
    EXPECT_EQ(sdk().consent_status(), ConsentStatus::Required);
    EXPECT_TRUE(sdk().is_consent_form_available());

    LoadAndShowForm();
    EXPECT_TRUE(sdk().state().consent_form_shown);
    EXPECT_TRUE(sdk().covers_game());
    EXPECT_EQ(Layer("consent", "card")->find_child("title")->first_text()->text, "Ads and your privacy");
    EXPECT_EQ(Layer("consent", "accept")->first_text()->text, "Accept");
    EXPECT_EQ(Layer("consent", "decline")->first_text()->text, "Decline");
    // Unlike the two full-screen ads, the form does not close on the back key.
    engine.device().release_back_key();
    Frames(1);
    EXPECT_TRUE(sdk().state().consent_form_shown) << "the form wants an answer";

    EXPECT_EQ(engine::ui::tap(*Layer("consent", "accept")), engine::ui::TapResult::Handled);
    EXPECT_FALSE(sdk().state().consent_form_shown);
    EXPECT_EQ(sdk().consent_status(), ConsentStatus::Obtained);
    // Accepting is saved as 1, and the next test finds declining saved as 2.
    EXPECT_EQ(engine.prefs().get_int(engine::ads::kConsentChoiceKey), 1);
    EXPECT_TRUE(dismissals.empty()) << "handlers come at the next poll";
    Frames(1);
    ASSERT_EQ(dismissals.size(), 1u);
    EXPECT_FALSE(dismissals[0]);
}

TEST_F(ConsentTest, AnAnswerKeptOnTheDeviceStandsAtTheNextLaunch) {
    service->route_prefix(Method::Get, "http://ads/v1/consent?",
                          FakeAnswer::reply(200, R"({"status": "required", "form_available": true})"));
    Update();
    LoadAndShowForm();
    engine::ui::tap(*Layer("consent", "decline"));
    // Declining counts as an answer too, and is what the new SDK below finds in the preferences.
    EXPECT_EQ(engine.prefs().get_int(engine::ads::kConsentChoiceKey), 2);

    Install();   // a new launch on the same saved preferences
    updates.clear();
    Update();
    // The service still answers "required", so the status can only come from the answer saved on
    // the device.
    EXPECT_EQ(sdk().consent_status(), ConsentStatus::Obtained);
}

TEST_F(ConsentTest, TheFormAndItsAnswersFollowTheGamesLanguageAndFallBackToFrench) {
    service->route_prefix(Method::Get, "http://ads/v1/consent?",
                          FakeAnswer::reply(200, R"({"status": "required", "form_available": true})"));
    struct Case {
        // The game's language number, as returned by the language option.
        int id;
        const char *title, *accept, *decline, *not_personalised;
    };
    // Ids 0 and 42 expect the same French texts: the first is French itself, the second is unknown
    // and falls back to it.
    const Case cases[] = {
        {0, "Publicités et vie privée", "Accepter", "Refuser", "ne sont pas personnalisées"},
        {1, "Ads and your privacy", "Accept", "Decline", "not personalised"},
        {2, "Anuncios y privacidad", "Aceptar", "Rechazar", "No están personalizados"},
        {3, "Werbung und Datenschutz", "Zustimmen", "Ablehnen", "nicht personalisiert"},
        {4, "Pubblicità e privacy", "Accetto", "Rifiuto", "Non sono personalizzate"},
        {5, "Anúncios e privacidade", "Aceitar", "Recusar", "Não são personalizados"},
        {42, "Publicités et vie privée", "Accepter", "Refuser", "ne sont pas personnalisées"},
    };
    // One update is enough for all the languages, because the form can be loaded again after it
    // has been answered.
    Update();
    for (const Case& item : cases) {
        // Set before the form is loaded and shown, so its texts have to follow without a new SDK.
        language = item.id;
        LoadAndShowForm();
        const Node* card = Layer("consent", "card");
        EXPECT_EQ(card->find_child("title")->first_text()->text, item.title);
        // Only a phrase is looked for, so the rest of the body can be reworded without touching
        // this test.
        EXPECT_NE(card->find_child("body")->first_text()->text.find(item.not_personalised), std::string::npos)
            << item.id;
        EXPECT_EQ(Layer("consent", "accept")->first_text()->text, item.accept);
        EXPECT_EQ(Layer("consent", "decline")->first_text()->text, item.decline);
        // An answer closes the form, which clears the screen for the next language.
        engine::ui::tap(*Layer("consent", "decline"));
    }
}

TEST_F(ConsentTest, AGarbledOrFailedAnswerIsAnErrorThatNamesTheRequest) {
    // The expected text is a part of the error, taken from the reason or from the request it
    // names.
    struct Case {
        FakeAnswer answer;
        std::string expected;
    };
    const Case cases[] = {
        {FakeAnswer::reply(200, "{"), "is not consent information: not valid JSON"},
        {FakeAnswer::reply(200, R"({"status": "maybe", "form_available": true})"), "\"status\" is not"},
        {FakeAnswer::reply(200, R"({"status": "required"})"), "\"form_available\" is missing"},
        {FakeAnswer::reply(503), "the ads service answered 503 to GET http://ads/v1/consent?geo=other"},
        {FakeAnswer::connection_error(), "cannot be reached"},
    };
    for (const Case& c : cases) {
        service->route_prefix(Method::Get, "http://ads/v1/consent?", c.answer);
        updates.clear();
        // This region is sent as geo=other, which the case with the 503 answer expects to find in
        // its message.
        Update(engine::ads::DebugGeography::NotEea);
        ASSERT_EQ(updates.size(), 1u);
        ASSERT_TRUE(updates[0]);
        EXPECT_NE(updates[0]->text().find(c.expected), std::string::npos) << updates[0]->text();
        // A failed update must not leave a form on offer.
        EXPECT_FALSE(sdk().is_consent_form_available());
    }
    // Emptied first, so that a form found afterwards could only come from this load.
    form.reset();
    sdk().load_consent_form([this](auto loaded, MaybeError error) {
        form = loaded;
        updates.push_back(error);
    });
    Frames(1);
    EXPECT_FALSE(form);
    // The handler is called even when there is no form, with an empty pointer and an error, so a
    // caller waiting for it is not left hanging.
    EXPECT_TRUE(updates.back()) << "no form to load";
}

}   // namespace

// The house ads on the real scene: consent, banner, interstitial and rewarded ad as the player
// meets them, and a game that plays on without the ads service.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/house_ads.h"
#include "scene/Look.h"
#include "tests/ads/HouseAdsFixture.h"

namespace emblem {
namespace {

using engine::ui::Node;
using engine::ui::Rect;
using testing::HouseAdsSceneTest;

// Rectangles that do not meet give a width or height of 0, not a negative one. With a from x 0 to
// 10 and b from x 20 to 25, left is 20 and right is 10, and the width is clamped to 0.
Rect Intersect(const Rect& a, const Rect& b) {
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

// Every shown control (a button with something to do) whose visible part overlaps `area`.
void ControlsIn(const Node& node, Rect visible, const Rect& area, std::vector<std::string>& found,
                const std::string& path) {
    // An inactive node hides its whole subtree, so nothing below it is looked at. AdsLayer is left
    // out because the banner would otherwise be found lying over itself.
    if (!node.active || node.name == "AdsLayer") return;
    const std::string here = path + "/" + node.name;
    // The visible area has been narrowed by the clipping nodes above, so a button scrolled out of
    // its list has an empty rectangle here and cannot be reported.
    const Rect own = Intersect(node.placed, visible);
    if (node.button && node.button->interactable && !node.button->on_click.empty()) {
        const Rect overlap = Intersect(own, area);
        // Both sides must be above 0: a button that just touches the edge of the strip is free.
        if (overlap.width > 0 && overlap.height > 0) found.push_back(here);
    }
    // Children may reach beyond a node that does not clip, so only a clipping node narrows the
    // area handed down.
    const Rect inner = node.clip_children ? own : visible;
    for (const auto& child : node.children()) ControlsIn(*child, inner, area, found, here);
}

TEST_F(HouseAdsSceneTest, TheConsentFormShowsInTheEeaAndNotOnceItWasAnswered) {
    const auto store = temp_.path() / "prefs.sqlite";
    // Both launches open the same file, which is how the answer given in the first one reaches the
    // second.
    auto open = [&] {
        auto prefs = engine::try_open_sqlite_prefs(store);
        EXPECT_TRUE(prefs) << (prefs ? "" : prefs.error());
        return prefs.release();
    };
    Start(open());
    Settle();
    ASSERT_TRUE(Shown("consent"));
    EXPECT_EQ(engine().ads().consent_status(), engine::ads::ConsentStatus::Required);
    EXPECT_EQ(Tap(scene().menuManager.panelWelcome->find_child("Card")->find_child("ButtonContinue")->ref()),
              engine::ui::TapResult::Ignored)
        << "the form takes every tap";
    EXPECT_EQ(TapLayer("consent", "accept"), engine::ui::TapResult::Handled);
    Frames(3);
    EXPECT_FALSE(Shown("consent"));

    // The first run is ended before its preferences file is opened again for the second.
    Stop();
    Start(open());   // the next launch
    Settle();
    EXPECT_FALSE(Shown("consent"));
    EXPECT_EQ(engine().ads().consent_status(), engine::ads::ConsentStatus::Obtained);

    geography = "other";
    // Started without the file, so the stored answer plays no part: the form stays away because
    // the status is NotRequired outside the EEA.
    Start();
    Settle();
    EXPECT_FALSE(Shown("consent"));
    EXPECT_EQ(engine().ads().consent_status(), engine::ads::ConsentStatus::NotRequired);
}

TEST_F(HouseAdsSceneTest, TheBannerShowsAtTheBottomAndLeavesEveryControlOfEveryScreenFree) {
    geography = "other";
    Start();
    Settle();
    ASSERT_TRUE(Shown("banner"));
    EXPECT_EQ(Layer("banner")->rect.y + Layer("banner")->rect.height, kCanvasHeight);

    // Every level open (each with its play button), the screens the game fills filled, and
    // every panel open.
    prefs().set_int("LogosFindCountTotal", 200);
    prefs().set_int("LogosFindCountTotalModes", 100);
    game().RefreshUIChoixNivClass();
    game().RefreshUIChoixNivModes();
    game().EnterChoixLogoClass(0);
    game().EnterChoixLogoModes(0);
    game().GenerateGame(0, game().State(false).logos[0], false, false);
    game().GenerateGame(4, game().State(true).logos[0], false, true);
    // ControlsIn passes over inactive nodes, so a panel left closed would go through the check
    // with none of its buttons looked at.
    for (Node* panel : {scene().menuManager.panelParametre.get(), scene().menuManager.panelLangues.get(),
                        scene().menuManager.panelCredits.get(), scene().menuManager.panelWelcome.get(),
                        scene().playfabManager.notifObject.get()}) {
        ASSERT_NE(panel, nullptr);
        panel->active = true;
    }
    Frames(1);

    Node& root = scene().root();
    // The reference canvas, and the taller one of a 390 x 844 window: the strip is on its
    // bottom edge and the top bars on its top one.
    for (const float height : {kCanvasHeight, kCanvasWidth * 844 / 390})
        for (const auto& layer : root.children()) {
            if (layer->name == "AdsLayer") continue;
            SCOPED_TRACE(layer->name + " on a canvas " + std::to_string(height) + " tall");
            const Rect canvas{0, 0, kCanvasWidth, height};
            // This screen in view, every other one off the canvas.
            for (const auto& other : root.children()) {
                // Moved one canvas width to the right, a screen has no visible part left, so
                // whatever ControlsIn reports belongs to the screen under test or to PanelNotice,
                // which stays where it is.
                if (other->name != "AdsLayer" && other->name != "PanelNotice")
                    other->offset_x = other == layer ? 0 : kCanvasWidth;
            }
            for (bool scrolled : {false, true}) {
                // The placed rectangles are results of the layout, so it has to run after the
                // offsets change and before the strip or a button is read.
                engine::ui::update_layout(root, canvas);
                const Rect strip = Layer("banner")->placed;
                EXPECT_EQ(strip.y + strip.height, height);
                if (Node* back = layer->find_child("ButtonBack")) {
                    // The top bar must hold on to the top edge on the taller canvas too, so the
                    // button has to begin within the bar's height.
                    EXPECT_LT(back->placed.y, look::kTopBarHeight);
                }
                if (scrolled) {
                    // Scrolling lists are checked at their end too.
                    std::function<void(Node&)> to_end = [&](Node& node) {
                        if (node.layout.scrolls && !node.children().empty()) {
                            const Node& last = *node.children().back();
                            // The height of the content, from the list's top to the last child's
                            // bottom. Placed positions already include the scroll, so scroll_y is
                            // added back. For a list at 100, 500 high, unscrolled, with padding 20
                            // and a last child at 900 that is 80 high: 900 + 80 + 0 - 100 + 20 =
                            // 900, and the end is at 900 - 500 = 400.
                            const float content = last.placed.y + last.placed.height + node.scroll_y - node.placed.y +
                                                  node.layout.padding;
                            // A list shorter than its view would give a negative value, so it
                            // stays at 0.
                            node.scroll_y = std::max(0.0f, content - node.placed.height);
                        }
                        // Nested lists can be measured before the next layout: a list and its last
                        // child are shifted alike by any scroll above them, so the difference
                        // between them still holds.
                        for (const auto& child : node.children()) to_end(*child);
                    };
                    to_end(*layer);
                    // The new scroll_y values move the children only once the layout has run
                    // again; without this the second check would repeat the first.
                    engine::ui::update_layout(root, canvas);
                }
                std::vector<std::string> covered;
                ControlsIn(root, canvas, strip, covered, "");
                // The message is built only when the check fails, so front() is not called on an
                // empty list.
                EXPECT_TRUE(covered.empty()) << covered.front();
            }
        }

    // Without the banner the lists take the whole height again.
    const float with_banner = game().State(false).grid->rect.height;
    scene().adsManager._bannerView->hide();
    // The lists take their new height during a frame, so the grid is measured after one has run.
    Frames(1);
    EXPECT_EQ(game().State(false).grid->rect.height, with_banner + engine::ads::kBannerStripHeight);
}

TEST_F(HouseAdsSceneTest, TheEighthPuzzleLeftShowsAnInterstitialThatClosesAfterItsDelay) {
    geography = "other";
    Start();
    Settle();
    menu().EnterChoixClassiques();
    game().EnterChoixLogoClass(0);
    for (int leave = 1; leave <= 8; ++leave) {
        TapChild(game().State(false).grid, "1");
        Back();
        // Checked after every leave, so an ad that comes too early fails as surely as one missing
        // at the eighth.
        EXPECT_EQ(Shown("interstitial"), leave == 8) << "after leave " << leave;
    }
    // The close button is hidden until the delay has passed, so at this point the player can
    // neither close the ad nor reach the grid.
    EXPECT_FALSE(Shown("interstitial", "close"));
    EXPECT_EQ(Tap(game().State(false).grid->find_child("1")->ref()), engine::ui::TapResult::Ignored)
        << "the grid under the ad takes no tap";
    // Time is counted at 90 frames to the second; the 2 extra frames carry it past the exact end
    // of the delay.
    Frames(static_cast<int>(engine::ads::kInterstitialCloseDelay * 90) + 2);
    EXPECT_EQ(TapLayer("interstitial", "close"), engine::ui::TapResult::Handled);
    EXPECT_FALSE(Shown("interstitial"));
    // 12 frames are about 0.13 s, enough for two of the reload passes that come every 0.05 s.
    Frames(12);
    EXPECT_TRUE(scene().adsManager.interIsLoaded) << "the reload pass ran once the ad was closed";
}

// After an interstitial, the reload task asks for another every 0.05 s until one comes: a
// service with none to give is asked once per hold-back of the SDK (5 s, then 10 s ...), not 18
// times a second.
TEST_F(HouseAdsSceneTest, AServiceWithNoInterstitialIsNotAskedOnEveryReloadPass) {
    geography = "other";
    Start();
    Settle();
    menu().EnterChoixClassiques();
    game().EnterChoixLogoClass(0);
    for (int leave = 1; leave <= 8; ++leave) {
        TapChild(game().State(false).grid, "1");
        Back();
    }
    ASSERT_TRUE(Shown("interstitial"));
    // Changed only once the first ad is on screen: that one had to load normally, and every
    // request from here on is answered with 204, no content.
    service->route_prefix(Method::Get, "http://ads/v1/ads/interstitial?", FakeAnswer::reply(204));
    // Compares only the start of the address, so the query may hold anything.
    auto asked = [&] {
        return std::count_if(service->requests().begin(), service->requests().end(), [](const auto& request) {
            return request.url.rfind("http://ads/v1/ads/interstitial?", 0) == 0;
        });
    };
    // Taken before the close, so the request that brought the ad on screen is not counted among
    // the reloads.
    const auto before = asked();
    Frames(static_cast<int>(engine::ads::kInterstitialCloseDelay * 90) + 2);
    ASSERT_EQ(TapLayer("interstitial", "close"), engine::ui::TapResult::Handled);
    // 12 seconds lie past the second request, at about 5 s, and short of the third, due at about
    // 15 s. A much longer or shorter wait would change the expected 2.
    Frames(12 * 90);
    EXPECT_FALSE(scene().adsManager.interIsLoaded);
    EXPECT_EQ(asked() - before, 2) << "at the first pass and 5 s later; the next waits 10 s more";
}

TEST_F(HouseAdsSceneTest, ARewardedAdFromThePuzzlesButtonSolvesItWhenItsCountdownEnds) {
    geography = "other";
    Start();
    Settle();
    OpenClassicPuzzle(0);
    ASSERT_EQ(Tap(game().State(false).adButton), engine::ui::TapResult::Handled);
    ASSERT_TRUE(Shown("rewarded"));
    EXPECT_EQ(Layer("rewarded", "countdown")->first_text()->text, "5");
    // 4 of the 5 seconds: the puzzle must still be locked here, so a reward given at the opening
    // of the ad would be caught. The next 92 frames cross the end.
    Frames(4 * 90);
    EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 0);
    Frames(90 + 2);
    EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 1);
    // The reward solves the puzzle on screen as well as in the preferences: the full name stands
    // in the answer although no letter was tapped.
    EXPECT_EQ(TextOf(game().State(false).answerText), testing::FixtureName(false, 1, 0));
    EXPECT_EQ(TapLayer("rewarded", "close"), engine::ui::TapResult::Handled);
    Frames(5);
    EXPECT_NE(TextOf(scene().adsManager.textDebug).find("Recompense"), std::string::npos);
    EXPECT_TRUE(Shown("banner"));
}

TEST_F(HouseAdsSceneTest, ARewardedAdClosedBeforeItsCountdownEndsSolvesNothing) {
    geography = "other";
    Start();
    Settle();
    OpenClassicPuzzle(0);
    Tap(game().State(false).adButton);
    Frames(2 * 90);
    Back();   // the back key closes the ad, not the puzzle
    EXPECT_FALSE(Shown("rewarded"));
    // 5 is the value while a puzzle is open; had the key reached the puzzle as well, it would have
    // changed.
    EXPECT_EQ(menu().where, 5);
    // Runs far beyond the 5 seconds of the countdown, so a countdown still going after the close
    // would show up as a solved puzzle.
    Frames(10 * 90);
    EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 0);
    EXPECT_EQ(TextOf(scene().adsManager.textDebug).find("Recompense"), std::string::npos);
}

TEST_F(HouseAdsSceneTest, WithNoAdsServiceTheGamePlaysOn) {
    // Has to be set before Start(), since the first ads are asked for as the game comes up.
    service_up = false;
    Start();
    Settle();
    EXPECT_FALSE(Shown("consent"));
    EXPECT_FALSE(Shown("banner"));
    OpenClassicPuzzle(0);
    // The button still takes the tap; there is just no ad to show, and nothing covers the game
    // afterwards.
    EXPECT_EQ(Tap(game().State(false).adButton), engine::ui::TapResult::Handled);
    Frames(5);
    EXPECT_FALSE(engine().ads().covers_game());
    // The fixture's first logo is spelt by its first four pool letters.
    for (const char* letter : {"0", "1", "2", "3"}) TapChild(game().State(false).pool, letter);
    EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 1);
    // The puzzle is open when the loop begins, so each pass leaves first and then enters again.
    // That makes eight leaves, the number that would bring an interstitial if one had loaded.
    for (int leave = 0; leave < 8; ++leave) {
        Back();
        TapChild(game().State(false).grid, "0");
    }
    EXPECT_FALSE(engine().ads().covers_game());
    // Matched by its beginning, up to the error code, so the text that follows the code is free to
    // vary.
    bool logged = false;
    for (const auto& line : TakeLog())
        logged = logged || line.text.rfind("Rewarded ad failed to load an ad with error : Code: 2", 0) == 0;
    EXPECT_TRUE(logged);
}

}   // namespace
}   // namespace emblem

namespace emblem {
namespace {

// The default house ads promote what the player does not have yet: the special mode until it
// is opened, sharing until the screenshot control is used.
class HouseAdsForThePlayerTest : public HouseAdsSceneTest {
protected:
    // After the fixture's own set-up, each format gets a fixed ad whose link ends in what it
    // promotes: #emblem=modes for the banner and #emblem=share for the interstitial.
    void BeforeStart() override {
        HouseAdsSceneTest::BeforeStart();
        for (const auto& [format, target] : {std::pair{"banner", "modes"}, std::pair{"interstitial", "share"}}) {
            // The route covers every address that begins this way, so the ad is the same whatever
            // language or keyword the query carries.
            service->route_prefix(
                Method::Get, std::string("http://ads/v1/ads/") + format + "?",
                FakeAnswer::reply(200, std::string(R"({"ad_id": ")") + target +
                                           R"(", "image_url": "http://ads/pictures/)" + format +
                                           R"(.png", "click_url": "https://games.test/emblem#emblem=)" + target +
                                           R"(", "seconds": 0})"));
        }
    }
};

TEST_F(HouseAdsForThePlayerTest, TheSpecialModeAdOpensTheModeAndGoesOnceTheModeWasSeen) {
    Start();
    Settle();
    // No geography is chosen here, so the consent form is up and takes every tap until it is
    // answered.
    TapLayer("consent", "accept");
    menu().ContinueWelcome();
    Frames(2);
    ASSERT_TRUE(Shown("banner"));
    EXPECT_EQ(TapLayer("banner"), engine::ui::TapResult::Handled);
    EXPECT_EQ(menu().where, 6) << "the ad took the player to the special mode";
    // The link is a web address, yet nothing was handed to the device to open: the game acts on
    // the part after # itself.
    EXPECT_TRUE(engine().device().take_opened_urls().empty());
    Frames(1);
    EXPECT_EQ(prefs().get_int("HouseAdsModesOpened"), 1);
    menu().QuitChoixModes();
    // The route still offers the same ad, so when no banner appears it is because the stored
    // HouseAdsModesOpened rules it out, not because the service had none.
    scene().adsManager.DestroyAd();   // a new banner is asked for: the mode is no news any more
    Frames(4);
    EXPECT_FALSE(Shown("banner"));
}

TEST_F(HouseAdsSceneTest, ChoosingALanguageAsksForABannerInThatLanguage) {
    Start();
    Settle();
    auto banner_requests = [&] {
        std::vector<std::string> urls;
        for (const auto& request : service->requests())
            if (request.url.rfind("http://ads/v1/ads/banner?", 0) == 0) urls.push_back(request.url);
        return urls;
    };
    // Exactly one request at the start gives the later count its meaning: the second can only come
    // from the change of language.
    ASSERT_EQ(banner_requests().size(), 1u);
    EXPECT_EQ(banner_requests().back(), "http://ads/v1/ads/banner?format=banner&kw=game&lang=fr");
    scene().xmlReader.ValueChangeCheck(3);
    Frames(2);
    ASSERT_EQ(banner_requests().size(), 2u);
    EXPECT_EQ(banner_requests().back(), "http://ads/v1/ads/banner?format=banner&kw=game&lang=de");
    // Further frames with no new choice, to catch a request that would be repeated on every frame.
    Frames(5);
    EXPECT_EQ(banner_requests().size(), 2u) << "once per change";
}

TEST_F(HouseAdsForThePlayerTest, TheSharingAdTakesAScreenshotInAPuzzleAndGoesOnceSharingWasUsed) {
    Start();
    Settle();
    TapLayer("consent", "accept");
    // The puzzle stays open for the rest of the test, because the sharing ad captures the puzzle
    // on screen.
    OpenClassicPuzzle(0);
    ASSERT_TRUE(scene().adsManager.interIsLoaded) << "the start loads one";
    // Called directly instead of leaving a puzzle eight times, which counts the same but would end
    // outside the puzzle.
    for (int i = 0; i < 8; ++i) scene().adsManager.showInter();
    ASSERT_TRUE(Shown("interstitial"));
    EXPECT_EQ(TapLayer("interstitial"), engine::ui::TapResult::Handled);
    EXPECT_FALSE(Shown("interstitial"));
    // Taking the request shows that the tap asked for a screenshot under this file name. The
    // preference is written in the frame that follows, hence the Frames(1) before it is read.
    EXPECT_EQ(engine().device().take_capture_request(), std::optional<std::string>("Screen.png"));
    Frames(1);
    EXPECT_EQ(prefs().get_int("HouseAdsShared"), 1);
    Frames(12);   // the reload passes ask again: the sharing ad is no news any more
    EXPECT_FALSE(scene().adsManager.interIsLoaded);
}

}   // namespace
}   // namespace emblem

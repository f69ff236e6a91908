// The operators' notice: what the player sees as the text task and the picture task fill it,
// its link button, its colours, and title data that is incomplete or missing.
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/engine.h"
#include "tests/online/Services.h"

namespace emblem::testing {
namespace {

using engine::http::FakeAnswer;
using engine::http::Method;

// A host of its own, apart from the backend's, lets the tests pick out picture requests by address
// prefix.
constexpr const char* kPictureUrl = "http://pictures.test/notice.png";

class NoticeTest : public OnlineTest {
protected:
    PlayfabManager& notices() { return scene().playfabManager; }

    // Replaces the whole title data, so single keys have to be changed after this call and before
    // Start(), because the game asks for the data right after its login. Flag and colour are texts
    // like the other values; the defaults give no link button and colour 0.
    void SetNotice(const std::string& image, const std::string& button = "0", const std::string& colour = "0") {
        services.titleData = {{"Notif2Text", "New logos this week"}, {"Notif2IsAfficheButton", button},
                              {"Notif2CouleurText", colour},         {"Notif2LienButton", "https://example.org/news"},
                              {"Notif2ButtonText", "Read more"},     {"Notif2LienImage", image}};
    }
    // Returns the raw file bytes. Binary mode matters, since the same bytes are served as the
    // answer and later compared with what the sprite store holds.
    std::string Png() {
        WriteTinyPng(temp_.path() / "notice.png", {30, 120, 200});
        std::ifstream in(temp_.path() / "notice.png", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // An empty reference counts as not shown. Only the node's own flag is read, not its parents',
    // so a child of a closed panel can still count as shown.
    static bool Shown(const engine::ui::NodeRef& node) { return node && node->active; }
    // What is shown: the panel, the picture, the close button over the picture, the one below.
    std::string State() {
        // The names are joined by single spaces in this fixed order, so expected states must list
        // them the same way; an empty string means that none of the four is active.
        std::string state;
        for (auto [node, name] : {std::pair{&notices().notifObject, "notice"},
                                  {&notices().rawImageNotif, "picture"},
                                  {&notices().buttonCloseImage, "close-picture"},
                                  {&notices().buttonCloseNoImage, "close"}}) {
            if (Shown(*node)) state += state.empty() ? name : std::string(" ") + name;
        }
        return state;
    }
    // Gives an empty text both when the picture node is missing and when it has no image, so
    // callers need no null checks.
    std::string ImageOfSprite() {
        const engine::ui::Image* image = notices().rawImageNotif ? notices().rawImageNotif->image_at(0) : nullptr;
        return image ? image->sprite : "";
    }
    // Runs until `seconds` after start.
    void Until(double seconds) { Seconds(seconds - engine().runtime().time()); }
};

// Two tasks race to open the notice. The text task opens it after about 2.5 s whatever happens,
// while the picture task opens it sooner, as soon as it knows whether there is a picture. A
// picture that comes later is put into the open notice, and the close button changes with it.
TEST_F(NoticeTest, TheTextTaskAndThePictureTaskOpenTheNoticeAsThePictureAllows) {
    struct Case {
        const char* what;
        std::string image;
        FakeAnswer picture;
        std::vector<std::pair<double, std::string>> seen;   // (seconds after start, state)
        std::vector<std::string> markers;                   // the tasks' error-log lines, in order
    };
    const std::string png = Png();
    // Among the markers, "1" stands between the text task's two lines in every case. The picture
    // task adds "2" for an empty link, "4" when the picture arrives and "3" when it cannot be had.
    // With an answer after 1 s the "4" comes before the "1", with one after 4 s it comes last.
    const Case cases[] = {
        {"no picture",
         "",
         FakeAnswer::reply(200, png),
         {{0.5, "notice close"}, {2.7, "notice close"}},
         {"Show notif sans RawImage avant", "2", "1", "Show notif sans RawImage after"}},
        {"picture within 2.5 s",
         kPictureUrl,
         FakeAnswer::reply(200, png).after(1),
         {{0.5, ""}, {1.2, "notice picture close-picture"}, {2.7, "notice picture close-picture"}},
         {"Show notif sans RawImage avant", "4", "1", "Show notif sans RawImage after"}},
        {"picture after 2.5 s",
         kPictureUrl,
         FakeAnswer::reply(200, png).after(4),
         {{2.0, ""}, {2.7, "notice close"}, {4.5, "notice picture close-picture"}},
         {"Show notif sans RawImage avant", "1", "Show notif sans RawImage after", "4"}},
        {"picture refused",
         kPictureUrl,
         FakeAnswer::reply(404, "gone").after(1),
         {{0.5, ""}, {1.2, "notice close"}, {2.7, "notice close"}},
         {"Show notif sans RawImage avant", "HTTP/1.1 404", "3", "1", "Show notif sans RawImage after"}},
        {"not a picture",
         kPictureUrl,
         FakeAnswer::reply(200, "<html>").after(1),
         {{1.2, "notice close"}},
         {"Show notif sans RawImage avant", "the answer is not a PNG or JPEG picture", "3", "1",
          "Show notif sans RawImage after"}},
        {"not a web address",
         "file:///etc/passwd",
         FakeAnswer::reply(200, png),
         {{0.5, "notice close"}},
         {"Show notif sans RawImage avant", "3", "1", "Show notif sans RawImage after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetNotice(c.image);
        // The picture is served even in the cases that must not ask for it, so an unwanted request
        // would succeed and show up in the checks below.
        routes = [&](engine::http::FakeBackend& backend) { backend.route(Method::Get, kPictureUrl, c.picture); };
        Start();
        for (const auto& [at, state] : c.seen) {
            Until(at);
            EXPECT_EQ(State(), state) << "at " << at << " s";
        }
        // Past the slowest answer, which comes after 4 s, so both tasks have logged all their
        // lines.
        Until(5);
        // The error-log lines of the two tasks, from the text task's first one on.
        std::vector<std::string> markers;
        for (const auto& line : Log()) {
            // Once the first marker is stored, the list is no longer empty and each later error
            // line counts. Lines with YIELD are left out, and substr(7) cuts off "error: ", so
            // "error: 4" becomes "4".
            const bool task = !markers.empty() || line == "error: Show notif sans RawImage avant";
            if (task && line.rfind("error: ", 0) == 0 && line.find("YIELD") == std::string::npos)
                markers.push_back(line.substr(7));
        }
        EXPECT_EQ(markers, c.markers);
        EXPECT_EQ(TextOf(notices().textNotif), "New logos this week");
        const bool fetched = !To(Requests(), "http://pictures.test").empty();
        // Only the http address may lead to a request. Neither the empty link nor the file address
        // may reach the network.
        EXPECT_EQ(fetched, c.image == kPictureUrl);
        if (Shown(notices().rawImageNotif)) {
            EXPECT_EQ(ImageOfSprite(), PlayfabManager::kNoticePicture);
            EXPECT_EQ(*engine().sprites().picture(PlayfabManager::kNoticePicture)->bytes, png);
        }
    }
}

// The player's closing wins over the late picture. The test waits until 2.7 s because the text
// task has opened the notice by then, while the picture is due only after 4 s.
TEST_F(NoticeTest, ClosedBeforeThePictureArrivesItStaysClosedWithThePictureInside) {
    SetNotice(kPictureUrl);
    routes = [&](engine::http::FakeBackend& backend) {
        backend.route(Method::Get, kPictureUrl, FakeAnswer::reply(200, Png()).after(4));
    };
    Start();
    Until(2.7);
    EXPECT_EQ(State(), "notice close");
    ASSERT_EQ(Tap(notices().buttonCloseNoImage), engine::ui::TapResult::Handled);
    EXPECT_TRUE(notices().dejaHide);
    Until(5);
    // The panel is closed, yet "close" is still listed, because State() reads each node's own flag
    // and closing the panel did not change the button's.
    EXPECT_EQ(State(), "picture close") << "the picture goes in; the panel and its close buttons are left alone";
}

// The flag is compared as exact text, not read as a number or a truth value, so "01" and " 1" hide
// the button just as "true" does.
TEST_F(NoticeTest, TheLinkButtonShowsForExactlyOneAndOpensItsWebAddressOnce) {
    struct Case {
        const char* flag;
        bool shown;
    };
    for (const Case c : {Case{"1", true}, Case{"true", false}, Case{"01", false}, Case{" 1", false}, Case{"", false}}) {
        SCOPED_TRACE(c.flag);
        SetNotice("", c.flag);
        Start();
        Until(3);
        EXPECT_EQ(Shown(notices().buttonNotif), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(TextOf(notices().buttonNotif), "Read more");
        // Taking the list empties it, so the check after the tap sees that tap's address alone.
        engine().device().take_opened_urls();
        Tap(notices().buttonNotif);
        EXPECT_EQ(engine().device().take_opened_urls(), std::vector<std::string>{"https://example.org/news"});
    }

    // In the second link the part before the @ is user information and the real host follows it.
    // It is refused with the same warning as the script link, although it begins with http.
    for (const char* link : {"javascript:alert(1)", "http://example.org@127.0.0.1/"}) {
        SCOPED_TRACE(link);
        SetNotice("", "1");
        // Has to follow SetNotice, which would put the ordinary link back.
        services.titleData["Notif2LienButton"] = link;
        Start();
        Until(3);
        TakeLog();
        Tap(notices().buttonNotif);
        EXPECT_TRUE(engine().device().take_opened_urls().empty());
        EXPECT_EQ(StartingWith(Log(), "warning: the notice's link is not an http or https address").size(), 1u);
    }
}

TEST_F(NoticeTest, TheMessageTakesItsColourByNumberAndBlackForAnythingElse) {
    // Pointers to members let the table name colours before a manager exists; each is read from
    // the running scene after Start(). "1.0" gives black, not brown, so the whole text must be a
    // known number.
    const std::pair<const char*, engine::ui::Color PlayfabManager::*> cases[] = {
        {"0", &PlayfabManager::black},  {"1", &PlayfabManager::brown}, {"2", &PlayfabManager::red},
        {"3", &PlayfabManager::black},  {"4", &PlayfabManager::black}, {"x", &PlayfabManager::black},
        {"1.0", &PlayfabManager::black}};
    for (const auto& [number, colour] : cases) {
        SCOPED_TRACE(number);
        SetNotice("", "0", number);
        Start();
        Until(1);
        EXPECT_EQ(notices().textNotif->first_text()->color, notices().*colour);
    }
}

// The message is the only key a notice needs. A missing flag hides the link button, a missing
// picture link acts like an empty one, and a missing colour gives black.
TEST_F(NoticeTest, AMessageWithoutTheOtherKeysShowsWithEmptyTextsAndBlack) {
    services.titleData = {{"Notif2Text", "Hello"}};
    Start();
    Until(3);
    EXPECT_EQ(State(), "notice close");
    EXPECT_EQ(TextOf(notices().textNotif), "Hello");
    EXPECT_EQ(notices().textNotif->first_text()->color, notices().black);
    EXPECT_FALSE(Shown(notices().buttonNotif));
}

TEST_F(NoticeTest, NoMessageNoNotice) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> data;
        std::optional<FakeAnswer> answer;   // none: the services' own
        std::vector<std::string> log;
    };
    // An answer without a data map counts as having no message, not as an error, whereas one value
    // that is not a text spoils the whole answer. The empty message comes with a picture link to
    // show that the picture is not fetched without a text.
    const Case cases[] = {
        {"no key", {{"Other", "x"}}, std::nullopt, {"info: No Notif2Text"}},
        {"empty message", {{"Notif2Text", ""}, {"Notif2LienImage", kPictureUrl}}, std::nullopt, {"info: Notif2Text: "}},
        {"no map", {}, FakeAnswer::reply(200, "{}"), {"info: No Notif2Text"}},
        {"refused",
         {},
         FakeAnswer::reply(500, R"({"error": "internal", "message": "down"})"),
         {"info: Got error getting titleData:", "info: 500 internal: down"}},
        {"garbage",
         {},
         FakeAnswer::reply(200, R"({"data": {"Notif2Text": 7}})"),
         {"info: Got error getting titleData:",
          "info: 200 bad_reply: title data answer: the value of \"Notif2Text\" is not a text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.titleData = c.data;
        routes = [&](engine::http::FakeBackend& backend) {
            if (c.answer) backend.route(Method::Get, std::string(kBackend) + "/v1/title-data", *c.answer);
        };
        Start();
        // One frame for the login answer, which sends the title data request, and one for the
        // answer to that.
        Frames(2);
        const auto log = Log();
        // Looks for the expected lines as one unbroken run, so the error's details must directly
        // follow its heading.
        const auto found = std::search(log.begin(), log.end(), c.log.begin(), c.log.end());
        EXPECT_NE(found, log.end()) << ::testing::PrintToString(log);
        // Well past the 2.5 s at which the text task would have opened a notice, so an empty state
        // here means that it was not started at all.
        Until(4);
        EXPECT_EQ(Count(Log(), "error: Show notif sans RawImage avant"), 0);
        EXPECT_EQ(State(), "");
        EXPECT_TRUE(To(Requests(), "http://pictures.test").empty());
    }
}

}   // namespace
}   // namespace emblem::testing

// The engine's HTTP service: requests finish in a later frame, in frame time, and what was
// issued is recorded; pictures are checked before the game sees them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/http_fake.h"
#include "tests/support/PngHeader.h"

namespace {

using engine::http::FakeAnswer;
using engine::http::Method;
using engine::http::Outcome;

// A scene object whose task waits for one request and notes the frame time it resumed at.
class Fetcher : public engine::SceneObject {
public:
    engine::http::Request request;
    std::shared_ptr<engine::http::Transfer> transfer;
    // Stays -1 until Fetch gets past its wait, so a test can tell that nothing has resumed yet.
    double resumed_at = -1;
    // The request is read when the task starts, so a test must fill it before the engine runs.
    void on_first_frame() override { start_task(Fetch()); }

private:
    engine::Task Fetch() {
        // The transfer is kept in a member, not a local, so that a test can read its outcome and
        // text after the task has ended. Holding it also keeps the request alive, since releasing
        // a transfer cancels it.
        transfer = engine().http().start(request);
        co_await engine::wait_for(transfer);
        resumed_at = engine().runtime().time();
    }
};

// The engine owns the fake backend and the fixture keeps a plain pointer to it for adding routes
// and reading requests. Members are destroyed in reverse order, so the fetcher goes while the
// engine it was added to still exists.
struct HttpTest : ::testing::Test {
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    engine::http::FakeBackend* fake = nullptr;
    Fetcher fetcher;

    void SetUp() override {
        auto backend = std::make_unique<engine::http::FakeBackend>();
        // The pointer must be taken before the move, which leaves the unique_ptr empty.
        fake = backend.get();
        engine.http().set_backend(std::move(backend));
        engine.runtime().add(fetcher);
    }
    void run_seconds(double seconds) {
        // The 1e-9 absorbs rounding in the repeated sum. For 0.45 seconds, a sum of 0.4499999999
        // counts as reached; without the slack one more frame would run.
        for (double t = 0; t < seconds - 1e-9; t += engine::Engine::kVirtualFrame)
            engine.run_frame(engine::Engine::kVirtualFrame);
    }
};

TEST_F(HttpTest, AnAnswerArrivesAfterItsDelayInFrameTimeAndTheTaskResumesInThatFrame) {
    fake->route(Method::Post, "http://s/v1/login", FakeAnswer::reply(200, "{}").after(0.5));
    fetcher.request = {Method::Post, "http://s/v1/login", {{"User-Agent", "emblem/1"}}, "{\"a\":1}"};
    engine.start();

    run_seconds(0.45);
    EXPECT_EQ(fetcher.resumed_at, -1);
    EXPECT_EQ(engine.http().in_flight(), 1u);
    // The first run stops at about 0.45 s, short of the 0.5 s delay, and this one goes on to about
    // 0.55 s.
    run_seconds(0.1);
    // The bounds lie close around 0.5, not around the 0.55 where the run ends, so they check that
    // the task resumed in the frame of the answer. The lower one also catches a task that never
    // resumed, whose time is still -1.
    ASSERT_GT(fetcher.resumed_at, 0.49);
    EXPECT_LT(fetcher.resumed_at, 0.52);
    EXPECT_EQ(fetcher.transfer->outcome(), Outcome::Success);
    EXPECT_EQ(fetcher.transfer->text(), "{}");
    // The record holds the method, address and body but no headers, so the header is looked up in
    // the request the fake received.
    EXPECT_EQ(engine.http().take_issued(), (std::vector<std::string>{"POST http://s/v1/login {\"a\":1}"}));
    EXPECT_EQ(fake->requests().at(0).headers.at(0).second, "emblem/1");
}

TEST_F(HttpTest, FailuresComeBackAsTheirKind) {
    struct Case {
        const char* what;
        FakeAnswer answer;
        engine::http::Expect expect;
        Outcome outcome;
        int status;
    };
    // The picture is a header and four zero bytes, with no pixels to speak of. Side 64 must still
    // succeed, so the check goes by the header.
    auto png = [](std::uint32_t side) { return emblem::testing::PngHeader(side, side) + std::string(4, '\0'); };
    // The long body has (1 << 20) + 1 = 1048577 bytes, one more than 1 MiB. A status of 200 does
    // not make a success by itself: the body must also be what the request expects.
    const Case cases[] = {
        {"refused", FakeAnswer::connection_error(), engine::http::Expect::Text, Outcome::ConnectionError, 0},
        {"a server error", FakeAnswer::reply(500, "oops"), engine::http::Expect::Text, Outcome::ProtocolError, 500},
        {"no answer for 30 s", FakeAnswer::never(), engine::http::Expect::Text, Outcome::ConnectionError, 0},
        {"more than 1 MiB", FakeAnswer::reply(200, std::string((1 << 20) + 1, 'x')), engine::http::Expect::Text,
         Outcome::DataProcessingError, 0},
        {"text asked as a picture", FakeAnswer::reply(200, "<html>"), engine::http::Expect::Picture,
         Outcome::DataProcessingError, 200},
        {"a picture too large to draw", FakeAnswer::reply(200, png(20000)), engine::http::Expect::Picture,
         Outcome::DataProcessingError, 200},
        {"a picture", FakeAnswer::reply(200, png(64)), engine::http::Expect::Picture, Outcome::Success, 200},
    };
    engine.start();
    for (const Case& c : cases) {
        // The cases share one address, so the answer of the case before has to go first.
        fake->clear_routes();
        fake->route_prefix(Method::Get, "http://s/", c.answer);
        engine::http::Request request;
        request.url = "http://s/x";
        request.expect = c.expect;
        auto transfer = engine.http().start(request);
        run_seconds(10.1);
        ASSERT_TRUE(transfer->done()) << c.what;
        EXPECT_EQ(transfer->outcome(), c.outcome) << c.what;
        // An unusable body is judged by its outcome and error text. For the other outcomes the
        // status must match too: 0 when no answer came, 500 from the failing server.
        if (c.outcome != Outcome::DataProcessingError) {
            EXPECT_EQ(transfer->status(), c.status) << c.what;
        }
        if (c.outcome != Outcome::Success) {
            EXPECT_FALSE(transfer->error().empty()) << c.what;
        }
    }
}

TEST_F(HttpTest, ReleasingATransferCancelsIt) {
    fake->route(Method::Get, "http://s/slow", FakeAnswer::reply(200, "late").after(1));
    engine.start();
    auto transfer = engine.http().start({Method::Get, "http://s/slow", {}, {}});
    // One frame is far less than the answer's delay of 1 s, so the request is still open when it
    // is released.
    engine.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(engine.http().in_flight(), 1u);
    // This drops the test's hold on the transfer. The count must fall at once, with no frame run
    // in between.
    transfer.reset();
    EXPECT_EQ(engine.http().in_flight(), 0u);
}

// A value that could end a header or the request line never leaves the machine: the request
// fails at once as an answer the game cannot use.
TEST_F(HttpTest, ARequestWithAHeaderOrAddressThatCouldSplitItIsNotSent) {
    // The prefix covers the addresses below, so a request that should not be sent cannot fail
    // merely for want of a route.
    fake->route_prefix(Method::Get, "http://s/", FakeAnswer::reply(200, "ok"));
    engine.start();
    struct Case {
        engine::http::Request request;
        bool sent;
    };
    // The first two rows show that ordinary punctuation passes. The value with a zero byte is
    // given its length, 10, because a string built from a plain literal would end at the zero and
    // leave the harmless "Bearer T".
    const Case cases[] = {
        {{Method::Get, "http://s/a", {{"Authorization", "Bearer abc-_.~+/=="}}, {}}, true},
        {{Method::Get, "http://s/a", {{"User-Agent", "emblem/1.0 (test)"}}, {}}, true},
        {{Method::Get, "http://s/a", {{"Authorization", "Bearer T\r\nX-Planted: 1"}}, {}}, false},
        {{Method::Get, "http://s/a", {{"Authorization", "Bearer T\n"}}, {}}, false},
        {{Method::Get, "http://s/a", {{"Authorization", std::string("Bearer T\0x", 10)}}, {}}, false},
        {{Method::Get, "http://s/a", {{"X-Bad Name", "1"}}, {}}, false},
        {{Method::Get, "http://s/a", {{"Bad:Name", "1"}}, {}}, false},
        {{Method::Get, "http://s/a HTTP/1.1\r\nHost: x\r\n\r\nGET /b", {}, {}}, false},
        {{Method::Get, "http://s/a\tb", {}, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.url + " " + (c.request.headers.empty() ? "" : c.request.headers[0].second));
        // The fake's list grows from row to row, so the difference is compared. take_issued hands
        // over what was recorded and starts afresh, so its size is compared directly.
        const std::size_t before = fake->requests().size();
        auto transfer = engine.http().start(c.request);
        engine.run_frame(engine::Engine::kVirtualFrame);
        EXPECT_EQ(transfer->outcome(), c.sent ? Outcome::Success : Outcome::DataProcessingError);
        EXPECT_EQ(fake->requests().size() - before, c.sent ? 1u : 0u);
        EXPECT_EQ(engine.http().take_issued().size(), c.sent ? 1u : 0u);
        if (!c.sent) {
            // rfind with position 0 matches at the start only, which makes this a test of how the
            // message begins.
            EXPECT_EQ(transfer->error().rfind("the request is not sent: ", 0), 0u) << transfer->error();
        }
    }
}

TEST(OfflineHttp, EveryRequestFailsAsAConnectionErrorAndNothingIsRecordedAsIssued) {
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    engine.start();
    // No backend was set on this engine, unlike in HttpTest, so there is nothing to carry the
    // request.
    auto transfer = engine.http().start({Method::Get, "http://127.0.0.1:8750/lb/x/pipe-get/Temps", {}, {}});
    engine.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(transfer->outcome(), Outcome::ConnectionError);
    EXPECT_TRUE(engine.http().take_issued().empty());
}

}   // namespace

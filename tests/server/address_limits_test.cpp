// The limits per client address: the token buckets on their own, and through the server, with
// the client's address taken from a trusted proxy's X-Forwarded-For.
#include <gtest/gtest.h>

#include "address_limiter.h"
#include "raw_socket.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {
namespace json = boost::json;
using namespace std::chrono_literals;

TEST(AddressLimiterTest, EachAddressGetsItsBurstThenItsRate) {
    struct Take {
        const char* address;
        double at_seconds;
        int wait;   // what take() answers
    };
    struct Case {
        const char* name;
        AddressLimit limit;
        std::vector<Take> takes;
    };
    const Case cases[] = {
        {"a burst of three, then one a second",
         {1, 3},
         {{"a", 0, 0}, {"a", 0, 0}, {"a", 0, 0}, {"a", 0, 1}, {"a", 0.5, 1}, {"a", 1, 0}, {"a", 1, 1}}},
        {"the wait is rounded up to whole seconds", {0.5, 1}, {{"a", 0, 0}, {"a", 0, 2}, {"a", 1.5, 1}, {"a", 2, 0}}},
        {"the tokens refill up to the burst only", {10, 2}, {{"a", 0, 0}, {"a", 100, 0}, {"a", 100, 0}, {"a", 100, 1}}},
        {"addresses do not share a bucket", {1, 1}, {{"a", 0, 0}, {"a", 0, 1}, {"b", 0, 0}, {"a", 0, 1}}},
        {"a burst under one still lets one through", {1, 0}, {{"a", 0, 0}, {"a", 0, 1}}},
        {"a rate of 0 turns the limit off", {0, 1}, {{"a", 0, 0}, {"a", 0, 0}, {"a", 0, 0}}},
        {"a tiny rate waits long but within an int", {1e-12, 1}, {{"a", 0, 0}, {"a", 0, 1000000000}}},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& item : cases) {
        AddressLimiter limiter(item.limit);
        for (std::size_t i = 0; i < item.takes.size(); ++i) {
            const auto& take = item.takes[i];
            const auto at = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(take.at_seconds));
            EXPECT_EQ(limiter.take(take.address, at), take.wait) << item.name << ", take " << i;
        }
    }
}

// Fresh addresses by the hundred thousand must not hand a dry bucket a new burst: the limiter
// forgets the buckets that would be full first, and stays within its bound.
TEST(AddressLimiterTest, AFloodOfNewAddressesNeitherResetsADryBucketNorGrowsWithoutBound) {
    AddressLimiter limiter(AddressLimit{2, 60});
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) ASSERT_EQ(limiter.take("203.0.113.9", now), 0);
    ASSERT_GT(limiter.take("203.0.113.9", now), 0);
    const std::size_t flood = AddressLimiter::kDefaultCapacity + AddressLimiter::kDefaultCapacity / 8;
    for (std::size_t i = 0; i < flood; ++i) {
        const std::string address = "2001:db8::" + std::to_string(i);
        limiter.take(address, now + std::chrono::microseconds(i));
    }
    EXPECT_LE(limiter.size(), AddressLimiter::kDefaultCapacity);
    const auto after = now + std::chrono::microseconds(flood);   // 0.3 s: not yet one token back
    EXPECT_GT(limiter.take("203.0.113.9", after), 0) << "the flood gave the dry bucket a new burst";
    // The flood's own buckets were fresh, so forgetting some of them forgave nothing: a recent one
    // still has the burst it had.
    EXPECT_EQ(limiter.take("2001:db8::" + std::to_string(flood - 1), after), 0);
}

class AddressLimitsServerTest : public ::testing::Test {
protected:
    AddressLimitsServerTest() : store_(StoreKind::Sqlite, temp_.path()) {}

    ServerProcess& start(const std::string& trusted_proxies) {
        const std::string settings =
            R"({"address_limits": {"logins": {"per_second": 0.01, "burst": 2}, "increments": {"per_second": 0.01,
            "burst": 3}}, "trusted_proxies": )" +
            trusted_proxies + "}";
        server_ = std::make_unique<ServerProcess>(store_.address(), temp_.path(), ServerOptions{settings});
        EXPECT_TRUE(server_->started()) << server_->log();
        auto client = server_->client();
        EXPECT_EQ(admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": ["A/B"]})").status, 200);
        return *server_;
    }
    // An increment on a fresh connection, with these header lines; the answer's status line.
    std::string increment(const std::vector<std::string>& header_lines) {
        RawSocket socket(server_->port());
        std::string request = "POST /v1/counters/A/B/increment HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n";
        for (const auto& line : header_lines) request += line + "\r\n";
        socket.send(request + "Connection: close\r\n\r\n");
        const std::string answer = socket.receive_answer(5s);
        return answer.substr(0, answer.find("\r\n"));
    }
    int counter_value() {
        auto client = server_->client();
        const auto body = body_of(call(client, "GET", "/v1/counters/A/B"));
        return body.is_object() ? static_cast<int>(body.at("value").as_int64()) : -1;
    }

    TempFolder temp_;
    TestStore store_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(AddressLimitsServerTest, IncrementsLoginsAndWrongAdminKeysAreLimitedPerAddress) {
    auto& server = start("[]");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(increment({}), "HTTP/1.1 200 OK") << i;
    EXPECT_EQ(increment({}), "HTTP/1.1 429 Too Many Requests");
    // From a peer that is no trusted proxy, X-Forwarded-For is the client's own word.
    EXPECT_EQ(increment({"X-Forwarded-For: 198.51.100.1"}), "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(counter_value(), 3);

    auto client = server.client();
    auto limited = call(client, "POST", "/v1/counters/A/B/increment");
    EXPECT_EQ(limited.status, 429);
    EXPECT_GE(std::stoi(limited.headers["retry-after"]), 1);
    EXPECT_EQ(body_of(limited).at("error"), "rate_limited");

    const std::string login = R"({"title_id": "emblem", "custom_id": "device-1", "create_account": true})";
    EXPECT_EQ(call(client, "POST", "/v1/login", login).status, 200);
    EXPECT_EQ(call(client, "POST", "/v1/login", login).status, 200);
    EXPECT_EQ(call(client, "POST", "/v1/login", login).status, 429);
    // A wrong admin key costs a login token: with none left, guessing is refused outright.
    EXPECT_EQ(call(client, "GET", "/v1/admin/title-data", {}, "wrong-key").status, 429);
    EXPECT_EQ(admin_call(client, "GET", "/v1/admin/title-data").status, 200);
}

// Behind a trusted proxy the client is the entry the proxy added: the last of the whole list,
// whichever header line it came on. (Only the first line used to be read, so a client that sent
// its own line chose its address and was never limited.)
TEST_F(AddressLimitsServerTest, BehindATrustedProxyTheClientIsTheEntryTheProxyAdded) {
    start(R"(["127.0.0.1"])");
    int served = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string own = "X-Forwarded-For: 198.51.100." + std::to_string(i);
        served += increment({own, "X-Forwarded-For: 203.0.113.7"}) == "HTTP/1.1 200 OK";
    }
    EXPECT_EQ(served, 3);
    EXPECT_EQ(increment({"X-Forwarded-For: 198.51.100.1, 203.0.113.7"}), "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(increment({"x-forwarded-for: 198.51.100.1", "X-FORWARDED-FOR: 203.0.113.7"}),
              "HTTP/1.1 429 Too Many Requests");
    // Another client behind the same proxy has its own bucket; the proxy's own address is none.
    EXPECT_EQ(increment({"X-Forwarded-For: 203.0.113.7", "X-Forwarded-For: 203.0.113.8"}), "HTTP/1.1 200 OK");
    EXPECT_EQ(increment({}), "HTTP/1.1 200 OK");
    EXPECT_EQ(counter_value(), 5);
}

}   // namespace
}   // namespace emblem::server::testing

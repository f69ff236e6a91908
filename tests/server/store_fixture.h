/*
 * Gives parameterised tests a folder, a store and server processes started on that store. SetUp
 * builds the store from the test's parameter inside the temporary folder, start() launches servers
 * on its address, and TearDown takes both down in reverse order. The free functions name the test
 * cases and parse answer bodies.
 */
#pragma once
// A test that runs once per store: a SQLite file and PostgreSQL.
#include <memory>
#include <optional>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "server_process.h"

namespace emblem::server::testing {

class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        store_.emplace(GetParam(), temp_.path());
        if (!store_->available())
            GTEST_SKIP()
                << "PostgreSQL cases need EMBLEM_TEST_POSTGRES_URL (tools/run-tests.sh starts a cluster and sets it)";
    }
    // Runs after a skipped SetUp too. Servers go before the store whose address they were given.
    void TearDown() override {
        servers_.clear();
        store_.reset();
    }

    ServerProcess& start(ServerOptions options = {}) {
        // Held by pointer, so references returned earlier stay valid when the vector grows.
        servers_.push_back(std::make_unique<ServerProcess>(store_->address(), temp_.path(), std::move(options)));
        EXPECT_TRUE(servers_.back()->started()) << servers_.back()->log();
        return *servers_.back();
    }

    TempFolder temp_;
    std::optional<TestStore> store_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
};

inline std::string store_test_name(const ::testing::TestParamInfo<StoreKind>& info) {
    return store_kind_name(info.param);
}

/// The JSON of an answer's body (null when it is not JSON).
inline boost::json::value body_of(const HttpAnswer& answer) {
    boost::system::error_code error;
    auto value = boost::json::parse(answer.body, error);
    return error ? boost::json::value() : value;
}

}   // namespace emblem::server::testing

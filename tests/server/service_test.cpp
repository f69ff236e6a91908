// emblem-server as a system service and the operators' tools around it: the command lines of
// the two programs, the settings read again on SIGHUP, who may read /metrics, the open-file
// limit at start, and a consistent backup of a live SQLite store.
#include <csignal>
#include <fstream>
#include <sqlite3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "server_process.h"
#include "service.h"

namespace emblem::server::testing {
namespace {

struct Ran {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Ran run(const std::string& command, const std::filesystem::path& folder) {
    const auto out = folder / "run.out", err = folder / "run.err";
    const int raw = std::system((command + " > '" + out.string() + "' 2> '" + err.string() + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

template <typename Condition>
bool wait_for(Condition condition) {
    for (int waited = 0; waited < 3000; ++waited) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ServiceCommandLineTest, BothProgramsReadOptionsTheUsualWay) {
    TempFolder temp;
    const std::string server = std::string("'") + EMBLEM_SERVER_BINARY + "'";
    const std::string admin = std::string("'") + EMBLEM_ADMIN_BINARY + "'";
    struct Case {
        std::string command;
        int status;
        std::string out, err;
    } cases[] = {
        {server + " --version", 0, "emblem-server ", ""},
        {admin + " --version", 0, "emblem-admin ", ""},
        {server + " --help", 0, "--listen ADDRESS:PORT", ""},
        {admin + " --help", 0, "backup", ""},
        {admin + " ads add --help", 0, "--image-url", ""},
        {server + " --bogus", 2, "", "unknown option --bogus"},
        {admin + " --bogus notice show", 2, "", "unknown option --bogus"},
        {admin + " notice show --bogus=1", 2, "", "unknown option --bogus"},
        {server + " --threads", 2, "", "--threads"},
        {server + " --threads=300", 2, "", "--threads"},
        {admin + " frobnicate", 2, "", "frobnicate"},
        {admin + " notice set --colour 7 --text hi", 2, "", "--colour"},
        {admin + " notice set --text hi --button-text Go", 2, "", "--button-text and --button-link go together"},
        {admin + " --admin-key 0123456789abcdef0 stat Logo", 2, "", "not taken on the command line"},
        {"EMBLEM_ADMIN_KEY=0123456789abcdef0 " + admin + " --server=ftp://127.0.0.1 stat Logo", 2, "",
         "http:// or https://"},
    };
    for (const auto& c : cases) {
        const Ran result = run(c.command, temp.path());
        EXPECT_EQ(result.status, c.status) << c.command << "\n" << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.command << "\n" << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.command << "\n" << result.err;
        if (c.status == 2) {
            EXPECT_EQ(result.out, "") << c.command << ": usage errors go to standard error";
        }
    }
}

TEST(ServiceReloadTest, NamesTheSettingsThatWaitForARestart) {
    const Settings running;
    EXPECT_TRUE(changes_needing_restart(running, running).empty());
    struct Case {
        void (*change)(Settings&);
        const char* name;
    } cases[] = {
        {[](Settings& s) { s.listen = "0.0.0.0:1"; }, "listen"},
        {[](Settings& s) { s.store = "sqlite:other"; }, "store"},
        {[](Settings& s) { s.threads = 3; }, "threads"},
        {[](Settings& s) { s.trusted_proxies = {"10.0.0.1"}; }, "trusted_proxies"},
        {[](Settings& s) { s.increment_limit.burst = 1; }, "address_limits"},
        {[](Settings& s) { s.statistics["Logo"] = Aggregation::Max; }, "statistics"},
        {[](Settings& s) { s.idle_timeout_seconds = 5; }, "timeouts"},
    };
    for (const auto& c : cases) {
        Settings fresh;
        c.change(fresh);
        EXPECT_EQ(changes_needing_restart(running, fresh), std::vector<std::string>{c.name});
    }
    // What the router takes live is not named.
    Settings live;
    live.admin_key = "another-key-0123456789";
    live.log_requests = true;
    live.metrics_open_to = "anyone";
    EXPECT_TRUE(changes_needing_restart(running, live).empty());
}

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() : store_(StoreKind::Sqlite, temp_.path()) {}
    std::unique_ptr<ServerProcess> start(ServerOptions options) {
        auto server = std::make_unique<ServerProcess>(store_.address(), temp_.path(), std::move(options));
        EXPECT_TRUE(server->started()) << server->log();
        return server;
    }
    TempFolder temp_;
    TestStore store_;
};

TEST_F(ServiceTest, SighupReadsTheSettingsAgainAndKeepsServing) {
    const auto key = temp_.path() / "admin.key";
    std::ofstream(key) << "first-key-0123456789abcdef\n";
    auto server = start({R"({"admin_key_file": "admin.key"})", false});
    auto client = server->client();
    EXPECT_EQ(call(client, "GET", "/v1/admin/title-data", {}, "first-key-0123456789abcdef").status, 200);

    // A new key and a setting that needs a restart.
    std::ofstream(key) << "second-key-0123456789abcdef\n";
    std::ofstream(server->settings_file()) << R"({"admin_key_file": "admin.key", "store_readers": 2})";
    server->send_signal(SIGHUP);
    ASSERT_TRUE(wait_for([&] { return server->log().find("reloaded the settings") != std::string::npos; }))
        << server->log();
    EXPECT_NE(server->log().find("take effect at the next start: store_readers"), std::string::npos) << server->log();
    EXPECT_TRUE(server->running());
    EXPECT_EQ(call(client, "GET", "/v1/admin/title-data", {}, "first-key-0123456789abcdef").status, 401);
    EXPECT_EQ(call(client, "GET", "/v1/admin/title-data", {}, "second-key-0123456789abcdef").status, 200);

    // A settings file that no longer reads keeps the running settings.
    std::ofstream(server->settings_file()) << "{not json";
    server->send_signal(SIGHUP);
    ASSERT_TRUE(wait_for([&] { return server->log().find("keeping the running settings") != std::string::npos; }))
        << server->log();
    EXPECT_EQ(call(client, "GET", "/v1/admin/title-data", {}, "second-key-0123456789abcdef").status, 200);
    EXPECT_EQ(server->terminate(), 0);
}

// The service manager's end of sd_notify: a datagram socket the server is told of.
class NotifySocket {
public:
    explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
        descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() { ::close(descriptor_); }
    bool bound() const { return bound_; }
    // The next message, or "" after 30 s.
    std::string next() {
        pollfd entry{descriptor_, POLLIN, 0};
        if (::poll(&entry, 1, 30000) <= 0) return "";
        char buffer[4096];
        const auto count = ::recv(descriptor_, buffer, sizeof buffer, 0);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
    }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool bound_ = false;
};

TEST_F(ServiceTest, TellsTheServiceManagerWhenReadyReloadingAndStopping) {
    NotifySocket manager(temp_.path() / "notify");
    ASSERT_TRUE(manager.bound());
    ::setenv("NOTIFY_SOCKET", (temp_.path() / "notify").c_str(), 1);
    auto server = start({});
    ::unsetenv("NOTIFY_SOCKET");
    const std::string ready = manager.next();
    EXPECT_EQ(ready.rfind("READY=1\nSTATUS=listening on 127.0.0.1:", 0), 0u) << ready;
    // Ready means listening: a call made now is answered.
    auto client = server->client();
    EXPECT_EQ(call(client, "GET", "/healthz").status, 200);
    server->send_signal(SIGHUP);
    EXPECT_EQ(manager.next(), "RELOADING=1");
    EXPECT_EQ(manager.next(), "READY=1");
    EXPECT_EQ(server->terminate(), 0);
    EXPECT_EQ(manager.next(), "STOPPING=1");
}

TEST_F(ServiceTest, MetricsAnswerThisMachineOrTheAdminKey) {
    struct Case {
        std::string settings;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    } cases[] = {
        {R"({"trusted_proxies": ["127.0.0.1"]})", {}, 200},
        // A client behind the proxy on this machine is not local.
        {R"({"trusted_proxies": ["127.0.0.1"]})", {{"X-Forwarded-For", "203.0.113.9"}}, 401},
        {R"({"trusted_proxies": ["127.0.0.1"]})",
         {{"X-Forwarded-For", "203.0.113.9"}, {"Authorization", std::string("Bearer ") + kAdminKey}},
         200},
        {R"({"trusted_proxies": ["127.0.0.1"]})",
         {{"X-Forwarded-For", "203.0.113.9"}, {"Authorization", "Bearer wrong-key-0123456789abcdef"}},
         401},
        {R"({"trusted_proxies": ["127.0.0.1"], "metrics_open_to": "anyone"})",
         {{"X-Forwarded-For", "203.0.113.9"}},
         200},
    };
    for (const auto& c : cases) {
        auto server = start({c.settings});
        auto client = server->client();
        auto answer = client.request("GET", "/metrics", {}, c.headers);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer.value().status, c.status) << c.settings << " " << answer.value().body;
    }
}

TEST_F(ServiceTest, ADefaultStartUnderALowFileLimitDoesNotWarn) {
    auto server = start({"{}", true, {}, {"prlimit", "--nofile=256:256"}});
    auto client = server->client();
    EXPECT_EQ(call(client, "GET", "/healthz").status, 200);
    EXPECT_EQ(server->log().find("connections at once"), std::string::npos) << server->log();
    EXPECT_EQ(server->log().find("[warning]"), std::string::npos) << server->log();
}

TEST_F(ServiceTest, BackupCopiesALiveStoreConsistently) {
    auto server = start({});
    auto client = server->client();
    ASSERT_EQ(admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": ["A/B"], "value": 0})").status, 200);
    // Finds keep arriving while the copy is made.
    std::atomic<bool> writing{true};
    std::atomic<int> acknowledged{0};
    std::thread writer([&] {
        auto own = server->client();
        while (writing)
            if (call(own, "POST", "/v1/counters/A/B/increment").status == 200) ++acknowledged;
    });
    ASSERT_TRUE(wait_for([&] { return acknowledged > 20; }));
    const int before = acknowledged;
    const auto copy = temp_.path() / "copy.sqlite";
    const Ran backup = run(std::string("EMBLEM_ADMIN_KEY='") + kAdminKey + "' '" + EMBLEM_ADMIN_BINARY +
                               "' --server=" + server->url() + " backup '" + copy.string() + "'",
                           temp_.path());
    writing = false;
    writer.join();
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_NE(backup.out.find("backed up"), std::string::npos) << backup.out;

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto single = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    const std::string counted = single("SELECT value FROM counters WHERE path = 'A/B'");
    ASSERT_FALSE(counted.empty());
    EXPECT_GE(std::stoi(counted), before);
    EXPECT_LE(std::stoi(counted), acknowledged.load());
    sqlite3_close(database);

    // The copy is a store the server starts on.
    auto restored = std::make_unique<ServerProcess>("sqlite:" + copy.string(), temp_.path());
    ASSERT_TRUE(restored->started()) << restored->log();
    auto restored_client = restored->client();
    EXPECT_EQ(call(restored_client, "GET", "/v1/counters/A/B").body, "{\"value\":" + counted + "}");
}

TEST(ServiceBackupTest, APostgresStoreIsSentToItsOwnTools) {
    TempFolder temp;
    TestStore store(StoreKind::Postgres, temp.path());
    if (!store.available()) GTEST_SKIP() << "needs EMBLEM_TEST_POSTGRES_URL";
    ServerProcess server(store.address(), temp.path());
    ASSERT_TRUE(server.started()) << server.log();
    const Ran backup = run(std::string("EMBLEM_ADMIN_KEY='") + kAdminKey + "' '" + EMBLEM_ADMIN_BINARY + "' --server " +
                               server.url() + " backup '" + (temp.path() / "x").string() + "'",
                           temp.path());
    EXPECT_EQ(backup.status, 1);
    EXPECT_NE(backup.err.find("pg_dump"), std::string::npos) << backup.err;
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "x"));
}

}   // namespace
}   // namespace emblem::server::testing

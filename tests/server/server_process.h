#pragma once
// The real emblem-server, started by a test on a free loopback port, on a SQLite file in a
// temporary folder or on a fresh PostgreSQL database of the test cluster.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "http_client.h"

namespace emblem::server::testing {

inline constexpr const char* kAdminKey = "test-admin-key-0123456789abcdef";

/// Makes a call that answers through a callback (the store's) and waits for its answer.
template <typename Result, typename Call>
Result wait_for(Call call) {
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    call([promise](Result result) { promise->set_value(std::move(result)); });
    return future.get();
}

enum class StoreKind { Sqlite, Postgres };
std::string store_kind_name(StoreKind kind);

/// A fresh temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// A store for one test: a SQLite file, or a new PostgreSQL database dropped at the end.
/// `available()` is false when PostgreSQL is asked for and EMBLEM_TEST_POSTGRES_URL is unset.
class TestStore {
public:
    TestStore(StoreKind kind, const std::filesystem::path& folder);
    ~TestStore();
    bool available() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    std::string database_;
};

struct ServerOptions {
    std::string settings_json = "{}";
    bool admin_key = true;
    std::vector<std::string> extra_arguments;
    /// A program that runs the server, with its arguments (e.g. prlimit and a limit).
    std::vector<std::string> launcher;
};

class ServerProcess {
public:
    ServerProcess(const std::string& store, const std::filesystem::path& folder, ServerOptions options = {});
    ~ServerProcess();

    /// Whether it started and printed its start line.
    bool started() const { return port_ != 0; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    HttpClient client() const;
    /// The log so far.
    std::string log() const;

    /// Sends `signal` (e.g. SIGHUP) and returns at once.
    void send_signal(int signal) const;
    /// Whether the process is still running.
    bool running();
    /// The settings file it was started with.
    const std::filesystem::path& settings_file() const { return settings_; }

    /// SIGKILL, and wait.
    void kill_hard();
    /// SIGTERM; returns the exit status (or -1 when it did not end within `limit`).
    int terminate(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_;
    std::filesystem::path settings_;
};

/// Shortcuts for the tests' requests; the answer's status is 0 when no answer came.
HttpAnswer call(HttpClient& client, const std::string& method, const std::string& target, const std::string& body = {},
                const std::string& bearer = {});
HttpAnswer admin_call(HttpClient& client, const std::string& method, const std::string& target,
                      const std::string& body = {});

/// Runs emblem-admin with `arguments` against `url`; the output and the exit status.
struct AdminRun {
    int status;
    std::string out;
    std::string err;
};
AdminRun run_admin_tool(const std::string& url, const std::string& arguments, const std::filesystem::path& folder);

}   // namespace emblem::server::testing

#include "server_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace emblem::server::testing {

std::string store_kind_name(StoreKind kind) { return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres"; }

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "emblem-server-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

namespace {

bool run_on_cluster(const std::string& sql) {
    const char* url = std::getenv("EMBLEM_TEST_POSTGRES_URL");
    PGconn* connection = PQconnectdb(url);
    bool done = PQstatus(connection) == CONNECTION_OK;
    if (done) {
        PGresult* result = PQexec(connection, sql.c_str());
        done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(connection);
    return done;
}

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}   // namespace

TestStore::TestStore(StoreKind kind, const std::filesystem::path& folder) {
    if (kind == StoreKind::Sqlite) {
        address_ = "sqlite:" + (folder / "store.sqlite").string();
        return;
    }
    const char* url = std::getenv("EMBLEM_TEST_POSTGRES_URL");
    if (!url || !*url) return;
    std::random_device random;
    database_ = "emblem_test_" + std::to_string(getpid()) + "_" + std::to_string(random() % 1000000000);
    if (!run_on_cluster("CREATE DATABASE " + database_)) {
        database_.clear();
        return;
    }
    // The cluster's address names its maintenance database last: swap in ours.
    std::string base = url;
    if (const auto query = base.find('?'); query != std::string::npos) base.erase(query);
    const auto slash = base.rfind('/');
    address_ = base.substr(0, slash + 1) + database_;
}

TestStore::~TestStore() {
    if (!database_.empty()) run_on_cluster("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
}

ServerProcess::ServerProcess(const std::string& store, const std::filesystem::path& folder, ServerOptions options) {
    static int serial = 0;
    const std::string name = "server" + std::to_string(++serial);
    const auto settings = folder / (name + ".json");
    const auto port_file = folder / (name + ".port");
    log_ = folder / (name + ".log");
    settings_ = settings;
    std::ofstream(settings) << options.settings_json;
    std::vector<std::string> arguments = options.launcher;
    arguments.insert(arguments.end(), {EMBLEM_SERVER_BINARY, "--listen", "127.0.0.1:0", "--store", store, "--config",
                                       settings.string(), "--port-file", port_file.string(), "--threads", "2"});
    for (auto& extra : options.extra_arguments) arguments.push_back(extra);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("EMBLEM_ADMIN_KEY=")) environment.emplace_back(*variable);
    if (options.admin_key) environment.push_back(std::string("EMBLEM_ADMIN_KEY=") + kAdminKey);
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int waited = 0; pid_ > 0 && waited < 1500; ++waited) {
        if (std::filesystem::exists(port_file)) {
            port_ = std::atoi(slurp(port_file).c_str());
            break;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ServerProcess::~ServerProcess() { kill_hard(); }

HttpClient ServerProcess::client() const { return HttpClient::try_make(url()).release(); }

std::string ServerProcess::log() const { return slurp(log_); }

void ServerProcess::send_signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
}

bool ServerProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
}

void ServerProcess::kill_hard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

int ServerProcess::terminate(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    for (long waited = 0; waited < limit.count() / 10; ++waited) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

HttpAnswer call(HttpClient& client, const std::string& method, const std::string& target, const std::string& body,
                const std::string& bearer) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!bearer.empty()) headers.emplace_back("Authorization", "Bearer " + bearer);
    auto answer = client.request(method, target, body, headers);
    return answer ? answer.release() : HttpAnswer{};
}

HttpAnswer admin_call(HttpClient& client, const std::string& method, const std::string& target,
                      const std::string& body) {
    return call(client, method, target, body, kAdminKey);
}

AdminRun run_admin_tool(const std::string& url, const std::string& arguments, const std::filesystem::path& folder) {
    const auto out = folder / "admin.out", err = folder / "admin.err";
    const std::string command = std::string("EMBLEM_ADMIN_KEY='") + kAdminKey + "' '" + EMBLEM_ADMIN_BINARY +
                                "' --server " + url + " " + arguments + " > '" + out.string() + "' 2> '" +
                                err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}   // namespace emblem::server::testing

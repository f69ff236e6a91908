#pragma once
// The programs the end-to-end tests run: emblem-server on a free loopback port (with its
// operators' routes), emblem consoles driven one command at a time, and a small server of
// pictures for the notice.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace emblem::e2e {

/// The emblem-server program to test: the EMBLEM_SERVER environment variable, else the one
/// built with the game; empty when there is none.
std::string ServerProgram();

/// One blocking HTTP exchange (for the tests' own calls to the server).
struct Reply {
    long status = 0;   // 0: no answer
    std::string body;
};
Reply Call(const std::string& method, const std::string& url, const std::string& body = {},
           const std::string& bearer = {});

class Server {
public:
    /// A server on a free port of 127.0.0.1 with its store in `folder`, and the settings file
    /// `settings` (JSON) when one is given.
    explicit Server(std::filesystem::path folder, std::string settings = {});
    ~Server();
    /// Starts it (again, on the same port and store); false when it did not answer in time.
    bool Start();
    /// Kills it at once (SIGKILL): a crash, not a shutdown.
    void Kill();

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    /// The operators' routes, with the test's admin key.
    Reply Admin(const std::string& method, const std::string& path, const std::string& body = {}) const;
    /// A counter's value, or -1 when nothing is stored.
    std::int64_t Counter(const std::string& path) const;

    int port() const { return port_; }

private:
    std::filesystem::path folder_;
    std::string admin_key_;
    std::string settings_;
    int port_ = 0;
    pid_t pid_ = -1;
};

/// A port nothing listens on (for the runs with the server down).
int ClosedPort();

/// An emblem console, one command at a time.
class Console {
public:
    /// Starts `emblem --console` with these options.
    explicit Console(const std::vector<std::string>& options);
    ~Console();
    /// A command whose answer is one line.
    std::string Ask(const std::string& command);
    /// A command whose answer is a list (its lines, without the final "end").
    std::vector<std::string> List(const std::string& command);
    /// Ends its input and waits for it; returns the exit status.
    int Finish();

private:
    std::string ReadLine();
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffered_;
};

/// Serves `bytes` as a PNG to every GET, on a free loopback port, until destroyed.
class PictureServer {
public:
    explicit PictureServer(std::string bytes);
    ~PictureServer();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/notice.png"; }

private:
    std::string bytes_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}   // namespace emblem::e2e

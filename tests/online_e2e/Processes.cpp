/*
 * Runs the outside programs the tests need and talks to them. Spawn and Reap start and end child
 * processes for both Server and Console, while Listen supplies loopback ports to FreePort and
 * PictureServer. Server writes its key and settings files when constructed, and Start launches the
 * program on them and polls it over HTTP through Call. Console holds two pipes to its child and
 * trades one command for one line, or for a list closed by "end". In both classes a pid_ of -1
 * means there is no child to signal or wait for.
 */
#include "tests/online_e2e/Processes.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace emblem::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int Listen(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; the choice is read back below and returned through `port`.
    address.sin_port = 0;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int FreePort() {
    int port = 0;
    ::close(Listen(port));
    return port;
}

// The write callback for libcurl, which may call it several times per body, hence the append.
// Returning anything but the full size would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

pid_t Spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    // These pointers refer into `arguments`, which must stay unchanged until posix_spawn returns.
    // The array has to end with a null pointer.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is used as a path, with no search of PATH, and the child inherits this process's
    // environment.
    if (::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Waits for a child at most `seconds`; kills it when it does not end.
int Reap(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // WNOHANG gives 0 while the child still runs, so the loop looks every 10 ms instead of
    // blocking past the deadline.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit code and gives -1, as one killed at the deadline does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}   // namespace

std::string ServerProgram() {
    // A variable that is set but empty counts as unset.
    if (const char* program = std::getenv("EMBLEM_SERVER"); program && *program) return program;
    return EMBLEM_SERVER_BINARY;
}

Reply Call(const std::string& method, const std::string& url, const std::string& body, const std::string& bearer) {
    // A function-local static runs the global initialisation once, on the first call, even when
    // several threads call at the same time.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)started;
    Reply reply;
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl keeps only the pointer to this data, so `body` must outlive the transfer, which it
    // does as the caller's argument. An empty body is still sent as a body of length zero.
    if (method != "GET") curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
    // Any HTTP status counts as an answer, errors such as 404 included. Only a failed transfer,
    // for instance one over the 10 seconds, leaves the status at 0.
    if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return reply;
}

Server::Server(std::filesystem::path folder, std::string settings)
    : folder_(std::move(folder)), settings_(std::move(settings)), port_(FreePort()) {
    // The port was picked once in the initialiser list, so url() stays the same across restarts.
    // `folder` must already exist, as ofstream creates no directories; each temporary stream
    // closes at the end of its statement, so the files are complete before Start.
    std::random_device random;
    for (int i = 0; i < 32; ++i) admin_key_ += "0123456789abcdef"[random() % 16];
    std::ofstream(folder_ / "admin.key") << admin_key_ << "\n";
    if (!settings_.empty()) std::ofstream(folder_ / "server.json") << settings_;
}

Server::~Server() {
    // The guard matters: kill() with -1 would signal every process this user may signal, and with
    // 0 the test's own group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    Reap(pid_, 10);
}

bool Server::Start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder_ / "server.log").string();
    // Appending keeps the output from before a restart. The actions run in order, so descriptor 1
    // is already the log when it is copied to 2; the other way round, errors would go to the
    // test's own output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> arguments{ServerProgram(),
                                       "--listen",
                                       "127.0.0.1:" + std::to_string(port_),
                                       "--store",
                                       "sqlite:" + (folder_ / "store.sqlite").string(),
                                       "--admin-key-file",
                                       (folder_ / "admin.key").string()};
    if (!settings_.empty()) {
        arguments.push_back("--config");
        arguments.push_back((folder_ / "server.json").string());
    }
    // This overwrites pid_, so a server that is still running has to be ended with Kill before
    // another Start.
    pid_ = Spawn(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        // A refused connection gives status 0 and is simply tried again while the server starts
        // up. On giving up, pid_ stays set, so the destructor still ends the process.
        if (Call("GET", url() + "/healthz").status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Server::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The wait above has collected the child, so its number may be reused; clearing it keeps the
    // destructor from signalling a stranger.
    pid_ = -1;
}

Reply Server::Admin(const std::string& method, const std::string& path, const std::string& body) const {
    return Call(method, url() + path, body, admin_key_);
}

std::int64_t Server::Counter(const std::string& path) const {
    const Reply reply = Call("GET", url() + "/v1/counters/" + path);
    if (reply.status != 200) return -1;
    // Takes the number after the first colon of the body; strtoll stops at the first character
    // that is not a digit, so ":42}" gives 42.
    const std::size_t colon = reply.body.find(':');
    return colon == std::string::npos ? -1 : std::strtoll(reply.body.c_str() + colon + 1, nullptr, 10);
}

int ClosedPort() { return FreePort(); }

Console::Console(const std::vector<std::string>& options) {
    int input[2], output[2];
    // Close-on-exec: a server started later must not hold the console's input open.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads commands from input[0] and answers on output[1]. dup2 clears close-on-exec
    // on the copies, so descriptors 0 and 1 survive the exec.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : {input[0], input[1], output[0], output[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> arguments{EMBLEM_BINARY, "--console"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    pid_ = Spawn(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The child's ends were closed just above. If this process kept output[1], a console that died
    // would never show as end of file, and ReadLine would wait out its deadline.
    to_ = input[1];
    from_ = output[0];
}

Console::~Console() {
    if (pid_ > 0) Finish();
}

std::string Console::ReadLine() {
    // One deadline covers the whole line, however many reads it takes.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (true) {
        if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            // Whatever follows the newline stays buffered for the next call, since one read can
            // bring several lines.
            buffered_.erase(0, end + 1);
            return line;
        }
        pollfd wait{from_, POLLIN, 0};
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || ::poll(&wait, 1, left) <= 0) return "<no answer>";
        char chunk[4096];
        const ssize_t got = ::read(from_, chunk, sizeof chunk);
        if (got <= 0) return "<closed>";
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string Console::Ask(const std::string& command) {
    const std::string line = command + "\n";
    // A write to a console that has ended returns an error only while SIGPIPE is ignored, as the
    // test's SetUp arranges; otherwise the signal ends the test.
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "<closed>";
    return ReadLine();
}

std::vector<std::string> Console::List(const std::string& command) {
    std::vector<std::string> lines{Ask(command)};
    // The two failure marks end the loop as well, or a dead console would keep it going forever.
    // Whichever mark came last is dropped, and an empty list gives no lines.
    while (lines.back() != "end" && lines.back() != "<closed>" && lines.back() != "<no answer>")
        lines.push_back(ReadLine());
    lines.pop_back();
    return lines;
}

int Console::Finish() {
    if (pid_ <= 0) return -1;
    ::close(to_);
    // Closing to_ first gives the console the end of its input, its cue to stop; from_ stays open
    // until it has ended, so it can still write on the way out.
    const int status = Reap(pid_, 30);
    ::close(from_);
    pid_ = -1;
    return status;
}

PictureServer::PictureServer(std::string bytes) : bytes_(std::move(bytes)) {
    // The listener must exist before the thread starts, as its first act is to accept on it.
    listener_ = Listen(port_);
    thread_ = std::thread([this] {
        while (true) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;   // the listener was shut down
            std::string request;
            char chunk[1024];
            // The request is read to its blank line but not looked at. Closing with unread bytes
            // could reset the connection and cost the client the answer.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(client, chunk, sizeof chunk);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(bytes_.size()) +
                "\r\nConnection: close\r\n\r\n";
            const std::string answer = head + bytes_;
            std::size_t sent = 0;
            // write() may take only part of a large picture, so the rest is sent from where it
            // stopped.
            while (sent < answer.size()) {
                const ssize_t wrote = ::write(client, answer.data() + sent, answer.size() - sent);
                if (wrote <= 0) break;
                sent += static_cast<std::size_t>(wrote);
            }
            ::close(client);
        }
    });
}

PictureServer::~PictureServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
}

}   // namespace emblem::e2e

// What a frame costs while the online services misbehave: online play off, a refused
// connection, and a server that takes the connections and never answers (every request runs
// into its 10 s time-out). The game's frame step must stay as cheap as offline: no request
// blocks a frame.
//
//   build/bench/online_bench            (about a minute: frames paced at 90 per second)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "app/App.h"
#include "tests/support/Fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback server that accepts connections and never says a word.
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (true) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client < 0) return;
                held_.push_back(client);
            }
        });
    }
    ~SilentServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (int fd : held_) ::close(fd);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<int> held_;
};

int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void Run(const char* name, const std::string& settings, int seconds) {
    emblem::testing::TempFolder folder;
    const auto catalogue = emblem::testing::WriteFixtureCatalogue(folder.path() / "catalogue");
    std::ofstream(folder.path() / "online.json") << settings;
    emblem::AppOptions options;
    options.catalogue = catalogue.file;
    options.prefs = folder.path() / "prefs.sqlite";
    options.config = folder.path() / "online.json";
    options.language_file = std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml";
    options.data_folder = EMBLEM_DATA_DIR;
    options.generated_folder = EMBLEM_GENERATED_DATA_DIR;
    options.user_folder = folder.path();
    auto made = emblem::TryMakeGame(options);
    if (!made) {
        std::fprintf(stderr, "%s: %s\n", name, made.error().c_str());
        std::exit(1);
    }
    emblem::Game game = made.release();
    engine::Engine& engine = *game.engine;
    engine.start();
    // A find, so that the statistic and the counter requests are under way too.
    game.scene->gameManager.GenerateGame(0, game.scene->gameManager.State(false).logos[0], true, false);
    game.scene->inGameManager.Win();

    // Frames paced to real time, as in the window: the services' time-outs are real seconds.
    std::vector<double> frames;
    std::size_t requests = 0;
    const auto tick =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(engine::Engine::kVirtualFrame));
    auto next = Clock::now();
    for (int frame = 0; frame < seconds * 90; ++frame) {
        const auto start = Clock::now();
        engine.run_frame(engine::Engine::kVirtualFrame);
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        requests += engine.http().take_issued().size();
        engine.log().take_unread();
        next += tick;
        std::this_thread::sleep_until(next);
    }
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double q) {
        return frames[static_cast<std::size_t>(q * static_cast<double>(frames.size() - 1))];
    };
    std::printf(
        "%-26s %5zu frames  median %.3f ms  p99 %.3f ms  max %.3f ms  %3zu requests  statistic kept: %s  seconds "
        "waiting: %d\n",
        name, frames.size(), at(0.5), at(0.99), frames.back(), requests,
        engine.prefs().get_int("10") != 0 ? "yes" : "no", engine.prefs().get_int("TempsDreamloRetard"));
    game.scene.reset();
}

std::string Pointing(int port) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    return R"({"backend_url": ")" + url + R"(", "counters_url": ")" + url + R"(", "board_url": ")" + url +
           R"(", "ads_url": ")" + url +
           R"(", "board_public_code": "0123456789abcdef01234567", "board_private_code": "PRIVATE_code-0123456789abcdefghijklmnopqrstu"})";
}

}   // namespace

int main() {
    std::printf("Frame step of the whole scene (fixture catalogue) at 90 frames per second, after one find:\n");
    Run("online play off", R"({"online": false})", 12);
    Run("refused connections", Pointing(ClosedPort()), 12);
    SilentServer silent;
    Run("30 s of a silent server", Pointing(silent.port()), 30);
    return 0;
}

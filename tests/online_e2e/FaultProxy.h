#pragma once
// A proxy of the tests between the game and emblem-server, on loopback, that does to each HTTP
// exchange what a bad network does: drops the connection, delays the answer (1 s or 30 s),
// truncates it, garbles it, resets the connection after the server has answered, or cuts the
// request short. The faults are drawn from a seeded generator, one draw per request in the
// order the requests arrive, so that a seed replays the same sequence of faults.
//
// Every exchange is recorded as the proxy saw it: whether the whole request reached the
// server, the server's status, and whether the whole answer reached the game. That is the
// truth the tests compare the server's totals with.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace emblem::e2e {

enum class Fault {
    Pass,         // forwarded, answered whole
    Drop,         // the connection is closed before the request is forwarded
    Delay1,       // the answer comes 1 s late
    Delay30,      // the answer comes 30 s late (the game gives up first)
    Truncate,     // part of the answer, then the connection is closed
    Garble,       // the answer with a span of it overwritten by noise, then closed
    Reset,        // forwarded and answered, then the connection is reset (the answer is lost)
    LoseAnswer,   // forwarded and answered, then the connection is closed without the answer
    CutRequest,   // part of the request goes to the server, then both sides are closed
};
const char* FaultName(Fault fault);

/// One request through the proxy.
struct Exchange {
    std::string method;
    std::string target;   // path and query, as the game sent it
    std::string body;     // the request's body
    Fault fault = Fault::Pass;
    bool reachedServer = false;   // the whole request went to the server
    int serverStatus = 0;         // the server's answer (0: none)
    bool delivered = false;       // the whole answer, unchanged, went to the game
};

class FaultProxy {
public:
    /// Listens on a free port of 127.0.0.1 and forwards to 127.0.0.1:`serverPort`.
    FaultProxy(int serverPort, std::uint64_t seed);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    /// Faults on (drawn per request) or off (every request passes).
    void SetFaults(bool on) { faults_ = on; }
    /// Every exchange so far, in the order the requests arrived.
    std::vector<Exchange> Exchanges() const;

private:
    void Accept();
    void Serve(int client);
    Fault Draw();
    std::size_t Record(Exchange exchange);
    template <typename Change>
    void Update(std::size_t index, Change change);
    bool Sleep(double seconds, int client);
    void Track(int fd, bool add);

    int serverPort_ = 0;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> faults_{true};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::mt19937_64 random_;
    std::vector<Exchange> exchanges_;
    std::set<int> open_;   // sockets to shut down when the proxy goes away
    int served_ = 0;       // connections still being served (each on a thread of its own)
    std::condition_variable servedDone_;
    std::thread acceptor_;
};

}   // namespace emblem::e2e

/*
 * Relays HTTP exchanges between loopback clients and one server port, damaging some on purpose and
 * noting how far each got. The constructor starts an acceptor thread, which hands every accepted
 * connection to a detached thread running Serve. Serve loops over whole messages: read a request,
 * draw a fault, record the exchange, forward it, read the answer, then deliver, damage or withhold
 * that answer. The threads share the generator, the exchange list, the open sockets and the count
 * of served connections under one mutex. The destructor waits for that count to reach zero,
 * because detached threads use the object until then.
 */
#include "tests/online_e2e/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace emblem::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Tested before each further read of a head, so the buffer can run past this by up to one
// 16384-byte chunk before ReadMessage gives up.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
// Bounds how long a poll in ReadMessage or Sleep can hide a change of stopping_, and with it the
// time the destructor waits for idle connections.
constexpr int kSlice = 100;   // milliseconds between looks at the stop flag

// How often each fault is drawn while faults are on (out of 100).
constexpr std::array<std::pair<Fault, int>, 9> kWeights{{
    {Fault::Pass, 30},
    {Fault::Drop, 8},
    {Fault::Delay1, 12},
    {Fault::Delay30, 6},
    {Fault::Truncate, 10},
    {Fault::Garble, 10},
    {Fault::Reset, 8},
    {Fault::LoseAnswer, 8},
    {Fault::CutRequest, 8},
}};

// A whole HTTP message as it went over the wire, with what the proxy needs of its head.
struct Message {
    std::string bytes;
    // Counts the closing blank line too, so bytes.substr(headLength) is exactly the body.
    std::size_t headLength = 0;
    std::string firstLine;
    bool closes = false;   // "Connection: close"
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The value of a header in a message head ("" when absent).
std::string HeaderValue(std::string_view head, std::string_view name) {
    const std::string lowered = Lower(std::string(head));
    // The leading CRLF ties the match to the start of a header line: a name cannot match inside
    // another header's name or value, nor in the first line.
    const std::string wanted = "\r\n" + Lower(std::string(name)) + ":";
    const std::size_t at = lowered.find(wanted);
    if (at == std::string::npos) return {};
    const std::size_t start = at + wanted.size();
    const std::size_t end = head.find("\r\n", start);
    std::string value(head.substr(start, end - start));
    // For a value of spaces only, find_first_not_of gives npos and the erase empties it, so a
    // blank header reads like an absent one.
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

void CloseQuietly(int fd, bool reset = false) {
    if (fd < 0) return;
    if (reset) {
        // Lingering for zero seconds makes close() discard unsent data and send a reset instead of
        // an orderly end, which is what tells Fault::Reset from Fault::LoseAnswer on the client's
        // side.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else {
        ::shutdown(fd, SHUT_RDWR);
    }
    ::close(fd);
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; without it SIGPIPE could end the whole test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// Whether the server closed a kept-alive connection while it waited (it does after its idle
// time): nothing else may arrive on it between two exchanges.
bool PeerClosed(int fd) {
    // A zero timeout samples the socket without waiting. Any event counts as closed, stray data
    // included, and the cost is only a new connection in Serve.
    pollfd wait{fd, POLLIN, 0};
    return ::poll(&wait, 1, 0) != 0;
}

// Reads one message from `fd` into `message`, keeping what follows it in `buffer`. A request
// has a body only by Content-Length (the game sends no other); an answer without one runs to
// the end of the connection. False when the peer closed, the proxy stops, or the message is
// not one the proxy can frame.
bool ReadMessage(int fd, std::string& buffer, Message& message, bool isAnswer, const std::atomic<bool>& stopping) {
    // Appends one chunk to the buffer, waking every kSlice to look at the stop flag. End of
    // stream, a socket error and a stop all give false, so a caller that accepts end of stream has
    // to test stopping again.
    auto fill = [&]() {
        while (!stopping) {
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, kSlice);
            if (ready < 0) return false;
            if (ready == 0) continue;
            char chunk[16384];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        return false;
    };
    std::size_t end;
    // The buffer is searched before anything is read: a head left over from the previous call must
    // not wait for more bytes.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHead || !fill()) return false;
    }
    const std::size_t headLength = end + 4;
    // This view points into buffer, and fill() may reallocate it, so everything needed from the
    // head is copied out before the next fill().
    const std::string_view head(buffer.data(), headLength);
    message.headLength = headLength;
    message.firstLine = std::string(head.substr(0, head.find("\r\n")));
    message.closes = Lower(HeaderValue(head, "Connection")) == "close";
    if (!HeaderValue(head, "Transfer-Encoding").empty()) return false;
    const std::string lengthText = HeaderValue(head, "Content-Length");
    std::optional<std::size_t> length;
    if (!lengthText.empty()) length = std::strtoull(lengthText.c_str(), nullptr, 10);
    if (!length && !isAnswer) length = 0;
    if (isAnswer) {
        // In "HTTP/1.1 204 No Content" the version and its space take 9 characters, so the status
        // is at 9 to 11. These two statuses carry no body; without a zero length the read below
        // would wait for a kept-alive connection to end.
        const std::string status = message.firstLine.size() >= 12 ? message.firstLine.substr(9, 3) : "";
        if (status == "204" || status == "304") length = 0;
    }
    if (length) {
        if (*length > kMaxBody) return false;
        while (buffer.size() < headLength + *length) {
            if (!fill()) return false;
        }
        // Only this message leaves the buffer. With a head of 80 bytes, a length of 20 and 130
        // bytes buffered, 100 go to the message and 30 stay for the next call.
        message.bytes = buffer.substr(0, headLength + *length);
        buffer.erase(0, headLength + *length);
        return true;
    }
    // With no length, the end of the stream marks the end of the body, so a false from fill() is
    // the normal way out. The limit here covers head and body together.
    while (fill()) {
        if (buffer.size() > kMaxBody) return false;
    }
    message.bytes = std::move(buffer);
    // The client has no length to go by either, so its connection must close after this answer for
    // it to see the end.
    message.closes = true;
    buffer.clear();
    return !stopping;
}

// "GET /path HTTP/1.1" -> method and target.
std::pair<std::string, std::string> MethodAndTarget(const std::string& line) {
    // For "GET /path HTTP/1.1" the spaces are at 3 and 9, so the target is the 9 - 3 - 1 = 5
    // characters from 4. A line without two spaces comes back whole as the method, with an empty
    // target.
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {line, ""};
    return {line.substr(0, first), line.substr(first + 1, second - first - 1)};
}

// Noise over a span of the answer: half the time in its head (the status line and headers),
// else anywhere. The noise holds no digit: a digit turned into another digit is a change no
// client can notice without TLS, which keeps such changes off a real network.
std::string Garbled(std::string bytes, std::size_t headLength, std::mt19937_64& random) {
    if (bytes.empty()) return bytes;
    // The range limits only where the noise starts; a span starting on the last byte of the head
    // can run up to 7 bytes into the body.
    const std::size_t range = random() % 2 == 0 ? std::min(headLength, bytes.size()) : bytes.size();
    const std::size_t length = 1 + random() % 8;
    const std::size_t start = random() % range;
    for (std::size_t i = start; i < std::min(bytes.size(), start + length); ++i) {
        char noise;
        // Redrawing until the byte differs from the old one guarantees that every byte of the span
        // really changes. The message keeps its size, so Content-Length still fits unless the
        // noise hits that header.
        do {
            noise = static_cast<char>(random() % 256);
        } while ((noise >= '0' && noise <= '9') || noise == bytes[i]);
        bytes[i] = noise;
    }
    return bytes;
}

}   // namespace

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::Pass: return "pass";
    case Fault::Drop: return "drop";
    case Fault::Delay1: return "delay-1s";
    case Fault::Delay30: return "delay-30s";
    case Fault::Truncate: return "truncate";
    case Fault::Garble: return "garble";
    case Fault::Reset: return "reset";
    case Fault::LoseAnswer: return "lose-answer";
    case Fault::CutRequest: return "cut-request";
    }
    return "?";
}

FaultProxy::FaultProxy(int serverPort, std::uint64_t seed) : serverPort_(serverPort), random_(seed) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so bind() takes a free port; getsockname() below is how
    // port_, and so url(), learns which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
        ::close(listener_);
        throw std::runtime_error("the fault proxy cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since Accept uses listener_ at once, and a throw above must not leave a
    // joinable thread behind.
    acceptor_ = std::thread([this] { Accept(); });
}

FaultProxy::~FaultProxy() {
    // Set before the shutdown: Accept looks at this flag when accept4 fails and would otherwise
    // keep looping.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the listener is closed, so Accept cannot use a descriptor number that has been
    // given to something else. After the join, served_ can only fall.
    acceptor_.join();
    ::close(listener_);
    {
        std::lock_guard lock(mutex_);
        // Shutting the sockets down wakes threads blocked on them; closing stays with Serve, which
        // owns the descriptors.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    std::unique_lock lock(mutex_);
    servedDone_.wait(lock, [&] { return served_ == 0; });
}

std::vector<Exchange> FaultProxy::Exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

void FaultProxy::Accept() {
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            continue;
        }
        int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        {
            std::lock_guard lock(mutex_);
            // Counted here and not in the new thread, so the destructor cannot see zero while a
            // connection's thread has yet to run.
            ++served_;
        }
        std::thread([this, client] {
            Serve(client);
            std::lock_guard lock(mutex_);
            // Notifying with the mutex held keeps the destructor from returning, and destroying
            // servedDone_, while notify_all is still using it.
            if (--served_ == 0) servedDone_.notify_all();
        }).detach();
    }
}

Fault FaultProxy::Draw() {
    std::lock_guard lock(mutex_);
    // With faults off no value is taken here, though Serve still takes one per exchange for its
    // local generator.
    if (!faults_) return Fault::Pass;
    int pick = static_cast<int>(random_() % 100);
    for (const auto& [fault, weight] : kWeights) {
        // Each weight is a slice of 0 to 99. A pick of 45 passes Pass (45 - 30 = 15) and Drop (15
        // - 8 = 7), then falls in Delay1, as 7 < 12. The weights add up to 100, so changing one
        // means adjusting another.
        if (pick < weight) return fault;
        pick -= weight;
    }
    return Fault::Pass;
}

// The returned index stays valid because entries are only ever appended; a reference would not
// survive a push_back that reallocates.
std::size_t FaultProxy::Record(Exchange exchange) {
    std::lock_guard lock(mutex_);
    exchanges_.push_back(std::move(exchange));
    return exchanges_.size() - 1;
}

template <typename Change>
void FaultProxy::Update(std::size_t index, Change change) {
    // The change runs under the mutex, so it must not call Record, Draw or Track, which lock it
    // too.
    std::lock_guard lock(mutex_);
    change(exchanges_[index]);
}

void FaultProxy::Track(int fd, bool add) {
    std::lock_guard lock(mutex_);
    if (add) open_.insert(fd);
    else open_.erase(fd);
}

// Waits, giving up early when the game closes its side (it times out before 30 s do).
bool FaultProxy::Sleep(double seconds, int client) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (stopping_) return false;
        pollfd wait{client, POLLIN, 0};
        if (::poll(&wait, 1, kSlice) > 0) {
            char peek;
            // Peeking leaves the byte in the socket for the next ReadMessage. Zero bytes means the
            // client closed its side.
            const ssize_t got = ::recv(client, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            // With request bytes already waiting, poll returns at once every time; this pause
            // keeps the loop from spinning until the deadline.
            std::this_thread::sleep_for(std::chrono::milliseconds(kSlice));
        }
    }
    return true;
}

void FaultProxy::Serve(int client) {
    Track(client, true);
    int server = -1;
    std::string fromClient, fromServer;
    auto finish = [&](bool reset = false) {
        // Untracked before it is closed: once closed, the number can be reused by another
        // connection, and a late erase would remove that one's entry from open_.
        Track(client, false);
        CloseQuietly(client, reset);
        if (server >= 0) {
            Track(server, false);
            CloseQuietly(server);
        }
    };
    for (;;) {
        Message request;
        if (!ReadMessage(client, fromClient, request, false, stopping_)) return finish();
        const auto [method, target] = MethodAndTarget(request.firstLine);
        // One generator per exchange, seeded from the proxy's, so that a seed replays the
        // same faults whatever the lengths involved.
        const Fault fault = Draw();
        std::mt19937_64 local;
        {
            std::lock_guard lock(mutex_);
            local.seed(random_());
        }
        const std::size_t index =
            Record({method, target, request.bytes.substr(request.headLength), fault, false, 0, false});

        if (fault == Fault::Drop) return finish();
        if (server >= 0 && PeerClosed(server)) {
            // The server may have ended an idle connection since the last exchange. Sending on it
            // would lose a request that was drawn to pass, so it is replaced first.
            Track(server, false);
            CloseQuietly(server);
            server = -1;
            // Bytes left from the old connection would otherwise be read as the start of the next
            // answer.
            fromServer.clear();
        }
        if (server < 0) {
            server = ConnectTo(serverPort_);
            if (server < 0) return finish();
            Track(server, true);
        }
        if (fault == Fault::CutRequest) {
            // Always at least one byte and never the whole request: for 200 bytes, local() % 199
            // gives 0 to 198, so 1 to 199 are sent. reachedServer stays false.
            const std::size_t part = 1 + local() % (request.bytes.size() - 1);
            SendAll(server, std::string_view(request.bytes).substr(0, part));
            return finish();
        }
        if (!SendAll(server, request.bytes)) return finish();
        // Noted before the answer is read, so an exchange whose answer never comes still shows a
        // request sent whole, with status 0.
        Update(index, [](Exchange& e) { e.reachedServer = true; });
        Message answer;
        if (!ReadMessage(server, fromServer, answer, true, stopping_)) return finish();
        const int status = answer.firstLine.size() >= 12 ? std::atoi(answer.firstLine.c_str() + 9) : 0;
        Update(index, [status](Exchange& e) { e.serverStatus = status; });

        switch (fault) {
        case Fault::Pass:
        case Fault::Delay1:
        case Fault::Delay30:
            // Sleep fails when the client has left or the proxy stops; the exchange then keeps its
            // server status but is not marked delivered.
            if (fault != Fault::Pass && !Sleep(fault == Fault::Delay1 ? 1 : 30, client)) return finish();
            if (!SendAll(client, answer.bytes)) return finish();
            Update(index, [](Exchange& e) { e.delivered = true; });
            // Otherwise the loop goes on with both connections open, and the next request on this
            // client reuses them.
            if (answer.closes || request.closes) return finish();
            break;
        case Fault::Truncate: {
            // The same rule as for a cut request: of 500 bytes, 1 to 499 are sent. The inner max
            // only guards the modulo against zero.
            const std::size_t part = 1 + local() % std::max<std::size_t>(1, answer.bytes.size() - 1);
            SendAll(client, std::string_view(answer.bytes).substr(0, part));
            return finish();
        }
        case Fault::Garble: SendAll(client, Garbled(answer.bytes, answer.headLength, local)); return finish();
        // Only the client's socket is reset; finish closes the server's in the ordinary way.
        case Fault::Reset: return finish(true);
        case Fault::LoseAnswer:
        case Fault::Drop:
        case Fault::CutRequest: return finish();
        }
    }
}

}   // namespace emblem::e2e

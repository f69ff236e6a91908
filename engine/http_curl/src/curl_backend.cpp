/*
 * Runs HTTP requests on the caller's thread through one libcurl multi handle. start sets up an
 * easy handle for each request, points curl's callbacks at a Running record and files the record
 * under that handle. poll drops what the game has released, lets curl move data, which fills the
 * records through on_body and on_header, and then passes each completed record to finish and
 * release. The factory initialises libcurl before it makes the multi handle.
 */
#include "engine/http_curl.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace engine::http {
namespace {

// One transfer on the multi handle: the easy handle, what it has received so far, and the
// game's transfer, held weakly so that the game's release cancels it.
struct Running {
    CURL* easy = nullptr;
    // curl uses this list without copying it, so it has to last until the easy handle is gone.
    curl_slist* headers = nullptr;
    std::weak_ptr<Transfer> transfer;
    std::string body;
    Headers reply_headers;
    std::string status_line;
    std::size_t limit = kMaxTextBytes;
    bool too_large = false;
    // curl writes its message into this array, so the record must stay at one address while the
    // handle lives.
    char error[CURL_ERROR_SIZE] = {};
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* running = static_cast<Running*>(user);
    const std::size_t bytes = size * count;
    // Counts what really arrives, so the limit also holds when the server announces no length. The
    // test comes before the append: a body of exactly `limit` bytes passes, and `body` never grows
    // past it.
    if (running->body.size() + bytes > running->limit) {
        running->too_large = true;
        return 0;   // stops the transfer: curl reports a write error
    }
    running->body.append(data, bytes);
    return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* running = static_cast<Running*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        running->status_line = std::string(line);
        // Each status line opens a new block of headers, as when an interim 100 answer precedes
        // the final one. Clearing here keeps only the last block.
        running->reply_headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && running->reply_headers.size() < 64) {
        // "Content-Type: text/html" is stored as "Content-Type" and "text/html". Past 64 stored
        // headers the rest are skipped without failing the transfer.
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        running->reply_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // Any other count would make curl abort the transfer, so ignored lines are reported as taken
    // too.
    return size * count;
}

// Owns the multi handle and the records under way. Keying them by easy handle lets poll get from a
// curl message back to its record.
class CurlBackend final : public Backend {
public:
    explicit CurlBackend(CURLM* multi) : multi_(multi) {}
    ~CurlBackend() override {
        // Easy handles have to leave the multi handle before it is cleaned up. Transfers still
        // under way get no outcome here.
        for (auto& [easy, running] : running_) release(*running);
        curl_multi_cleanup(multi_);
    }

    void start(const std::shared_ptr<Transfer>& transfer) override {
        auto running = std::make_unique<Running>();
        running->transfer = transfer;
        const Request& request = transfer->request();
        running->limit = request.expect == Expect::Picture ? kMaxPictureBytes : kMaxTextBytes;
        CURL* easy = curl_easy_init();
        if (!easy) {
            // A request that cannot begin is finished inside start itself, so the caller may have
            // its outcome before the first poll.
            transfer->finish(Outcome::ConnectionError, 0, "cannot start a request: out of memory", "");
            return;
        }
        running->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // Only the web: no file://, no other scheme, whatever the address says.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its timeouts, since signals act on the whole process.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(kTimeoutSeconds * 1000));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutSeconds * 1000));
        // Lets curl refuse an answer by its announced length, before the body is read; finish sees
        // that as CURLE_FILESIZE_EXCEEDED.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(running->limit));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        // curl keeps this raw pointer. The record is on the heap, so moving the unique_ptr into
        // the map later does not change its address.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, running.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, running.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, running->error);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // Extra certificate authorities (a private or test server), as the curl tool takes them.
        if (const char* authorities = std::getenv("CURL_CA_BUNDLE"); authorities && *authorities)
            curl_easy_setopt(easy, CURLOPT_CAINFO, authorities);
        bool has_agent = false;
        for (const auto& [name, value] : request.headers) {
            if (name == "User-Agent") has_agent = true;
            // curl_slist_append copies the string, so the temporary may go at the end of the
            // statement.
            running->headers = curl_slist_append(running->headers, (name + ": " + value).c_str());
        }
        // Requests without a User-Agent of the game's own (the board) carry none at all.
        if (!has_agent) running->headers = curl_slist_append(running->headers, "User-Agent:");
        // A name with nothing after the colon removes a header curl would add itself. With
        // "Expect: 100-continue" an upload could wait for an interim answer before sending its
        // body.
        if (request.method != Method::Get) running->headers = curl_slist_append(running->headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, running->headers);
        switch (request.method) {
        case Method::Get: break;
        case Method::Post:
            // NOTE: libcurl sends a request again, unasked, when a reused connection fails
            // before any answer. A POST may have been taken by then (an increment, an open
            // statistic), so it goes on a connection of its own, which is never retried.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            [[fallthrough]];
        case Method::Put:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The size has to be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes
            // at once. Without it curl would measure up to the first NUL and cut a binary body
            // short.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
            // A PUT is sent as a POST with another method name, so its body also comes from the
            // copy in memory.
            if (request.method == Method::Put) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
            break;
        }
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            release(*running);
            transfer->finish(Outcome::ConnectionError, 0, "cannot start a request", "");
            return;
        }
        running_.emplace(easy, std::move(running));
    }

    void poll(double) override {
        // Transfers the game let go of are cancelled first.
        for (auto it = running_.begin(); it != running_.end();) {
            if (it->second->transfer.expired()) {
                // The handle holds pointers into the record, so it is released before the record
                // is erased.
                release(*it->second);
                it = running_.erase(it);
            } else {
                ++it;
            }
        }
        if (running_.empty()) return;
        int still_running = 0;
        // Progress happens only in this call, so transfers stand still, while their timeouts run
        // on, until the next poll.
        curl_multi_perform(multi_, &still_running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto found = running_.find(message->easy_handle);
            if (found == running_.end()) continue;
            // The result is read before release, because removing the easy handle invalidates
            // `message`.
            finish(*found->second, message->data.result);
            release(*found->second);
            running_.erase(found);
        }
    }

    std::size_t in_flight() const override { return running_.size(); }

private:
    void finish(Running& running, CURLcode code) {
        auto transfer = running.transfer.lock();
        if (!transfer) return;
        long status = 0;
        curl_easy_getinfo(running.easy, CURLINFO_RESPONSE_CODE, &status);
        // Tested before the general error: when on_body refuses data, curl reports a write error,
        // which would otherwise pass for a lost connection.
        if (running.too_large || code == CURLE_FILESIZE_EXCEEDED) {
            transfer->finish(Outcome::DataProcessingError, static_cast<int>(status),
                             "the answer is larger than " + std::to_string(running.limit) + " bytes", "");
            return;
        }
        if (code != CURLE_OK) {
            // The buffer often says more than the generic text for the code, but curl may leave it
            // empty.
            const std::string detail = running.error[0] ? running.error : curl_easy_strerror(code);
            transfer->finish(Outcome::ConnectionError, 0, detail, "");
            return;
        }
        const bool success = status >= 200 && status < 300;
        std::string error;
        // A 404 gives "HTTP/1.1 404 Not Found" if that was the status line. The body and headers
        // are handed over for such answers too, and a redirect, not being followed, also counts as
        // a ProtocolError.
        if (!success) error = running.status_line.empty() ? "HTTP " + std::to_string(status) : running.status_line;
        transfer->finish(success ? Outcome::Success : Outcome::ProtocolError, static_cast<int>(status),
                         std::move(error), std::move(running.body), std::move(running.reply_headers));
    }

    // Frees what curl holds for a record, the header list last because the easy handle refers to
    // it. Running has no destructor for these, so this must run before a record is dropped. The
    // pointers are nulled, which makes a second call harmless.
    void release(Running& running) {
        if (running.easy) {
            curl_multi_remove_handle(multi_, running.easy);
            curl_easy_cleanup(running.easy);
            running.easy = nullptr;
        }
        curl_slist_free_all(running.headers);
        running.headers = nullptr;
    }

    CURLM* multi_;
    std::map<CURL*, std::unique_ptr<Running>> running_;
};

}   // namespace

Result<std::unique_ptr<Backend>> try_make_curl_backend() {
    // The static runs the global set-up once per process. Its result is kept, so after a failure
    // each later call reports the same error.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return Error{std::string("cannot start libcurl: ") + curl_easy_strerror(global)};
    CURLM* multi = curl_multi_init();
    if (!multi) return Error{"cannot start libcurl: out of memory"};
    return std::unique_ptr<Backend>(std::make_unique<CurlBackend>(multi));
}

}   // namespace engine::http

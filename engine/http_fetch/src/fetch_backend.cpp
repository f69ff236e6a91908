/*
 * Runs HTTP requests through emscripten's fetch API on behalf of the game. start copies the
 * request into a Running record and opens the fetch with that record as its user data; the
 * callbacks then only set flags there. poll acts on the flags: it gives the Transfer its outcome,
 * closes the fetch and drops the record. A request that cannot be opened is the exception, as
 * start finishes it at once.
 */
#include "engine/http_fetch.h"

#include <emscripten/em_js.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace engine::http {
namespace {

// Headers a page may not set: the browser refuses them, with a complaint on the console.
bool browser_keeps(std::string_view name) {
    static constexpr std::string_view kForbidden[] = {"accept-charset",
                                                      "accept-encoding",
                                                      "access-control-request-headers",
                                                      "access-control-request-method",
                                                      "connection",
                                                      "content-length",
                                                      "cookie",
                                                      "date",
                                                      "dnt",
                                                      "expect",
                                                      "host",
                                                      "keep-alive",
                                                      "origin",
                                                      "referer",
                                                      "te",
                                                      "trailer",
                                                      "transfer-encoding",
                                                      "upgrade",
                                                      "user-agent",
                                                      "via"};
    // Header names ignore case and the list is in lower case, so "User-Agent" has to be lowered
    // before it can match.
    std::string lower(name);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("proxy-", 0) == 0 || lower.rfind("sec-", 0) == 0) return true;
    return std::find(std::begin(kForbidden), std::end(kForbidden), lower) != std::end(kForbidden);
}

// One request in the browser. The browser's callbacks only mark it; poll() reads the answer.
struct Running {
    // Held weakly: once the game lets go, lock fails in poll and the request is cancelled.
    std::weak_ptr<Transfer> transfer;
    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> header_texts;   // kept alive while the request is open
    // Points into `header_texts` as name, value, name, value, with a null at the end.
    std::vector<const char*> header_list;
    // A copy of the request's body, so the pointer given to the fetch stays valid while the record
    // lives.
    std::string body;
    std::size_t limit = kMaxTextBytes;
    // Set once the browser has ended the request, well or badly. After that close_fetch has
    // nothing to abort.
    bool over = false;
    bool too_large = false;
};

// emscripten 3.1.6's emscripten_fetch_close frees the request but leaves the browser's request
// running, whose later events would write into the freed memory: a request still under way is
// aborted in the browser first (no event of it comes after that).
// clang-format off
EM_JS(void, abort_in_browser, (unsigned int id), {
    var request = Fetch.xhrs[id - 1];
    if (request) request.abort();
});
// clang-format on

void close_fetch(emscripten_fetch_t* fetch, bool over) {
    // The abort needs the id, so it must come before the close, which frees the structure.
    if (!over) abort_in_browser(fetch->id);
    emscripten_fetch_close(fetch);
}

// Serves success and failure alike, since finish tells them apart by the status.
void on_over(emscripten_fetch_t* fetch) { static_cast<Running*>(fetch->userData)->over = true; }

void on_progress(emscripten_fetch_t* fetch) {
    auto* running = static_cast<Running*>(fetch->userData);
    // `totalBytes` is the announced size and may be 0 when unknown, so the bytes received so far
    // are tested as well. The flag only marks the request; the next poll cuts it off.
    if (fetch->totalBytes > running->limit || fetch->dataOffset + fetch->numBytes > running->limit)
        running->too_large = true;
}

Headers reply_headers(emscripten_fetch_t* fetch) {
    Headers headers;
    const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
    if (length == 0) return headers;
    // One byte more than the length, for the NUL that ends the raw headers.
    std::string raw(length + 1, '\0');
    emscripten_fetch_get_response_headers(fetch, raw.data(), raw.size());
    char** unpacked = emscripten_fetch_unpack_response_headers(raw.c_str());
    // The unpacked list alternates names and values and ends with a null. At most 64 pairs are
    // copied.
    for (char** entry = unpacked; entry && entry[0] && entry[1] && headers.size() < 64; entry += 2) {
        std::string value = entry[1];
        // A value can still carry its line ending or trailing spaces, which are cut here.
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        headers.emplace_back(entry[0], std::move(value));
    }
    // The strings were copied above, so the unpacked list can go.
    emscripten_fetch_free_unpacked_response_headers(unpacked);
    return headers;
}

class FetchBackend final : public Backend {
public:
    ~FetchBackend() override {
        // Closes what is still open while the records exist, since callbacks reach them through
        // user data. Their transfers get no outcome.
        for (auto& running : running_) close_fetch(running->fetch, running->over);
    }

    void start(const std::shared_ptr<Transfer>& transfer) override {
        const Request& request = transfer->request();
        auto running = std::make_unique<Running>();
        running->transfer = transfer;
        running->limit = request.expect == Expect::Picture ? kMaxPictureBytes : kMaxTextBytes;
        running->body = request.body;
        for (const auto& [name, value] : request.headers) {
            if (browser_keeps(name)) continue;
            running->header_texts.push_back(name);
            running->header_texts.push_back(value);
        }
        // Pointers are taken only after the last push_back: a growing vector moves its strings,
        // and a short string keeps its characters inside the object, so earlier pointers would
        // dangle.
        for (const std::string& text : running->header_texts) running->header_list.push_back(text.c_str());
        running->header_list.push_back(nullptr);

        emscripten_fetch_attr_t attributes;
        emscripten_fetch_attr_init(&attributes);
        const std::string_view method = method_name(request.method);
        // Copies at most one character less than the array holds, leaving room for the final NUL.
        std::copy_n(method.data(), std::min(method.size(), sizeof attributes.requestMethod - 1),
                    attributes.requestMethod);
        // Has the answer gathered in memory, where finish reads it from `data` and `numBytes`.
        attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attributes.timeoutMSecs = static_cast<unsigned long>(kTimeoutSeconds * 1000);
        attributes.onsuccess = on_over;
        attributes.onerror = on_over;
        attributes.onprogress = on_progress;
        // The callbacks get this raw pointer. It stays valid when the unique_ptr moves into
        // `running_`, because the record itself does not move.
        attributes.userData = running.get();
        attributes.requestHeaders = running->header_list.data();
        if (request.method != Method::Get) {
            attributes.requestData = running->body.data();
            attributes.requestDataSize = running->body.size();
        }
        running->fetch = emscripten_fetch(&attributes, request.url.c_str());
        if (!running->fetch) {
            transfer->finish(Outcome::ConnectionError, 0, "cannot start a request to " + request.url, "");
            // The record ends with this return and never enters `running_`, so poll and the
            // destructor meet no record with a null fetch.
            return;
        }
        running_.push_back(std::move(running));
    }

    void poll(double) override {
        for (auto it = running_.begin(); it != running_.end();) {
            Running& running = **it;
            // The lock also keeps the transfer alive until finish has returned.
            auto transfer = running.transfer.lock();
            // Transfers the game let go of are cancelled; answers too large are cut off.
            if (transfer && !running.over && !running.too_large) {
                ++it;
                continue;
            }
            if (transfer) finish(running, *transfer);
            // An answer cut off for its size gets here with `over` still false, so the browser's
            // request is aborted too. The record is erased only after the close.
            close_fetch(running.fetch, running.over);
            it = running_.erase(it);
        }
    }

    std::size_t in_flight() const override { return running_.size(); }

private:
    static void finish(Running& running, Transfer& transfer) {
        emscripten_fetch_t& fetch = *running.fetch;
        const int status = fetch.status;
        // The final size is tested again, in case the last bytes came without a progress event.
        if (running.too_large || fetch.numBytes > running.limit) {
            transfer.finish(Outcome::DataProcessingError, status,
                            "the answer is larger than " + std::to_string(running.limit) + " bytes", "");
            return;
        }
        // No status at all: refused, unreachable, timed out or blocked by the browser.
        if (status == 0) {
            transfer.finish(Outcome::ConnectionError, 0, "no answer from " + transfer.request().url, "");
            return;
        }
        const bool success = status >= 200 && status < 300;
        // A 404 gives "HTTP 404 Not Found", or just "HTTP 404" when the status text is empty, as
        // with HTTP/2, which has no reason phrase.
        std::string error;
        if (!success)
            error = "HTTP " + std::to_string(status) + (fetch.statusText[0] ? std::string(" ") + fetch.statusText : "");
        // An answer without a body may leave `data` null, which becomes an empty string. The
        // explicit size keeps NUL bytes.
        std::string text(fetch.data ? fetch.data : "", fetch.data ? static_cast<std::size_t>(fetch.numBytes) : 0);
        // Body and headers are copied out here because poll closes the fetch right after.
        transfer.finish(success ? Outcome::Success : Outcome::ProtocolError, status, std::move(error), std::move(text),
                        reply_headers(&fetch));
    }

    std::vector<std::unique_ptr<Running>> running_;
};

}   // namespace

Result<std::unique_ptr<Backend>> try_make_fetch_backend() {
    // The browser needs no set-up, so there is no error return here.
    return std::unique_ptr<Backend>(std::make_unique<FetchBackend>());
}

}   // namespace engine::http

/*
 * Carries requests from the game to a replaceable back end and holds the rules for what may be
 * sent or accepted. Http::start checks a request, wraps it in a shared Transfer and hands that to
 * the back end, which later calls Transfer::finish; the game watches done() or awaits wait_for.
 * Until another back end is set, the offline one fails each transfer at its next poll. The
 * character checks at the end are plain functions without state.
 */
#include "engine/http.h"

#include <algorithm>
#include <cctype>

#include "engine/picture_header.h"

namespace engine::http {

namespace {

bool same_without_case(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal reads as many characters from b as a
    // holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}   // namespace

// Header names match whatever their case. When a name is repeated the first value is returned, and
// nullopt tells an absent header from an empty one.
std::optional<std::string> Transfer::header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (same_without_case(key, name)) return value;
    }
    return std::nullopt;
}

void Transfer::finish(Outcome outcome, int status, std::string error, std::string text, Headers headers) {
    // The first result stands: finishing a transfer that is already done changes nothing.
    if (done()) return;
    // A picture is checked here, once for every back end: the game only ever receives a
    // picture it can decode within bounded memory.
    if (outcome == Outcome::Success && request_.expect == Expect::Picture) {
        // Only the header is read here, not the pixels. A side of exactly kMaxPictureSide passes.
        // On failure the text is dropped, but the status and headers are still stored below.
        const auto size = picture::try_read_size(text);
        if (!size) {
            outcome = Outcome::DataProcessingError;
            error = "the answer is not a PNG or JPEG picture";
        } else if (size.value().width > kMaxPictureSide || size.value().height > kMaxPictureSide) {
            outcome = Outcome::DataProcessingError;
            error = "the picture is " + std::to_string(size.value().width) + "x" + std::to_string(size.value().height) +
                    ", larger than " + std::to_string(kMaxPictureSide) + " on a side";
        }
        if (outcome != Outcome::Success) text.clear();
    }
    outcome_ = outcome;
    status_ = status;
    error_ = std::move(error);
    text_ = std::move(text);
    headers_ = std::move(headers);
}

void OfflineBackend::poll(double) {
    // The list is emptied before the loop, so each transfer is handled once. Those the game has
    // already released no longer lock and are skipped.
    for (const auto& weak : std::exchange(pending_, {})) {
        if (auto transfer = weak.lock())
            transfer->finish(Outcome::ConnectionError, 0, "offline: online play is off", "");
    }
}

Http::Http() : backend_(std::make_unique<OfflineBackend>()) {}

// Takes ownership of the back end and destroys the previous one. Lines already in issued_ stay
// until take_issued collects them.
void Http::set_backend(std::unique_ptr<Backend> backend, bool reaches_network) {
    // No back end is the offline one, which reaches nothing whatever the caller says.
    reaches_network_ = backend != nullptr && reaches_network;
    backend_ = backend ? std::move(backend) : std::make_unique<OfflineBackend>();
}

namespace {

// Why `request` cannot be sent as it is, or "" when it can.
std::string unsendable(const Request& request) {
    if (!is_request_url(request.url)) return "its address holds a blank or a control character";
    for (const auto& [name, value] : request.headers) {
        if (!is_header_name(name)) return "a header name is not a token";
        if (!is_header_value(value)) return "the header " + name + " holds a character a header cannot carry";
    }
    return "";
}

}   // namespace

std::shared_ptr<Transfer> Http::start(Request request) {
    if (std::string why = unsendable(request); !why.empty()) {
        // Never sent (and not listed as issued): it fails as an answer the game cannot use.
        auto refused = std::make_shared<Transfer>(std::move(request));
        // The transfer is finished before it is returned, so the caller sees done() at once and
        // the back end never hears of it.
        refused->finish(Outcome::DataProcessingError, 0, "the request is not sent: " + why, "");
        return refused;
    }
    if (reaches_network_) {
        std::string line = std::string(method_name(request.method)) + " " + request.url;
        if (!request.body.empty()) line += " " + request.body;
        issued_.push_back(std::move(line));
    }
    auto transfer = std::make_shared<Transfer>(std::move(request));
    backend_->start(transfer);
    return transfer;
}

// Hands over the recorded lines and leaves the list empty, so each line is reported once.
std::vector<std::string> Http::take_issued() { return std::exchange(issued_, {}); }

std::string_view method_name(Method method) {
    switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    }
    return "GET";
}

bool is_web_address(std::string_view address) {
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (address.size() > scheme.size() && same_without_case(address.substr(0, scheme.size()), scheme)) {
            rest = address.substr(scheme.size());
            break;
        }
    }
    if (rest.empty()) return false;
    const std::size_t host_end = rest.find_first_of("/?#");
    if (host_end == 0) return false;
    // A user part ("http://a.example@127.0.0.1/") shows one host and opens another.
    if (rest.substr(0, host_end).find('@') != std::string_view::npos) return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool is_header_name(std::string_view name) {
    static constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kTokenPunctuation.find(c) != std::string_view::npos;
    });
}

// An empty value is allowed, and so is a tab inside one, but not a blank or tab at either end.
// Line breaks are refused because they would end the header early. Bytes above 0x7F pass.
bool is_header_value(std::string_view value) {
    if (!value.empty() &&
        (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'))
        return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

bool is_request_url(std::string_view url) {
    return !url.empty() && std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool is_bearer_token(std::string_view token) {
    // Equals signs may stand only at the end, after at least one other character: "abc==" passes,
    // "ab=c" and "==" do not. Without any sign, padding is npos and body is the whole token.
    const std::size_t padding = token.find('=');
    const std::string_view body = token.substr(0, padding);
    if (body.empty() || token.size() > 4096) return false;
    if (padding != std::string_view::npos && token.find_first_not_of('=', padding) != std::string_view::npos)
        return false;
    return std::all_of(body.begin(), body.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' ||
               c == '+' || c == '/';
    });
}

}   // namespace engine::http

namespace engine {
detail::WaitAwaiter wait_for(std::shared_ptr<http::Transfer> transfer) {
    // The condition owns a share of the transfer, so it stays alive while being waited for, even
    // when back ends hold only weak pointers. A null transfer counts as finished.
    return wait_until([transfer = std::move(transfer)] { return !transfer || transfer->done(); });
}
}   // namespace engine

#include "engine/http.h"

#include <algorithm>
#include <cctype>

#include "engine/picture_header.h"

namespace engine::http {

namespace {

bool same_without_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}   // namespace

std::optional<std::string> Transfer::header(std::string_view name) const {
    for (const auto& [key, value] : headers_) {
        if (same_without_case(key, name)) return value;
    }
    return std::nullopt;
}

void Transfer::finish(Outcome outcome, int status, std::string error, std::string text, Headers headers) {
    if (done()) return;
    // A picture is checked here, once for every back end: the game only ever receives a
    // picture it can decode within bounded memory.
    if (outcome == Outcome::Success && request_.expect == Expect::Picture) {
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
    for (const auto& weak : std::exchange(pending_, {})) {
        if (auto transfer = weak.lock())
            transfer->finish(Outcome::ConnectionError, 0, "offline: online play is off", "");
    }
}

Http::Http() : backend_(std::make_unique<OfflineBackend>()) {}

void Http::set_backend(std::unique_ptr<Backend> backend, bool reaches_network) {
    // No back end is the offline one, which reaches nothing whatever the caller says.
    reaches_network_ = backend != nullptr && reaches_network;
    backend_ = backend ? std::move(backend) : std::make_unique<OfflineBackend>();
}

std::shared_ptr<Transfer> Http::start(Request request) {
    if (reaches_network_) {
        std::string line = std::string(method_name(request.method)) + " " + request.url;
        if (!request.body.empty()) line += " " + request.body;
        issued_.push_back(std::move(line));
    }
    auto transfer = std::make_shared<Transfer>(std::move(request));
    backend_->start(transfer);
    return transfer;
}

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
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

}   // namespace engine::http

namespace engine {
detail::WaitAwaiter wait_for(std::shared_ptr<http::Transfer> transfer) {
    return wait_until([transfer = std::move(transfer)] { return !transfer || transfer->done(); });
}
}   // namespace engine

#pragma once
// emblem-admin's transport: libcurl, so the admin key can travel over https:// to a server
// behind a TLS proxy. Certificates are checked against the system's authorities, or the file
// named by CURL_CA_BUNDLE.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "engine/result.h"
#include "http_client.h"

namespace emblem::server {

class AdminHttp {
public:
    /// `base_url`: http:// or https://HOST[:PORT], optionally with a path prefix.
    static engine::Result<AdminHttp> try_make(const std::string& base_url);

    /// Sends one request and waits for its whole answer (at most `timeout`).
    engine::Result<HttpAnswer> request(const std::string& method, const std::string& target, const std::string& body,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::chrono::milliseconds timeout) const;

private:
    explicit AdminHttp(std::string base) : base_(std::move(base)) {}
    std::string base_;
};

}   // namespace emblem::server

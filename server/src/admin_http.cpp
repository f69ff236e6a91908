/*
 * Sends single HTTP requests with libcurl and returns the status, headers and body as one
 * HttpAnswer. try_make checks the base address and prepares libcurl, so it comes before any
 * request. Each request then uses a fresh handle, and the two callbacks fill the answer while
 * curl_easy_perform runs. Only a failed transfer is an Error; a status such as 404 comes back as
 * an ordinary answer for the caller to judge.
 */
#include "admin_http.h"

#include <cctype>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>

namespace emblem::server {
namespace {

// Called once per piece of the body, so it appends. Returning any other count than the one
// received would make libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* answer) {
    static_cast<HttpAnswer*>(answer)->body.append(data, size * count);
    return size * count;
}

// Called for each header line. Names are lowered, so look them up in lower case: "Content-Type:
// text/html\r\n" is kept as "content-type" with "text/html". The status line and the closing blank
// line have no colon and are skipped; a repeated name keeps its last value.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* answer) {
    const std::string line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        static_cast<HttpAnswer*>(answer)->headers[name] = value;
    }
    return size * count;
}

}   // namespace

engine::Result<AdminHttp> AdminHttp::try_make(const std::string& base_url) {
    if (!base_url.starts_with("http://") && !base_url.starts_with("https://"))
        return engine::Error{"--server must start with http:// or https:// (" + base_url + ")"};
    const auto rest = base_url.substr(base_url.find("//") + 2);
    if (rest.empty() || rest.front() == '/') return engine::Error{"--server names no host (" + base_url + ")"};
    std::string base = base_url;
    while (base.ends_with("/")) base.pop_back();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return AdminHttp(std::move(base));
}

engine::Result<HttpAnswer> AdminHttp::request(const std::string& method, const std::string& target,
                                              const std::string& body,
                                              const std::vector<std::pair<std::string, std::string>>& headers,
                                              std::chrono::milliseconds timeout) const {
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return engine::Error{"cannot start a request: out of memory"};
    const std::string url = base_ + target;
    HttpAnswer answer;
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect would carry the admin key elsewhere.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    if (const char* authorities = std::getenv("CURL_CA_BUNDLE"); authorities && *authorities)
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, curl_slist_free_all);
    curl_slist* lines = nullptr;
    for (const auto& [name, value] : headers) lines = curl_slist_append(lines, (name + ": " + value).c_str());
    lines = curl_slist_append(lines, "Content-Type: application/json");
    // A header with no value removes the one libcurl would add, so a large body is sent without
    // first waiting for a "100 Continue".
    lines = curl_slist_append(lines, "Expect:");
    list.reset(lines);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
    if (method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        // A DELETE without a body goes out with none, while an empty POST or PUT still declares a
        // length of 0.
        if (method != "DELETE" || !body.empty()) {
            // The size has to be set before the copy, or libcurl would measure the body as a C
            // string and stop at a zero byte.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
    }
    const CURLcode code = curl_easy_perform(handle);
    // The buffer holds the more detailed message but may be left empty; the general text for the
    // code then takes its place.
    if (code != CURLE_OK)
        return engine::Error{"cannot reach " + base_ + ": " +
                             (error[0] ? std::string(error) : curl_easy_strerror(code))};
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    return answer;
}

}   // namespace emblem::server

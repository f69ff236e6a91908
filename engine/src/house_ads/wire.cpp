/*
 * Builds the request addresses and event bodies for the ads service, and turns its answers into
 * checked structs. Texts from the caller are percent-encoded before they join an address, while
 * the base is used as given and needs no trailing slash, since each path starts with one. Answers
 * pass through parse_object first, then each needed member is looked up and checked for type and
 * range. The first failure returns an Error naming the problem, so a caller never gets a
 * half-filled answer. No state is kept between calls.
 */
#include "house_ads/wire.h"

#include "engine/http.h"

#include <nlohmann/json.hpp>

#include "engine/text.h"

namespace engine::ads::house {

namespace {

using nlohmann::json;

// Answers are read without exceptions: a body that is not JSON comes back discarded.
Result<json> parse_object(std::string_view body) {
    json root = json::parse(body, nullptr, false);
    if (root.is_discarded()) return Error{"not valid JSON"};
    if (!root.is_object()) return Error{"not a JSON object"};
    return root;
}

// Spelled out as ranges instead of isalnum, whose answer depends on the C locale.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Reads a required address member: a string of at most 2048 bytes that is_web_address accepts. The
// errors name the member, so parse_ad can pass them on unchanged.
Result<std::string> web_address(const json& root, const char* member) {
    auto found = root.find(member);
    if (found == root.end()) return Error{std::string("\"") + member + "\" is missing"};
    if (!found->is_string()) return Error{std::string("\"") + member + "\" is not a text"};
    std::string url = found->get<std::string>();
    if (url.size() > 2048 || !is_web_address(url)) {
        return Error{std::string("\"") + member + "\" is not an http or https address"};
    }
    return url;
}

}   // namespace

const char* format_name(Format format) {
    switch (format) {
    case Format::Banner: return "banner";
    case Format::Interstitial: return "interstitial";
    case Format::Rewarded: return "rewarded";
    }
    return "banner";
}

// Works byte by byte, so a UTF-8 letter becomes several escapes: "a é" gives "a%20%C3%A9". The
// unsigned cast keeps bytes above 0x7F from turning negative.
std::string percent_encode(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            append_hex(out, byte, HexCase::Upper);
        }
    }
    return out;
}

// The same check as the notice's: one rule for every address the network sends.
bool is_web_address(std::string_view url) { return http::is_web_address(url); }

std::string consent_url(const std::string& base, DebugGeography geography, const std::vector<std::string>& devices) {
    const char* geo = geography == DebugGeography::Eea ? "eea" : geography == DebugGeography::NotEea ? "other" : "auto";
    std::string url = base + "/v1/consent?geo=" + geo;
    for (const std::string& device : devices) {
        // Empty entries are skipped, so {"", "ab"} sends device=ab; with no usable entry the
        // parameter is left out.
        if (device.empty()) continue;
        // The service takes one test device: the first one given.
        url += "&device=" + percent_encode(device);
        break;
    }
    return url;
}

// Keywords become repeated kw parameters in the given order, such as
// "?format=banner&kw=cars&kw=red&lang=en". The lang parameter is added even when the language is
// empty.
std::string ad_url(const std::string& base, const std::string& unit, Format format,
                   const std::vector<std::string>& keywords, std::string_view language) {
    std::string url = base + "/v1/ads/" + percent_encode(unit) + "?format=" + format_name(format);
    for (const std::string& keyword : keywords) {
        if (!keyword.empty()) url += "&kw=" + percent_encode(keyword);
    }
    return url + "&lang=" + percent_encode(language);
}

std::string events_url(const std::string& base) { return base + "/v1/ads/events"; }

std::string event_body(const Creative& ad, std::string_view event) {
    json body = json::object();
    // The stored id is parsed back to JSON so that it keeps its type: 42 goes out as a number and
    // "42" as a quoted text.
    body["ad_id"] = json::parse(ad.id_json, nullptr, false);
    body["event"] = std::string(event);
    return body.dump();
}

Result<ConsentAnswer> parse_consent(std::string_view body) {
    auto parsed = parse_object(body);
    if (!parsed) return Error{parsed.error()};
    const json& root = parsed.value();
    ConsentAnswer answer;
    auto status = root.find("status");
    if (status == root.end() || !status->is_string()) return Error{"\"status\" is missing or not a text"};
    const std::string name = status->get<std::string>();
    // An unknown status is an error, so answer.status never leaves here with its Unknown default.
    if (name == "required") answer.status = ConsentStatus::Required;
    else if (name == "not_required") answer.status = ConsentStatus::NotRequired;
    else if (name == "obtained") answer.status = ConsentStatus::Obtained;
    else return Error{"\"status\" is not \"required\", \"not_required\" or \"obtained\""};
    auto form = root.find("form_available");
    if (form == root.end() || !form->is_boolean()) return Error{"\"form_available\" is missing or not true or false"};
    answer.form_available = form->get<bool>();
    return answer;
}

Result<Creative> parse_ad(std::string_view body, Format format) {
    auto parsed = parse_object(body);
    if (!parsed) return Error{parsed.error()};
    const json& root = parsed.value();
    Creative ad;
    auto id = root.find("ad_id");
    if (id == root.end()) return Error{"\"ad_id\" is missing"};
    // The limit of 128 counts bytes, not letters. A fraction such as 1.5 is neither a text nor an
    // integer and is refused below.
    if (id->is_string() && !id->get<std::string>().empty() && id->get<std::string>().size() <= 128) {
        ad.id_text = id->get<std::string>();
    } else if (id->is_number_integer()) {
        ad.id_text = id->dump();
    } else {
        return Error{"\"ad_id\" is neither a text of 1 to 128 characters nor an integer"};
    }
    // dump() keeps the quotes of a text id, which event_body relies on when it parses the id
    // again.
    ad.id_json = id->dump();
    auto image = web_address(root, "image_url");
    if (!image) return Error{image.error()};
    ad.image_url = image.release();
    auto click = web_address(root, "click_url");
    if (!click) return Error{click.error()};
    ad.click_url = click.release();
    if (format == Format::Rewarded) {
        auto seconds = root.find("seconds");
        if (seconds == root.end() || !seconds->is_number_integer())
            return Error{"\"seconds\" is missing or not an integer"};
        const auto value = seconds->get<std::int64_t>();
        // The range is checked on the 64-bit value before narrowing: 4294967326 would become 30 as
        // a 32-bit int and pass.
        if (value < 1 || value > kMaxSeconds) {
            return Error{"\"seconds\" is " + std::to_string(value) + ", outside 1 to " + std::to_string(kMaxSeconds)};
        }
        ad.seconds = static_cast<int>(value);
    }
    return ad;
}

}   // namespace engine::ads::house

#pragma once
// The ads service's wire form (internal to the house-ads SDK): the addresses of its requests,
// the bodies sent, and the checked reading of its answers.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ads.h"
#include "engine/result.h"

namespace engine::ads::house {

enum class Format { Banner, Interstitial, Rewarded };
const char* format_name(Format format);

/// One ad as the service describes it.
struct Creative {
    std::string id_json;   // the ad's id exactly as the service wrote it (sent back in events)
    std::string id_text;   // the same, for people to read
    std::string image_url;
    std::string click_url;
    int seconds = 0;   // rewarded: the length of the countdown
};

struct ConsentAnswer {
    ConsentStatus status = ConsentStatus::Unknown;
    bool form_available = false;
};

/// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string percent_encode(std::string_view text);
/// True for an address the game may fetch or open (http::is_web_address).
bool is_web_address(std::string_view url);

std::string consent_url(const std::string& base, DebugGeography geography, const std::vector<std::string>& devices);
/// The ad request; `language` is the code of the game's language in use ("fr", "en", ...).
std::string ad_url(const std::string& base, const std::string& unit, Format format,
                   const std::vector<std::string>& keywords, std::string_view language);
std::string events_url(const std::string& base);
/// {"ad_id": A, "event": EVENT}
std::string event_body(const Creative& ad, std::string_view event);

/// Reads a consent answer; the error says what is wrong with it.
Result<ConsentAnswer> parse_consent(std::string_view body);
/// Reads an ad; a rewarded ad must say how many seconds it lasts.
Result<Creative> parse_ad(std::string_view body, Format format);

/// The longest rewarded countdown taken from the service.
inline constexpr int kMaxSeconds = 600;

}   // namespace engine::ads::house

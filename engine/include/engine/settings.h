#pragma once
// Where the game's online services are and how to speak to them: read at start from the
// settings file (docs/online.md), the same for every scene object that goes online.
#include <string>

namespace engine {

struct ServiceSettings {
    /// False: the game makes no request at all; every online step fails as a connection
    /// error would.
    bool online = true;
    // Base URLs have no trailing slash.
    std::string backend_url = "http://127.0.0.1:8750";
    std::string title_id = "emblem";
    std::string counters_url = "http://127.0.0.1:8750";
    std::string board_url = "http://127.0.0.1:8750";
    std::string board_public_code;    // 24 hexadecimal characters, or empty: not set
    std::string board_private_code;   // 44 characters of A-Z a-z 0-9 _ -, or empty: not set
    std::string ads_url = "http://127.0.0.1:8750";
    std::string ad_unit_banner = "banner";
    std::string ad_unit_interstitial = "interstitial";
    std::string ad_unit_rewarded = "rewarded";
    std::string ad_keyword = "game";
    std::string consent_test_device;          // 32 upper-case hexadecimal characters, or empty
    std::string consent_geography = "auto";   // "eea", "other" or "auto"
    /// The operator's page about the game and who made it, linked from the credits panel;
    /// empty: the panel shows no link.
    std::string credits_url;
};

}   // namespace engine

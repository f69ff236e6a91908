/*
 * Turns a JSON settings file into engine::ServiceSettings, or into one error that names the file.
 * TryReadSettings picks the file and loads its text; TryParseSettings starts from the default
 * settings, overwrites what the file names with the help of the kTextMembers table, and passes the
 * result through CheckForm before returning it. One bad value therefore rejects the whole file,
 * not just that member.
 */
#include "app/Settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace emblem {
namespace {

using nlohmann::json;

// True for an empty text as well, so the callers below test emptiness or length themselves.
bool AllOf(std::string_view text, bool (*allowed)(char)) {
    for (char c : text) {
        if (!allowed(c)) return false;
    }
    return true;
}
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsCodeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One row ties a JSON name to the field it fills, so a new text setting needs a row here, plus a
// test in CheckForm if its form matters. With is_url set, trailing slashes are dropped from the
// value.
struct TextMember {
    const char* name;
    std::string engine::ServiceSettings::*field;
    bool is_url;
};
constexpr TextMember kTextMembers[] = {
    {"backend_url", &engine::ServiceSettings::backend_url, true},
    {"title_id", &engine::ServiceSettings::title_id, false},
    {"counters_url", &engine::ServiceSettings::counters_url, true},
    {"board_url", &engine::ServiceSettings::board_url, true},
    {"board_public_code", &engine::ServiceSettings::board_public_code, false},
    {"board_private_code", &engine::ServiceSettings::board_private_code, false},
    {"ads_url", &engine::ServiceSettings::ads_url, true},
    {"ad_unit_banner", &engine::ServiceSettings::ad_unit_banner, false},
    {"ad_unit_interstitial", &engine::ServiceSettings::ad_unit_interstitial, false},
    {"ad_unit_rewarded", &engine::ServiceSettings::ad_unit_rewarded, false},
    {"ad_keyword", &engine::ServiceSettings::ad_keyword, false},
    {"consent_test_device", &engine::ServiceSettings::consent_test_device, false},
    {"consent_geography", &engine::ServiceSettings::consent_geography, false},
    {"credits_url", &engine::ServiceSettings::credits_url, false},
};

// The codes and the test device end up in request paths: only their documented forms pass.
std::optional<std::string> CheckForm(const engine::ServiceSettings& settings) {
    if (!settings.board_public_code.empty() &&
        (settings.board_public_code.size() != 24 || !AllOf(settings.board_public_code, IsHex))) {
        return "\"board_public_code\" must be 24 hexadecimal characters";
    }
    if (!settings.board_private_code.empty() &&
        (settings.board_private_code.size() != 44 || !AllOf(settings.board_private_code, IsCodeCharacter))) {
        return "\"board_private_code\" must be 44 characters of A-Z a-z 0-9 _ -";
    }
    if (!settings.consent_test_device.empty() &&
        (settings.consent_test_device.size() != 32 || !AllOf(settings.consent_test_device, IsUpperHex))) {
        return "\"consent_test_device\" must be 32 upper-case hexadecimal characters";
    }
    // Unlike the codes above, an empty text is refused here. A file without this member is judged
    // by the default value it keeps.
    const std::string& geography = settings.consent_geography;
    if (geography != "eea" && geography != "other" && geography != "auto") {
        return "\"consent_geography\" must be \"eea\", \"other\" or \"auto\"";
    }
    // The credits link is opened as it is: only a web address without blanks or control bytes.
    if (const std::string& url = settings.credits_url; !url.empty()) {
        // A search from position 0 backwards can match only at the start, so this is a prefix
        // test, and a case-sensitive one: an upper-case scheme does not pass.
        const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
        // The cast matters where char is signed: byte 0xC3 would compare as -61 and be refused,
        // but as 195 it passes, so non-ASCII bytes are allowed.
        const bool clean = AllOf(url, [](char c) { return static_cast<unsigned char>(c) > ' ' && c != 0x7F; });
        if (!web || !clean || url.size() > 2048) return "\"credits_url\" must be an http or https address";
    }
    return std::nullopt;
}

}   // namespace

std::filesystem::path DefaultSettingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::filesystem::path(config) / "emblem" / "online.json";
    const char* home = std::getenv("HOME");
    // Without a HOME the path is relative to the current folder: ./.config/emblem/online.json.
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "emblem" / "online.json";
}

engine::Result<engine::ServiceSettings> TryParseSettings(std::string_view text, const std::string& origin) {
    auto fail = [&](const std::string& what) -> engine::Result<engine::ServiceSettings> {
        return engine::Error{"settings file " + origin + ": " + what};
    };
    // No exceptions: a malformed file comes back as a discarded value, and the parse is
    // repeated with a callback-free error report to find where it broke.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        try {
            const json again = json::parse(text);
            (void)again;
        } catch (const json::exception& error) {
            return fail(std::string("not valid JSON: ") + error.what());
        }
        return fail("not valid JSON");
    }
    if (!root.is_object()) return fail("must hold a JSON object");

    engine::ServiceSettings settings;
    if (auto online = root.find("online"); online != root.end()) {
        // Only a JSON boolean passes; 1 or a quoted "true" is an error.
        if (!online->is_boolean()) return fail("\"online\" must be true or false");
        settings.online = online->get<bool>();
    }
    for (const TextMember& member : kTextMembers) {
        auto found = root.find(member.name);
        // An absent member keeps its default, and names the reader does not know are ignored. A
        // null is present but is no text, so it fails the next test.
        if (found == root.end()) continue;
        if (!found->is_string()) return fail(std::string("\"") + member.name + "\" must be a text");
        std::string value = found->get<std::string>();
        // A value ending in "/api//" is stored ending in "/api". The table does not flag
        // credits_url as a URL, so that one keeps its slashes.
        if (member.is_url) {
            while (!value.empty() && value.back() == '/') value.pop_back();
        }
        settings.*member.field = std::move(value);
    }
    if (auto problem = CheckForm(settings)) return fail(*problem);
    return settings;
}

engine::Result<engine::ServiceSettings> TryReadSettings(const std::filesystem::path& file) {
    std::filesystem::path path = file;
    if (path.empty()) {
        path = DefaultSettingsFile();
        std::error_code error;
        // Only the default file may be missing. A path given by the caller skips this test, so if
        // it does not exist the open below fails and is reported.
        if (!std::filesystem::exists(path, error)) return engine::ServiceSettings{};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Error{"settings file " + path.string() + " cannot be read"};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return TryParseSettings(text, path.string());
}

}   // namespace emblem

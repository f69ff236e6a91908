/*
 * Turns a request path and two request headers into a response that names a file below one folder,
 * or into nullopt when there is nothing to serve. `serve` drives the rest: the path is decoded and
 * checked as text, then the resolved file is checked again on disk, so that both a crafted path
 * and a symbolic link are caught. After that a pre-compressed copy may replace the file, and the
 * entity tag is built from whichever of the two is sent. File system calls take an error code, and
 * the only state is the folder, set at construction.
 */
#include "static_files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace emblem::server {
namespace {

// Gives -1 for anything but a hex digit, which `segments_of` tests for before it combines two
// digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits the path into decoded segments; nullopt for anything that could leave the folder or
// name a hidden file.
std::optional<std::vector<std::string>> segments_of(std::string_view path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::string current;
    // Runs one step past the end, so that the last segment is closed by the same branch as one
    // followed by a slash. "/" gives no segments at all, and "/a/" gives the same as "/a".
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (current.empty() && i != path.size()) return std::nullopt;   // "//"
            if (!current.empty()) {
                // Tested on the decoded text, so "%2e%2e" is refused just as ".." is.
                if (current[0] == '.') return std::nullopt;   // ".", "..", hidden files
                segments.push_back(std::move(current));
                // A moved-from string has no guaranteed content, so it is emptied before the next
                // segment.
                current.clear();
            }
            continue;
        }
        char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size()) return std::nullopt;
            const int high = hex_digit(path[i + 1]), low = hex_digit(path[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // A slash that arrives as "%2F" is refused here rather than splitting the segment, so no
        // segment can hold a separator. The cast keeps bytes from 0x80 up, as in UTF-8 names, from
        // counting as negative and so as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == 0x7F) return std::nullopt;
        current.push_back(c);
    }
    return segments;
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Calls `each` with every trimmed, non-empty item of a comma-separated header value.
template <typename Each>
void for_each_item(std::string_view list, Each each) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto item = trimmed(list.substr(0, comma));
        if (!item.empty()) each(item);
        // Needed to end the loop: npos + 1 wraps to 0, so the removal below would take nothing off
        // the list.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

// The q value of one Accept-Encoding item (1 when it has none, 0 for one that cannot be read).
double quality_of(std::string_view parameters) {
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        auto parameter = trimmed(parameters.substr(0, semicolon));
        if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
            const std::string value(trimmed(parameter.substr(2)));
            char* end = nullptr;
            const double q = std::strtod(value.c_str(), &end);
            // The whole value must be a number from 0 to 1, so "0.5x" and "2" give 0. Written as
            // !(q >= 0) because NaN fails every comparison and is refused that way too.
            if (value.empty() || end != value.c_str() + value.size() || !(q >= 0) || q > 1) return 0;
            return q;
        }
        if (semicolon == std::string_view::npos) break;
        parameters.remove_prefix(semicolon + 1);
    }
    return 1;
}

// The folder's own path of a file, canonical, or nullopt when it leads outside the folder or
// through a hidden name (a symbolic link to ".env" is as hidden as ".env").
std::optional<std::filesystem::path> inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    std::error_code error;
    // Resolves symbolic links and fails for a missing file, so the checks below see the real
    // location. The comparison is purely textual, which is why `folder` must be canonical as well.
    const auto real = std::filesystem::canonical(file, error);
    if (error || !std::filesystem::is_regular_file(real, error)) return std::nullopt;
    const auto relative = real.lexically_relative(folder);
    if (relative.empty()) return std::nullopt;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name[0] == '.') return std::nullopt;   // "..": outside; ".x": hidden
    }
    return real;
}

// A strong validator of one file's bytes: its size and modification time, and the coding.
std::string entity_tag(const std::filesystem::path& file, std::uintmax_t size, std::string_view coding) {
    // The coding is part of the tag because the compressed and plain bytes of one file need
    // different tags. A 255 byte brotli copy gets "ff-TIME-br", quotes included, with TIME in hex.
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(file, error).time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(modified).count();
    char text[64];
    std::snprintf(text, sizeof text, "\"%jx-%llx", static_cast<std::uintmax_t>(size),
                  static_cast<unsigned long long>(nanoseconds));
    std::string tag = text;
    if (!coding.empty()) tag.append("-").append(coding);
    return tag + "\"";
}

bool tag_matches(std::string_view if_none_match, const std::string& tag) {
    bool matched = false;
    for_each_item(if_none_match, [&](std::string_view item) {
        if (item.starts_with("W/")) item.remove_prefix(2);   // If-None-Match compares weakly
        if (item == "*" || item == tag) matched = true;
    });
    return matched;
}

}   // namespace

bool StaticFiles::accepts(std::string_view accept_encoding, std::string_view coding) {
    // -1 means not mentioned, which differs from a q of 0. An entry naming the coding outweighs
    // "*": with "gzip;q=0, *" gzip is refused and br accepted. An empty header accepts nothing.
    double named = -1, any = -1;
    for_each_item(accept_encoding, [&](std::string_view item) {
        const auto semicolon = item.find(';');
        const auto token = trimmed(item.substr(0, semicolon));
        const double q = semicolon == std::string_view::npos ? 1 : quality_of(item.substr(semicolon + 1));
        if (same_letters(token, coding) || (coding == "gzip" && same_letters(token, "x-gzip")))
            named = std::max(named, q);
        else if (token == "*") any = std::max(any, q);
    });
    return named >= 0 ? named > 0 : any > 0;
}

bool StaticFiles::content_hashed(std::string_view name) {
    // NAME.HASH.EXT: the part before the last extension.
    const auto last = name.rfind('.');
    if (last == std::string_view::npos || last == 0) return false;
    const auto stem = name.substr(0, last);
    const auto dot = stem.rfind('.');
    if (dot == std::string_view::npos) return false;
    const auto hash = stem.substr(dot + 1);
    // "app.1a2b3c4d.js" qualifies, "jquery.min.js" does not. Digits alone count as hex, so
    // "report.12345678.html" is also treated as never changing.
    if (hash.size() < 8) return false;
    for (const char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

StaticFiles::StaticFiles(std::filesystem::path folder) {
    std::error_code error;
    // Made canonical once, since `inside` compares resolved files against it. A folder that cannot
    // be resolved does not fail the construction.
    folder_ = std::filesystem::canonical(folder, error);
    if (error) folder_ = std::filesystem::absolute(folder);
}

const char* StaticFiles::content_type(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    struct Type {
        const char* extension;
        const char* type;
    };
    static constexpr Type types[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".data", "application/octet-stream"},
    };
    // The comparison is case-sensitive, so ".PNG" falls through to the generic type.
    for (const auto& type : types)
        if (extension == type.extension) return type.type;
    return "application/octet-stream";
}

std::optional<Response> StaticFiles::serve(std::string_view path, std::string_view accept_encoding,
                                           std::string_view if_none_match) const {
    const auto segments = segments_of(path);
    if (!segments) return std::nullopt;
    std::filesystem::path file = folder_;
    // Appending an absolute path would replace the folder, which segments without slashes cannot
    // do.
    for (const auto& segment : *segments) file /= segment;
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) file /= "index.html";
    const auto real = inside(folder_, file);
    if (!real) return std::nullopt;

    Response response;
    // Taken from the original file, as the suffix of a compressed copy would give the generic
    // type.
    response.content_type = content_type(*real);
    std::filesystem::path sent = *real;
    std::string coding;
    // The best pre-compressed copy the browser takes, unless it is older than the file.
    const auto modified = std::filesystem::last_write_time(*real, error);
    // The order here decides, not the q values: with "gzip, br;q=0.1" the br copy is sent if there
    // is one. A copy as old as the file still counts as current.
    for (const auto& [suffix, name] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
        if (!accepts(accept_encoding, name)) continue;
        const auto copy = inside(folder_, real->string() + suffix);
        if (!copy || std::filesystem::last_write_time(*copy, error) < modified || error) continue;
        sent = *copy;
        coding = name;
        break;
    }
    const auto size = std::filesystem::file_size(sent, error);
    if (error) return std::nullopt;
    const std::string tag = entity_tag(sent, size, coding);
    response.headers.emplace_back("ETag", tag);
    response.headers.emplace_back("Vary", "Accept-Encoding");
    // Judged by the original's name, because in "app.1a2b3c4d.js.gz" the part before the last
    // extension is "js". A hashed name may be cached for 365 days without asking; other files are
    // revalidated against the tag on each use.
    response.headers.emplace_back("Cache-Control", content_hashed(real->filename().string())
                                                       ? "public, max-age=31536000, immutable"
                                                       : "no-cache");
    // Tested after the caching headers are set, so a 304 carries them too, but before the encoding
    // and the file, which belong to a body.
    if (tag_matches(if_none_match, tag)) {
        response.status = 304;
        response.content_type.clear();
        return response;
    }
    if (!coding.empty()) response.headers.emplace_back("Content-Encoding", coding);
    // Only the path is handed over; the content is not read here.
    response.file = sent;
    return response;
}

}   // namespace emblem::server

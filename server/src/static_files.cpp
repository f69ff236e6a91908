#include "static_files.h"

#include <string>
#include <vector>

namespace emblem::server {
namespace {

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
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (current.empty() && i != path.size()) return std::nullopt;   // "//"
            if (!current.empty()) {
                if (current[0] == '.') return std::nullopt;   // ".", "..", hidden files
                segments.push_back(std::move(current));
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
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == 0x7F) return std::nullopt;
        current.push_back(c);
    }
    return segments;
}

}   // namespace

StaticFiles::StaticFiles(std::filesystem::path folder) {
    std::error_code error;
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
    for (const auto& type : types)
        if (extension == type.extension) return type.type;
    return "application/octet-stream";
}

std::optional<Response> StaticFiles::serve(std::string_view path) const {
    const auto segments = segments_of(path);
    if (!segments) return std::nullopt;
    std::filesystem::path file = folder_;
    for (const auto& segment : *segments) file /= segment;
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) file /= "index.html";
    // A symbolic link inside the folder may not lead out of it.
    const auto real = std::filesystem::canonical(file, error);
    if (error) return std::nullopt;
    const std::string root = folder_.string() + "/";
    if (!real.string().starts_with(root) || !std::filesystem::is_regular_file(real, error)) return std::nullopt;
    Response response;
    response.content_type = content_type(real);
    response.file = real;
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

}   // namespace emblem::server

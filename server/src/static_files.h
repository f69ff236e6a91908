#pragma once
// The web folder served at "/" (--web DIR): GET and HEAD of regular files inside the folder,
// with their content types. No "..", no hidden files (also where a symbolic link leads), no
// symbolic link that leads outside.
//
// Delivery: a file's pre-compressed copy beside it (NAME.br, NAME.gz, no older than NAME) is
// sent when the browser accepts its coding; every answer has a strong ETag (a conditional GET
// that matches answers 304); names that carry a content hash (emblem.0123abcd….wasm) may be
// kept for a year, every other file is revalidated.
#include <filesystem>
#include <optional>
#include <string_view>

#include "http_types.h"

namespace emblem::server {

class StaticFiles {
public:
    explicit StaticFiles(std::filesystem::path folder);

    /// The answer for the path part of a target, or nullopt when no file of the folder has it.
    /// `accept_encoding` and `if_none_match` are the request's headers ("" when absent).
    std::optional<Response> serve(std::string_view path, std::string_view accept_encoding = {},
                                  std::string_view if_none_match = {}) const;
    /// The content type for a file name's extension.
    static const char* content_type(const std::filesystem::path& file);
    /// Whether a coding ("br", "gzip") is acceptable under an Accept-Encoding header.
    static bool accepts(std::string_view accept_encoding, std::string_view coding);
    /// Whether a file name carries a content hash: a dot-separated part of 8 or more hex digits
    /// before its extension.
    static bool content_hashed(std::string_view name);

private:
    std::filesystem::path folder_;   // canonical
};

}   // namespace emblem::server

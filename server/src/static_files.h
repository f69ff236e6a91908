#pragma once
// The web folder served at "/" (--web DIR): GET and HEAD of regular files inside the folder,
// with their content types. No "..", no hidden files, no symbolic link that leads outside.
#include <filesystem>
#include <optional>
#include <string_view>

#include "http_types.h"

namespace emblem::server {

class StaticFiles {
public:
    explicit StaticFiles(std::filesystem::path folder);

    /// The answer for the path part of a target, or nullopt when no file of the folder has it.
    std::optional<Response> serve(std::string_view path) const;
    /// The content type for a file name's extension.
    static const char* content_type(const std::filesystem::path& file);

private:
    std::filesystem::path folder_;   // canonical
};

}   // namespace emblem::server

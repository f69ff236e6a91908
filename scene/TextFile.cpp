/*
 * Reads a whole file into one string, with a separate error for a missing path, a folder and a
 * file that will not open.
 */
#include "scene/TextFile.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace emblem {

engine::Result<std::string> TryReadTextFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return engine::Error{"no such file"};
    if (std::filesystem::is_directory(file, error)) return engine::Error{"is a folder, not a file"};
    // Binary mode keeps line ends as they are stored.
    std::ifstream in(file, std::ios::binary);
    if (!in) return engine::Error{"cannot be opened for reading"};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return engine::Error{"could not be read"};
    return text.str();
}

}   // namespace emblem

#include "engine/device_id.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/secure_random.h"

namespace engine {

namespace {
bool well_formed(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}
// Writes `text` to a new file readable by its owner only: the identifier is the whole login
// secret of the device.
bool write_private(const std::filesystem::path& file, const std::string& text) {
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return false;
    // A file left by an earlier try keeps its mode through O_TRUNC.
    bool written = ::fchmod(out, 0600) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t wrote = ::write(out, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        written = wrote > 0;
        if (written) done += static_cast<std::size_t>(wrote);
    }
    return ::close(out) == 0 && written;
}

}   // namespace

std::filesystem::path device_id_file(const std::filesystem::path& store) {
    return std::filesystem::path(store.string() + ".device");
}

Result<std::string> try_load_device_id(const std::filesystem::path& store) {
    const std::filesystem::path file = device_id_file(store);
    {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (well_formed(text)) {
            // Made by an older game, readable by every user: the owner's only from now on.
            struct stat status {};
            if (::stat(file.c_str(), &status) == 0 && (status.st_mode & 077) != 0)
                (void)::chmod(file.c_str(), status.st_mode & 0700);
            return text;
        }
    }
    auto id = try_secure_random_hex(16);
    if (!id) return Error{"cannot make a device identifier for " + file.string() + ": " + id.error()};
    // Written beside and renamed over, so a crash never leaves half an identifier.
    const std::filesystem::path temporary(file.string() + ".new");
    if (!write_private(temporary, id.value() + "\n")) {
        return Error{"cannot save the device identifier " + file.string()};
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) return Error{"cannot save the device identifier " + file.string() + ": " + error.message()};
    return id.release();
}

}   // namespace engine

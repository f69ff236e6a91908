#include "engine/device_id.h"

#include <fstream>
#include <iterator>
#include <system_error>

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
        if (well_formed(text)) return text;
    }
    auto id = try_secure_random_hex(16);
    if (!id) return Error{"cannot make a device identifier for " + file.string() + ": " + id.error()};
    // Written beside and renamed over, so a crash never leaves half an identifier.
    const std::filesystem::path temporary(file.string() + ".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << id.value() << '\n';
        out.flush();
        if (!out) return Error{"cannot save the device identifier " + file.string()};
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) return Error{"cannot save the device identifier " + file.string() + ": " + error.message()};
    return id.release();
}

}   // namespace engine

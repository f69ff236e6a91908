/*
 * Gives the game random numbers, links, vibration and kept pictures. Links and vibrations are
 * appended to a list and also passed to a callback when one is set, so these calls work with no
 * platform behind them. The take methods hand over what has gathered and leave the member empty,
 * so nothing is returned twice.
 */
#include "engine/device.h"

#include <chrono>
#include <ctime>
#include <system_error>
#include <utility>

namespace engine {

Device::Device() : random_(std::random_device{}()) {}

int Device::random_range(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    // The standard distribution includes both ends, hence the minus one: for 0 and 3 it draws 0, 1
    // or 2.
    return std::uniform_int_distribution<int>(min, max_exclusive - 1)(random_);
}

void Device::open_url(const std::string& url) {
    opened_urls_.push_back(url);
    if (url_opener_) url_opener_(url);
}

void Device::vibrate(int milliseconds) {
    if (milliseconds <= 0) return;
    vibrations_.push_back(milliseconds);
    if (vibrator_) vibrator_(milliseconds);
}

std::vector<std::string> Device::take_opened_urls() { return std::exchange(opened_urls_, {}); }

std::optional<std::string> Device::take_capture_request() { return std::exchange(capture_request_, std::nullopt); }

Status Device::keep_capture(const std::filesystem::path& written) {
    // No pictures folder means that no copy is wanted, which counts as success.
    if (pictures_folder_.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(pictures_folder_, error);
    if (error) return Error{"cannot make the pictures folder " + pictures_folder_.string() + ": " + error.message()};
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    // Two captures in one second both stay: the second takes a number.
    std::filesystem::path copy = pictures_folder_ / (std::string("Emblem ") + stamp + ".png");
    for (int n = 2; std::filesystem::exists(copy, error) && n < 100; ++n)
        copy = pictures_folder_ / (std::string("Emblem ") + stamp + " (" + std::to_string(n) + ").png");
    // Without an overwrite option the copy fails on an existing file, so no earlier picture is
    // lost even when every number up to 99 is taken.
    std::filesystem::copy_file(written, copy, std::filesystem::copy_options::none, error);
    if (error) return Error{"cannot copy the capture into " + copy.string() + ": " + error.message()};
    kept_capture_ = copy;
    return {};
}

std::optional<std::filesystem::path> Device::take_kept_capture() { return std::exchange(kept_capture_, std::nullopt); }

}   // namespace engine

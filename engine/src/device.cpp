#include "engine/device.h"

#include <utility>

namespace engine {

Device::Device() : random_(std::random_device{}()) {}

int Device::random_range(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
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

}   // namespace engine

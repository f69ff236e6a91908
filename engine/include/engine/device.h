#pragma once
// Device services: the back key, the target frame rate, random integers, the screen capture
// request, the URL opener, vibration, the reduced-motion preference and the device id.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/result.h"

namespace engine {

class Device {
public:
    Device();

    /// The frame rate the frame loop aims for.
    void set_target_frame_rate(int frames_per_second) { target_frame_rate_ = frames_per_second; }
    int target_frame_rate() const { return target_frame_rate_; }

    /// A uniformly random integer in [min, max_exclusive); min when the range is empty.
    int random_range(int min, int max_exclusive);
    /// Makes random_range repeatable (tests).
    void seed_random(std::uint32_t seed) { random_.seed(seed); }

    /// True during a frame in which the back key was released.
    bool back_key_released() const { return back_released_; }
    /// The platform reports a release of the back key for the coming frame.
    void release_back_key() { back_released_ = true; }
    /// Called by the frame loop once the frame is over.
    void end_frame() { back_released_ = false; }
    /// A modal layer took this frame's back key: the scene objects do not see it.
    void consume_back_key() { back_released_ = false; }

    /// Hands an address to the platform's URL opener.
    void open_url(const std::string& url);
    /// Addresses handed over since the previous call.
    std::vector<std::string> take_opened_urls();
    /// What actually opens an address (window mode); none: addresses are only recorded.
    void set_url_opener(std::function<void(const std::string&)> opener) { url_opener_ = std::move(opener); }

    /// Asks for a short vibration of the device (a phone); nothing where it has none.
    void vibrate(int milliseconds);
    /// Vibrations asked for since the previous call, in milliseconds each.
    std::vector<int> take_vibrations() { return std::exchange(vibrations_, {}); }
    /// What actually vibrates (the browser's call, SDL's haptics); none: only recorded.
    void set_vibrator(std::function<void(int)> vibrator) { vibrator_ = std::move(vibrator); }

    /// The platform's "reduce motion" preference: the game then keeps its effects to colour.
    void set_reduced_motion(bool reduced) { reduced_motion_ = reduced; }
    bool reduced_motion() const { return reduced_motion_; }

    /// Asks for a capture of the screen into `file_name` in the game's data folder, taken
    /// once the current frame has been drawn.
    void capture_screen(std::string file_name) { capture_request_ = std::move(file_name); }
    /// The capture asked for, if any, and forgets it (the drawing back end takes it).
    std::optional<std::string> take_capture_request();

    /// Where the player keeps pictures; set (window mode) so that every capture is also kept
    /// there under a name of its own. Empty: captures stay in the data folder only.
    void set_pictures_folder(std::filesystem::path folder) { pictures_folder_ = std::move(folder); }
    const std::filesystem::path& pictures_folder() const { return pictures_folder_; }
    /// Copies a capture just written into the pictures folder as "Emblem DATE TIME.png" (never
    /// over an earlier one) and remembers the copy for take_kept_capture. Does nothing without
    /// a pictures folder.
    Status keep_capture(const std::filesystem::path& written);
    /// The copy keep_capture made since the previous call, if any (the scene says where it is).
    std::optional<std::filesystem::path> take_kept_capture();

    /// The game's own data folder (where captures go).
    void set_data_folder(std::filesystem::path folder) { data_folder_ = std::move(folder); }
    const std::filesystem::path& data_folder() const { return data_folder_; }

    /// The device's unique identifier: 32 lower-case hexadecimal characters, drawn once from a
    /// secure random source and kept beside the saved preferences (see engine/device_id.h).
    void set_device_id(std::string id) { device_id_ = std::move(id); }
    const std::string& device_id() const { return device_id_; }

private:
    int target_frame_rate_ = 60;
    std::mt19937 random_;
    bool back_released_ = false;
    std::vector<std::string> opened_urls_;
    std::function<void(const std::string&)> url_opener_;
    std::vector<int> vibrations_;
    std::function<void(int)> vibrator_;
    bool reduced_motion_ = false;
    std::optional<std::string> capture_request_;
    std::filesystem::path data_folder_;
    std::filesystem::path pictures_folder_;
    std::optional<std::filesystem::path> kept_capture_;
    std::string device_id_;
};

}   // namespace engine

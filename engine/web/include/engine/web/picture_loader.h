#pragma once
// Pictures fetched as the screen needs them. The web page ships a small stand-in picture for
// each catalogue picture (so the catalogue reads as usual and a grid shows the stand-in);
// each frame, the loader looks for stand-ins the screen shows, fetches their real pictures a
// few at a time, and hands each one to the sprites as it arrives (the renderer then decodes it
// and draws it in place of the stand-in).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

namespace engine::web {

/// What a fetch of a picture came to.
struct Fetched {
    int status = 0;   // the HTTP status; 0 when no answer came
    std::string bytes;
};

class PictureLoader {
public:
    /// Starts fetching `url`; `done` is called later (or at once) with the answer.
    using Fetch = std::function<void(const std::string& url, std::function<void(Fetched)> done)>;

    /// Stand-ins are the sprites whose file lies in `stand_in_folder`; the real picture of
    /// `stand_in_folder/NAME` is fetched from `url_prefix` + NAME.
    PictureLoader(Engine& engine, std::filesystem::path stand_in_folder, std::string url_prefix, Fetch fetch);

    /// Hands over the pictures that arrived, then starts fetching stand-ins shown on (or near)
    /// the canvas of `canvas_width` x `canvas_height`, as laid out by the last drawing.
    void frame(const ui::Node& root, float canvas_width, float canvas_height, double now);

    std::size_t in_flight() const { return in_flight_; }
    std::size_t arrived() const { return arrived_; }

    /// At most this many fetches at a time.
    static constexpr std::size_t kMaxInFlight = 6;
    /// A fetch that got no answer is tried again after this long (doubling up to kMaxRetry).
    static constexpr double kFirstRetry = 2, kMaxRetry = 60;

private:
    enum class State { NotOurs, Waiting, Fetching, Arrived, Failed };
    struct Sprite {
        State state = State::NotOurs;
        std::string url;
        double retry_at = 0;
        double retry_after = kFirstRetry;
    };
    struct Arrival {
        std::string sprite;
        Fetched fetched;
    };

    Sprite& classify(const std::string& sprite);
    void take_arrivals(double now);
    void collect(const ui::Node& node, const ui::Rect& near, std::vector<const std::string*>& shown) const;

    Engine& engine_;
    std::filesystem::path folder_;
    std::string url_prefix_;
    Fetch fetch_;
    std::map<std::string, Sprite, std::less<>> sprites_;
    std::shared_ptr<std::vector<Arrival>> arrivals_ = std::make_shared<std::vector<Arrival>>();
    std::size_t in_flight_ = 0;
    std::size_t arrived_ = 0;
};

/// The address part of a relative path: letters, digits and "-._~/" stay, every other byte is
/// percent-encoded. Empty for a path that is absolute or climbs out (".." or "." parts).
std::string url_path(const std::filesystem::path& relative);

}   // namespace engine::web

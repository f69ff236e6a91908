#include "engine/web/picture_loader.h"

#include <algorithm>
#include <cctype>

#include "engine/http.h"
#include "engine/picture_header.h"
#include "engine/text.h"

namespace engine::web {

// Turns a relative path into an escaped url path: "logos/a b.png" becomes "logos/a%20b.png". Paths
// that are absolute or hold "." or ".." give an empty string, which classify takes as nothing to
// fetch.
std::string url_path(const std::filesystem::path& relative) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return {};
    std::string out;
    bool first = true;
    for (const auto& part : relative) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "..") return {};
        if (!first) out += '/';
        first = false;
        // Unsigned, because std::isalnum is undefined for negative values.
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                append_hex(out, c, HexCase::Upper);
            }
        }
    }
    return out;
}

PictureLoader::PictureLoader(Engine& engine, std::filesystem::path stand_in_folder, std::string url_prefix, Fetch fetch)
    : engine_(engine),
      folder_(std::move(stand_in_folder)),
      url_prefix_(std::move(url_prefix)),
      fetch_(std::move(fetch)) {}

// The result is cached, so the file is looked up once per sprite. A file outside the folder gets a
// relative path with "..", hence no url, and is not set to Waiting.
PictureLoader::Sprite& PictureLoader::classify(const std::string& sprite) {
    auto found = sprites_.find(sprite);
    if (found != sprites_.end()) return found->second;
    Sprite& entry = sprites_[sprite];
    if (const std::filesystem::path* file = engine_.sprites().file(sprite)) {
        const std::filesystem::path relative = file->lexically_relative(folder_);
        const std::string path = url_path(relative);
        if (!path.empty()) {
            entry.state = State::Waiting;
            entry.url = url_prefix_ + path;
        }
    }
    return entry;
}

// An inactive node hides its whole subtree, but children of a node outside the area are still
// visited, as each has its own placement.
void PictureLoader::collect(const ui::Node& node, const ui::Rect& near, std::vector<const std::string*>& shown) const {
    if (!node.active) return;
    if (node.image && node.image->enabled && !node.image->sprite.empty()) {
        const ui::Rect& r = node.placed;
        const bool overlaps = r.x < near.x + near.width && r.x + r.width > near.x && r.y < near.y + near.height &&
                              r.y + r.height > near.y;
        if (overlaps) shown.push_back(&node.image->sprite);
    }
    for (const auto& child : node.children()) collect(*child, near, shown);
}

void PictureLoader::take_arrivals(double now) {
    std::vector<Arrival> arrivals;
    // Emptied by a swap, so that an answer queued during the loop waits for the next frame instead
    // of changing the vector being walked.
    arrivals.swap(*arrivals_);
    for (Arrival& arrival : arrivals) {
        --in_flight_;
        Sprite& entry = sprites_[arrival.sprite];
        const int status = arrival.fetched.status;
        if (status >= 200 && status < 300) {
            const auto size = picture::try_read_size(arrival.fetched.bytes);
            if (!size || size.value().width > http::kMaxPictureSide || size.value().height > http::kMaxPictureSide) {
                engine_.log().error("picture " + entry.url + " is not a picture the game can show");
                entry.state = State::Failed;
                continue;
            }
            engine_.sprites().add_picture(arrival.sprite, std::move(arrival.fetched.bytes));
            entry.state = State::Arrived;
            ++arrived_;
        } else if (status == 0) {
            // No answer (offline, say): the stand-in stays, and the picture is asked for again later.
            entry.state = State::Waiting;
            entry.retry_at = now + entry.retry_after;
            // The wait doubles after each failure: 2, then 4, then 8, up to kMaxRetry.
            entry.retry_after = std::min(kMaxRetry, entry.retry_after * 2);
        } else {
            engine_.log().warning("picture " + entry.url + " answered HTTP " + std::to_string(status));
            entry.state = State::Failed;
        }
    }
}

void PictureLoader::frame(const ui::Node& root, float canvas_width, float canvas_height, double now) {
    take_arrivals(now);
    if (in_flight_ >= kMaxInFlight) return;
    // What is on the canvas, and half a screen above and below it (the next rows of a grid
    // being scrolled).
    const ui::Rect near{0, -canvas_height / 2, canvas_width, canvas_height * 2};
    std::vector<const std::string*> shown;
    collect(root, near, shown);
    for (const std::string* name : shown) {
        if (in_flight_ >= kMaxInFlight) break;
        Sprite& entry = classify(*name);
        if (entry.state != State::Waiting || entry.retry_at > now) continue;
        // Set before the next name is looked at, so a sprite shown by two nodes is fetched once.
        entry.state = State::Fetching;
        ++in_flight_;
        std::weak_ptr<std::vector<Arrival>> arrivals = arrivals_;
        // The name is copied, since the pointer leads into the node tree, which may have changed
        // when the answer comes.
        fetch_(entry.url, [arrivals, sprite = *name](Fetched fetched) {
            if (auto queue = arrivals.lock()) queue->push_back(Arrival{sprite, std::move(fetched)});
        });
    }
}

}   // namespace engine::web

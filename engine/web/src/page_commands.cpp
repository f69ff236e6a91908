/*
 * Answers text commands about the running game: where an object is on the page, how loading
 * stands, how long a frame takes. add_to registers handlers that hold this object's address, so it
 * must outlive them. The http command spans several calls: one with a url starts a transfer kept
 * in transfer_, and later ones without a url report on it.
 */
#include "engine/web/page_commands.h"

#include <algorithm>
#include <chrono>

namespace engine::web {

// Takes the rectangle's centre from canvas units to whole CSS pixels. A centre x of 100 with scale
// 2, offset 10, and 400 CSS pixels for 800 canvas pixels gives (10 + 200) * 0.5 = 105. The max
// avoids a division by zero.
std::string page_point(const ui::Rect& rect, const CanvasFit& fit) {
    const double ratio = fit.css_width / std::max(1, fit.pixels_width);
    const double x = (fit.offset_x + (rect.x + rect.width / 2) * fit.scale) * ratio;
    const double y = (fit.offset_y + (rect.y + rect.height / 2) * fit.scale) * ratio;
    return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
}

// Each round drops the leading slash and looks up one name: "/a/b" finds a under the root, then b
// under a. The root's own name is not part of the path, and a missing name gives null.
ui::Node* find_by_names(ui::Node& root, std::string_view path) {
    ui::Node* node = &root;
    while (node && !path.empty()) {
        path.remove_prefix(1);
        const auto slash = path.find('/');
        node = node->find_child(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    return node;
}

void PageCommands::add_to(const std::function<void(std::string name, Handler handler)>& add) {
    add("where", [this](std::string_view path) { return where(path); });
    add("pictures", [this](std::string_view) { return pictures(); });
    add("bench", [this](std::string_view count) { return bench(count); });
    add("redraw", [this](std::string_view mode) { return redraw(mode); });
    add("http", [this](std::string_view url) { return http(url); });
    add("music", [this](std::string_view) { return music(); });
    add("store", [this](std::string_view) { return store(); });
}

PageCommands::Answer PageCommands::where(std::string_view path) {
    ui::Node* node = !path.empty() && path.front() == '/' ? find_by_names(root_, path) : view_.resolve(path);
    if (!node) return {"error: no object " + std::string(path)};
    return {page_point(node->placed, view_.fit())};
}

PageCommands::Answer PageCommands::pictures() const {
    return {"arrived " + std::to_string(parts_.pictures.arrived()) + " fetching " +
            std::to_string(parts_.pictures.in_flight())};
}

PageCommands::Answer PageCommands::music() const {
    return {parts_.music.describe(parts_.sounds ? parts_.sounds->waiting() : 0)};
}

PageCommands::Answer PageCommands::store() const { return {parts_.store.describe()}; }

PageCommands::Answer PageCommands::http(std::string_view url) {
    if (!url.empty()) {
        http::Request request;
        request.url = std::string(url);
        transfer_ = engine_.http().start(std::move(request));
        return {"ok"};
    }
    if (!transfer_) return {"error: no request"};
    if (!transfer_->done()) return {"waiting"};
    // Indexed by the outcome's numeric value, so the texts must stay in the order of that enum.
    static constexpr const char* kOutcomes[] = {"waiting", "success", "connection-error", "protocol-error",
                                                "data-error"};
    return {std::string(kOutcomes[static_cast<int>(transfer_->outcome())]) + " " + std::to_string(transfer_->status()) +
            " " + std::to_string(transfer_->text().size())};
}

PageCommands::Answer PageCommands::bench(std::string_view count) {
    // Digits only count; a number past 100000 stops growing.
    int frames = 0;
    // Other characters are skipped, so "12a3" gives 123. The last step allowed starts from 99999,
    // which keeps the result at 999999 or less.
    for (char c : count) frames = c >= '0' && c <= '9' && frames < 100000 ? frames * 10 + (c - '0') : frames;
    if (frames <= 0) return {"error: bench needs a number of frames"};
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) view_.full_frame();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {std::to_string(ms / frames)};
}

PageCommands::Answer PageCommands::redraw(std::string_view mode) {
    if (mode != "on" && mode != "off") return {"error: redraw on or redraw off"};
    redraw_always_ = mode == "on";
    return {"ok"};
}

}   // namespace engine::web

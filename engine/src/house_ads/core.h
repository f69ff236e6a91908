#pragma once
// The house-ads SDK's state (internal). One Core per installed SDK, shared with the ad
// handles it gives out, which hold it weakly: a handle that outlives its SDK does nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/house_ads.h"
#include "engine/http.h"
#include "house_ads/layer.h"
#include "house_ads/wire.h"

namespace engine::ads::house {

/// An ad whose picture is in the sprites, ready to be drawn.
struct Loaded {
    Creative creative;
    std::string sprite;
    std::string unit;
    Format format = Format::Banner;
};

/// What the game holds of a full-screen ad, shared with the Core so it can tell what is loaded.
struct AdRecord {
    Loaded ad;
    bool shown = false;
    bool destroyed = false;
};

class Core : public std::enable_shared_from_this<Core> {
public:
    using LoadDone = std::function<void(std::optional<Loaded>, MaybeError)>;

    Core(Engine& engine, HouseAdsOptions options);
    ~Core();
    /// Builds the layer under `root` and describes it to the registry (after construction:
    /// the layer's handlers hold the Core weakly).
    void attach(ui::Node& root);

    // What the Sdk does.
    void initialize(std::function<void(const InitStatus&)> on_complete);
    std::shared_ptr<Banner> create_banner(const std::string& unit);
    void load_full_screen(Format format, const std::string& unit, const AdRequest& request, LoadDone done);
    void request_consent_info_update(const ConsentRequestParameters& parameters,
                                     std::function<void(MaybeError)> on_updated);
    bool consent_form_available() const { return form_available_; }
    ConsentStatus consent_status() const { return consent_status_; }
    void load_consent_form(ConsentFormLoaded on_loaded);
    void poll(double now);
    bool covers_game() const { return consent_shown() || showing_.has_value(); }
    State state() const;
    float banner_strip_height() const { return banner_shown() ? kBannerStripHeight : 0; }

    // What the handles do.
    void load_banner(std::uint64_t id, const AdRequest& request);
    void set_banner_hidden(std::uint64_t id, bool hidden);
    void destroy_banner(std::uint64_t id);
    bool can_show(const AdRecord& record) const;
    void show(const std::shared_ptr<AdRecord>& record, std::function<void(const Reward&)> on_reward);
    void show_consent_form(std::function<void(MaybeError)> on_dismissed);
    /// Remembers a full-screen ad given to the game (for state()).
    void track(const std::shared_ptr<AdRecord>& record) { records_.push_back(record); }

private:
    struct Fetch {
        Format format = Format::Banner;
        std::string unit;
        std::string address;   // the ad request's, for error texts
        std::shared_ptr<http::Transfer> transfer;
        bool picture = false;   // the transfer is the picture download
        Creative creative;
        std::uint64_t banner = 0;   // the banner view it loads into, or 0
        LoadDone done;
    };
    struct BannerView {
        std::uint64_t id = 0;
        std::string unit;
        bool hidden = false;
        std::optional<Loaded> ad;
        bool impression_reported = false;
    };
    struct Showing {
        std::shared_ptr<AdRecord> record;
        double started = 0;
        bool close_shown = false;
        bool earned = false;
        std::function<void(const Reward&)> on_reward;
    };
    struct ConsentUpdate {
        std::shared_ptr<http::Transfer> transfer;
        std::function<void(MaybeError)> on_updated;
    };

    // After a failed load of a unit, later loads of it are answered from memory, as that same
    // failure, for a while: 5 s, doubling with each failure that follows to at most 5 min; a
    // load that succeeds ends it. The ads service is not asked again and again for what it has
    // just said it has not.
    struct HeldBack {
        double delay = 0;   // seconds, since the unit's last failed load
        double until = 0;   // frame clock
        AdError error;
    };
    std::optional<AdError> held_back(const std::string& unit) const;
    void load_failed(const std::string& unit, const AdError& error);

    void later(std::function<void()> handler) { queued_.push_back(std::move(handler)); }
    http::Request service_get(std::string url, http::Expect expect = http::Expect::Text) const;
    void advance(Fetch& fetch, std::vector<std::function<void()>>& finished);
    void finish_consent_update(ConsentUpdate& update);
    void report(const Creative& ad, const char* event);
    void tick_showing();
    void close_full_screen();
    void click(const Loaded& ad);
    void answer_consent(int choice);
    /// The code of the game's language in use, sent with every ad request.
    const char* language_code() const;
    bool banner_shown() const { return banner_ && banner_->ad && !banner_->hidden; }
    bool consent_shown() const { return static_cast<bool>(on_consent_dismissed_); }
    void show_banner_if_ready();

    Engine& engine_;
    HouseAdsOptions options_;
    Layer layer_;
    double now_ = 0;
    std::vector<std::function<void()>> queued_;
    std::vector<Fetch> fetches_;
    std::vector<ConsentUpdate> consent_updates_;
    std::vector<std::shared_ptr<http::Transfer>> reports_;
    std::map<std::string, std::string> pictures_;   // picture address -> sprite name
    std::map<std::string, HeldBack> held_back_;     // unit -> its loads answered from memory
    std::vector<std::weak_ptr<AdRecord>> records_;
    std::optional<BannerView> banner_;
    std::uint64_t next_banner_ = 1;
    std::optional<Showing> showing_;
    ConsentStatus consent_status_ = ConsentStatus::Unknown;
    bool form_available_ = false;
    std::function<void(MaybeError)> on_consent_dismissed_;
};

}   // namespace engine::ads::house

/*
 * Fetches ads from a service, keeps their pictures as sprites and shows them as a banner or a
 * full-screen ad on its own interface layer, next to a consent form. A load becomes an entry in
 * fetches_, and poll() moves it through one or two downloads until its handler can be told. The
 * same poll() finishes consent updates and event reports, advances the ad being shown and then
 * runs the waiting handlers. It also sets now_, the clock behind hold-backs and countdowns, so
 * timing depends on regular polls. attach() must have built the layer before anything can be
 * drawn.
 */
#include "house_ads/core.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "house_ads/texts.h"

namespace engine::ads::house {

namespace {

// Error codes, as ad SDKs number them.
constexpr int kInternalError = 0;
constexpr int kInvalidRequest = 1;
constexpr int kNetworkError = 2;
constexpr int kNoFill = 3;

// Such sums can end just short of a whole second, and without the slack a deadline would be met
// one frame late.
constexpr double kTolerance = 1e-6;   // virtual frames add up 1/90 s steps

// How long loads of a unit are answered from memory after a failed one.
constexpr double kFirstHoldBack = 5;
constexpr double kLongestHoldBack = 300;

AdError transfer_error(const http::Transfer& transfer, const std::string& what) {
    switch (transfer.outcome()) {
    case http::Outcome::ConnectionError:
        return {kNetworkError, "the ads service cannot be reached (" + what + "): " + transfer.error()};
    case http::Outcome::ProtocolError:
        return {kInvalidRequest, "the ads service answered " + std::to_string(transfer.status()) + " to " + what};
    default: return {kInternalError, "the answer to " + what + " cannot be used: " + transfer.error()};
    }
}

}   // namespace

// The engine is held by reference and must still be usable in the destructor, which works on its
// registry.
Core::Core(Engine& engine, HouseAdsOptions options) : engine_(engine), options_(std::move(options)) {}

Core::~Core() {
    // Only the layer this SDK described is forgotten: a newer SDK may have described its own.
    const FieldRef* field = engine_.registry().find_field("AdsLayer.banner");
    const auto* ref = field ? std::get_if<ui::NodeRef*>(field) : nullptr;
    if (ref && *ref == &layer_.banner) engine_.registry().remove_class("AdsLayer");
    // The node may have gone with its screen already, so it is destroyed here only while it exists
    // and has a parent.
    if (ui::Node* layer = layer_.root.get(); layer && layer->parent()) ui::destroy(*layer);
}

void Core::attach(ui::Node& root) {
    // The actions hold weak references: the layer does not keep the SDK alive, and a tap after its
    // end does nothing. This needs a Core already owned by a shared_ptr, so attach() cannot be
    // called from the constructor.
    std::weak_ptr<Core> self = weak_from_this();
    auto act = [self](void (Core::*method)()) {
        return [self, method] {
            if (auto core = self.lock()) ((*core).*method)();
        };
    };
    LayerActions actions;
    actions.click_banner = [self] {
        if (auto core = self.lock(); core && core->banner_shown()) core->click(*core->banner_->ad);
    };
    actions.click_full_screen = [self] {
        if (auto core = self.lock(); core && core->showing_) core->click(core->showing_->record->ad);
    };
    actions.close_full_screen = act(&Core::close_full_screen);
    actions.accept = [self] {
        // Accepting is stored as 1 and declining as 2, the two values finish_consent_update()
        // recognises as an answer already given.
        if (auto core = self.lock()) core->answer_consent(1);
    };
    actions.decline = [self] {
        if (auto core = self.lock()) core->answer_consent(2);
    };
    layer_.build(root, options_.look, actions);
    engine_.registry()
        .add_class("AdsLayer")
        .field("banner", &layer_.banner)
        .field("interstitial", &layer_.interstitial)
        .field("rewarded", &layer_.rewarded)
        .field("consent", &layer_.consent);
}

http::Request Core::service_get(std::string url, http::Expect expect) const {
    http::Request request;
    request.url = std::move(url);
    request.headers = {{"User-Agent", engine_.http().user_agent()}};
    request.expect = expect;
    return request;
}

// Sends nothing to the service; completion is reported through later(), not from inside this call.
void Core::initialize(std::function<void(const InitStatus&)> on_complete) {
    InitStatus status{"HouseAds(service: " + engine_.settings().ads_url + ")"};
    later([on_complete = std::move(on_complete), status] { on_complete(status); });
}

// Returns the remembered error while the unit's pause lasts. After a first failure at time 100 the
// pause ends at 105: a load at 103 gets the old error, one at 105 goes out. The message names the
// whole pause, not what is left of it.
std::optional<AdError> Core::held_back(const std::string& unit) const {
    auto found = held_back_.find(unit);
    if (found == held_back_.end() || now_ + kTolerance >= found->second.until) return std::nullopt;
    AdError error = found->second.error;
    error.message += " (not asked again for " + std::to_string(static_cast<int>(std::ceil(found->second.delay))) +
                     " s after a failed load)";
    return error;
}

// The pause doubles with each failure in a row: 5, 10, 20, 40, 80, 160 and then 300 seconds, where
// it stays. A delay of 0 marks a unit with no failure on record; a successful load erases the
// entry, so the next failure starts at 5 again.
void Core::load_failed(const std::string& unit, const AdError& error) {
    HeldBack& held = held_back_[unit];
    held.delay = held.delay == 0 ? kFirstHoldBack : std::min(held.delay * 2, kLongestHoldBack);
    held.until = now_ + held.delay;
    held.error = error;
}

void Core::load_full_screen(Format format, const std::string& unit, const AdRequest& request, LoadDone done) {
    if (auto error = held_back(unit)) {
        later([done = std::move(done), error = *error] { done(std::nullopt, error); });
        return;
    }
    Fetch fetch;
    fetch.format = format;
    fetch.unit = unit;
    fetch.address = ad_url(engine_.settings().ads_url, unit, format, request.keywords, language_code());
    fetch.transfer = engine_.http().start(service_get(fetch.address));
    fetch.done = std::move(done);
    fetches_.push_back(std::move(fetch));
}

// Called once the fetch's current transfer is done. The first stage reads the ad, the second its
// picture. Each path adds exactly one handler to finished, except the one that starts the picture
// download and leaves the fetch under way.
void Core::advance(Fetch& fetch, std::vector<std::function<void()>>& finished) {
    const http::Transfer& transfer = *fetch.transfer;
    auto fail = [&](AdError error) {
        // Applies to every failure in this method, so an answer without an ad also pauses the
        // unit.
        load_failed(fetch.unit, error);
        finished.push_back([done = fetch.done, error] { done(std::nullopt, error); });
    };
    auto succeed = [&](std::string sprite) {
        held_back_.erase(fetch.unit);
        Loaded loaded{fetch.creative, std::move(sprite), fetch.unit, fetch.format};
        finished.push_back([done = fetch.done, loaded] { done(loaded, std::nullopt); });
    };
    const std::string what = "GET " + fetch.address;

    if (!fetch.picture) {
        // Tested before the parser is reached, because a 204 is a success without a body and would
        // otherwise be reported as an unreadable ad.
        if (transfer.outcome() == http::Outcome::Success && transfer.status() == 204) {
            return fail({kNoFill, "no ad to show: " + what + " answered 204"});
        }
        if (transfer.outcome() != http::Outcome::Success) return fail(transfer_error(transfer, what));
        auto creative = parse_ad(transfer.text(), fetch.format);
        if (!creative) return fail({kInternalError, "the answer to " + what + " is not an ad: " + creative.error()});
        fetch.creative = creative.release();
        // An ad the game does not want counts as no fill. Rewarded ads are not put to this
        // question.
        if (fetch.format != Format::Rewarded && options_.wanted && !options_.wanted(fetch.creative.click_url))
            return fail({kNoFill, "no ad to show: the ad " + fetch.creative.id_text + " of " + what +
                                      " is for something the player already has"});
        // A picture is downloaded once; every later ad that shows it takes it from the sprites.
        if (auto known = pictures_.find(fetch.creative.image_url); known != pictures_.end())
            return succeed(known->second);
        fetch.picture = true;
        fetch.transfer = engine_.http().start(service_get(fetch.creative.image_url, http::Expect::Picture));
        return;
    }

    if (transfer.outcome() != http::Outcome::Success) {
        return fail({kNetworkError, "the picture " + fetch.creative.image_url + " of ad " + fetch.creative.id_text +
                                        " cannot be used: " + transfer.error()});
    }
    // Looked up a second time because two ads with the same picture can be downloading at once;
    // the later one uses the sprite the earlier one added.
    auto known = pictures_.find(fetch.creative.image_url);
    if (known == pictures_.end()) {
        // Numbered by the count of known pictures: the first is "ads/picture1", the next
        // "ads/picture2". Names stay unique as long as entries are not removed from pictures_.
        const std::string sprite = "ads/picture" + std::to_string(pictures_.size() + 1);
        engine_.sprites().add_picture(sprite, transfer.text());
        known = pictures_.emplace(fetch.creative.image_url, sprite).first;
    }
    succeed(known->second);
}

void Core::poll(double now) {
    now_ = now;
    // Results are gathered here and called at the end. A handler may start another load, and
    // growing fetches_ during the loop would invalidate the reference in use.
    std::vector<std::function<void()>> finished;
    for (std::size_t i = 0; i < fetches_.size();) {
        Fetch& fetch = fetches_[i];
        const bool was_picture = fetch.picture;
        if (!fetch.transfer->done()) {
            ++i;
            continue;
        }
        advance(fetch, finished);
        // Still going when it has just moved on to its picture.
        if (fetch.picture && !was_picture) ++i;
        else fetches_.erase(fetches_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (std::size_t i = 0; i < consent_updates_.size();) {
        if (!consent_updates_[i].transfer->done()) {
            ++i;
            continue;
        }
        finish_consent_update(consent_updates_[i]);
        consent_updates_.erase(consent_updates_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Event reports are sent once: a failed one is logged and dropped, not tried again.
    std::erase_if(reports_, [this](const std::shared_ptr<http::Transfer>& report) {
        if (!report->done()) return false;
        if (report->outcome() != http::Outcome::Success) {
            engine_.log().warning("the ads service did not take the event " + report->request().body + ": " +
                                  report->error());
        }
        return true;
    });
    // The list does not own its records; it only forgets those whose last owner has let go.
    std::erase_if(records_, [](const std::weak_ptr<AdRecord>& record) { return record.expired(); });
    tick_showing();
    // Handlers asked for since the last poll, then the loads that ended now; what they ask
    // for in turn waits for the next poll.
    auto handlers = std::exchange(queued_, {});
    for (auto& handler : finished) handlers.push_back(std::move(handler));
    for (auto& handler : handlers) handler();
}

void Core::report(const Creative& ad, const char* event) {
    http::Request request;
    request.method = http::Method::Post;
    request.url = events_url(engine_.settings().ads_url);
    request.headers = {{"User-Agent", engine_.http().user_agent()}, {"Content-Type", "application/json"}};
    request.body = event_body(ad, event);
    reports_.push_back(engine_.http().start(std::move(request)));
}

State Core::state() const {
    State state;
    state.consent_form_shown = consent_shown();
    state.banner_shown = banner_shown();
    auto of = [&](Format format) {
        // An ad on screen takes precedence over one waiting, so a format with both is reported as
        // Showing.
        if (showing_ && showing_->record->ad.format == format) return FullScreenState::Showing;
        for (const auto& weak : records_) {
            auto record = weak.lock();
            if (record && record->ad.format == format && !record->shown && !record->destroyed)
                return FullScreenState::Loaded;
        }
        return FullScreenState::None;
    };
    state.interstitial = of(Format::Interstitial);
    state.rewarded = of(Format::Rewarded);
    return state;
}

const char* Core::language_code() const { return consent_texts(options_.language ? options_.language() : 0).code; }

// Banner.

void Core::load_banner(std::uint64_t id, const AdRequest& request) {
    // The id ties a call to the banner it was made for. Once that banner is destroyed or replaced,
    // late calls with the old id are ignored.
    if (!banner_ || banner_->id != id) return;
    // A newer request replaces one still under way.
    std::erase_if(fetches_, [id](const Fetch& fetch) { return fetch.banner == id; });
    Fetch fetch;
    fetch.unit = banner_->unit;
    fetch.banner = id;
    // The id is checked again when the load ends, since the banner may have gone in the meantime.
    fetch.done = [this, id](std::optional<Loaded> loaded, MaybeError error) {
        if (!banner_ || banner_->id != id) return;
        if (!loaded) {
            // The game registers no handler for the banner: a failed load keeps the ad it shows.
            engine_.log().warning("Banner failed to load: " + (error ? error->text() : std::string("no ad")));
            return;
        }
        banner_->ad = std::move(*loaded);
        // A new ad is a new impression, to be reported when it is first visible.
        banner_->impression_reported = false;
        show_banner_if_ready();
    };
    if (auto error = held_back(fetch.unit)) {
        later([done = std::move(fetch.done), error = *error] { done(std::nullopt, error); });
        return;
    }
    fetch.address =
        ad_url(engine_.settings().ads_url, banner_->unit, Format::Banner, request.keywords, language_code());
    fetch.transfer = engine_.http().start(service_get(fetch.address));
    fetches_.push_back(std::move(fetch));
}

void Core::set_banner_hidden(std::uint64_t id, bool hidden) {
    if (!banner_ || banner_->id != id) return;
    banner_->hidden = hidden;
    show_banner_if_ready();
}

void Core::destroy_banner(std::uint64_t id) {
    if (!banner_ || banner_->id != id) return;
    std::erase_if(fetches_, [id](const Fetch& fetch) { return fetch.banner == id; });
    banner_.reset();
    show_banner_if_ready();
}

void Core::show_banner_if_ready() {
    if (!banner_shown()) {
        layer_.hide_banner();
        return;
    }
    layer_.show_banner(banner_->ad->sprite);
    // The flag belongs to the loaded ad, so hiding and showing the banner again does not report a
    // second impression.
    if (!banner_->impression_reported) {
        banner_->impression_reported = true;
        report(banner_->ad->creative, "impression");
    }
}

// Full-screen ads.

bool Core::can_show(const AdRecord& record) const {
    // Besides an unused record, showing needs a free screen: no other full-screen ad, no consent
    // form, a live overlay node and the picture still among the sprites.
    const ui::NodeRef& overlay = record.ad.format == Format::Interstitial ? layer_.interstitial : layer_.rewarded;
    return !record.shown && !record.destroyed && !showing_ && !consent_shown() && overlay &&
           engine_.sprites().picture(record.ad.sprite) != nullptr;
}

void Core::show(const std::shared_ptr<AdRecord>& record, std::function<void(const Reward&)> on_reward) {
    if (!can_show(*record)) return;
    // Set for good: can_show() refuses the record from now on, so each loaded ad is shown once at
    // most.
    record->shown = true;
    const bool rewarded = record->ad.format == Format::Rewarded;
    showing_ = Showing{record, now_, rewarded, false, std::move(on_reward)};
    layer_.show_full_screen(rewarded ? layer_.rewarded : layer_.interstitial, record->ad.sprite, rewarded);
    if (rewarded) layer_.set_countdown(std::to_string(record->ad.creative.seconds));
    report(record->ad.creative, "impression");
}

void Core::tick_showing() {
    if (!showing_) return;
    const double elapsed = now_ - showing_->started;
    if (showing_->record->ad.format == Format::Interstitial) {
        if (!showing_->close_shown && elapsed + kTolerance >= kInterstitialCloseDelay) {
            showing_->close_shown = true;
            layer_.show_close(layer_.interstitial);
        }
        return;
    }
    // Rounded up for display: with a 10-second ad, 3.2 seconds in leaves 6.8 and shows 7. The
    // tolerance keeps a remainder a hair above 7 from showing as 8, and the lower bound holds the
    // text at 0 once time is up.
    const double remaining = showing_->record->ad.creative.seconds - elapsed;
    layer_.set_countdown(std::to_string(std::max(0, static_cast<int>(std::ceil(remaining - kTolerance)))));
    if (showing_->earned || remaining > kTolerance) return;
    // The countdown ran out while the ad was open: the reward is earned, once.
    showing_->earned = true;
    report(showing_->record->ad.creative, "reward");
    // The handler is copied first because it may close the ad, and resetting showing_ would
    // destroy the function while it runs.
    if (auto on_reward = showing_->on_reward) on_reward(Reward{"reward", 1});
}

// Dropping showing_ also drops the reward handler, so a rewarded ad closed before its countdown
// ends earns nothing.
void Core::close_full_screen() {
    if (!showing_) return;
    layer_.hide_full_screen();
    showing_.reset();
}

// The argument refers into the banner or the open record, and its address tells which of the two
// was tapped. When on_click returns true the game has dealt with the tap; otherwise the address is
// opened on the device.
void Core::click(const Loaded& ad) {
    report(ad.creative, "click");
    // A rewarded ad is the player's help: a tap never takes the player away from it.
    if (ad.format != Format::Rewarded && options_.on_click && options_.on_click(ad.creative.click_url)) {
        // The game takes the player to what the ad is about: a full-screen ad is done.
        if (showing_ && &showing_->record->ad == &ad) close_full_screen();
        // Closing may have released the record the argument refers to, so nothing may read it
        // after that point.
        return;
    }
    // Only web addresses get this far (parse_ad refuses any other).
    engine_.device().open_url(ad.creative.click_url);
}

// Consent.

void Core::request_consent_info_update(const ConsentRequestParameters& parameters,
                                       std::function<void(MaybeError)> on_updated) {
    const std::string url =
        consent_url(engine_.settings().ads_url, parameters.debug_geography, parameters.test_device_hashed_ids);
    consent_updates_.push_back({engine_.http().start(service_get(url)), std::move(on_updated)});
}

void Core::finish_consent_update(ConsentUpdate& update) {
    const http::Transfer& transfer = *update.transfer;
    const std::string what = "GET " + transfer.request().url;
    // The handler is copied into the queued call because poll() erases the update as soon as this
    // method returns.
    auto answer = [&](MaybeError error) { later([handler = update.on_updated, error] { handler(error); }); };
    // A failed update leaves the consent status and form_available_ as they were.
    if (transfer.outcome() != http::Outcome::Success) return answer(transfer_error(transfer, what));
    auto parsed = parse_consent(transfer.text());
    if (!parsed)
        return answer(
            AdError{kInternalError, "the answer to " + what + " is not consent information: " + parsed.error()});
    consent_status_ = parsed.value().status;
    // An answer given on this device stands: the service only knows where the player is.
    const int choice = engine_.prefs().get_int(kConsentChoiceKey);
    // Only a Required status is replaced, and only by a stored 1 or 2; any other stored number
    // leaves the question open.
    if (consent_status_ == ConsentStatus::Required && (choice == 1 || choice == 2))
        consent_status_ = ConsentStatus::Obtained;
    form_available_ = parsed.value().form_available;
    answer(std::nullopt);
}

void Core::show_consent_form(std::function<void(MaybeError)> on_dismissed) {
    if (consent_shown()) {
        later([on_dismissed] { on_dismissed(AdError{kInternalError, "the consent form is already shown"}); });
        return;
    }
    if (!layer_.consent) {
        later([on_dismissed] {
            on_dismissed(AdError{kInternalError, "the consent form cannot be drawn: the screen is gone"});
        });
        return;
    }
    // Kept until answer_consent() takes it out; the two refusals above report through later() and
    // leave a handler already waiting untouched.
    on_consent_dismissed_ = std::move(on_dismissed);
    const ConsentTexts& texts = consent_texts(options_.language ? options_.language() : 0);
    layer_.show_consent(texts);
}

void Core::answer_consent(int choice) {
    // Makes a second tap harmless once the form has been hidden.
    if (!consent_shown()) return;
    engine_.prefs().set_int(kConsentChoiceKey, choice);
    // Obtained means that the player has answered, whether yes or no; the choice itself is kept in
    // the preferences.
    consent_status_ = ConsentStatus::Obtained;
    layer_.hide_consent();
    later([handler = std::exchange(on_consent_dismissed_, {})] { handler(std::nullopt); });
}

}   // namespace engine::ads::house

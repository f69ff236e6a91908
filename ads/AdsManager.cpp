// AdsManager: the consent flow, the SDK's start and the banner (the full-screen formats are in
// AdsManager_formats.cpp).
#include "ads/AdsManager.h"

#include "engine/engine.h"

namespace emblem {

namespace {

// The consent flow's debug geography comes from the settings: "eea", "other", or "auto" (the
// consent service decides).
engine::ads::DebugGeography GeographyOf(const std::string& setting) {
    // The match is exact: "auto", an empty setting or another spelling such as "EEA" falls through
    // to Disabled, which leaves the decision to the consent service.
    if (setting == "eea") return engine::ads::DebugGeography::Eea;
    if (setting == "other") return engine::ads::DebugGeography::NotEea;
    return engine::ads::DebugGeography::Disabled;
}

}   // namespace

// Does nothing when no debug object is set or it holds no text, so callers need no check. The line
// break goes in before a note, not after it, so the text has no blank first or last line.
void AdsManager::Note(const std::string& note) {
    if (!textDebug) return;
    engine::ui::Text* text = textDebug->first_text();
    if (!text) return;
    if (!text->text.empty()) text->text += "\n";
    text->text += note;
}

// Consent. Nothing waits for it: the first-frame step runs whatever it comes to.

void AdsManager::on_create() {
    const engine::ServiceSettings& settings = engine().settings();
    engine::ads::ConsentRequestParameters parameters;
    parameters.tag_for_under_age_of_consent = false;
    parameters.debug_geography = GeographyOf(settings.consent_geography);
    // With no test device set, the identifier list keeps its default instead of holding one empty
    // entry.
    if (!settings.consent_test_device.empty()) parameters.test_device_hashed_ids = {settings.consent_test_device};
    engine().ads().request_consent_info_update(
        parameters, Guarded([this](engine::ads::MaybeError error) { OnConsentInfoUpdated(error); }));
}

void AdsManager::OnConsentInfoUpdated(engine::ads::MaybeError error) {
    if (error) {
        engine().log().error(error->text());
        return;
    }
    // Having no form to offer ends the flow quietly; it is not an error.
    if (engine().ads().is_consent_form_available()) LoadConsentForm();
}

void AdsManager::LoadConsentForm() {
    engine().ads().load_consent_form(
        Guarded([this](std::shared_ptr<engine::ads::ConsentForm> form, engine::ads::MaybeError error) {
            OnLoadConsentForm(std::move(form), error);
        }));
}

void AdsManager::OnLoadConsentForm(std::shared_ptr<engine::ads::ConsentForm> consentForm,
                                   engine::ads::MaybeError error) {
    if (error) {
        engine().log().error(error->text());
        return;
    }
    _consentForm = std::move(consentForm);
    // The form is loaded and kept whatever the status is, but shown only while an answer is
    // required. Showing leads to OnShowForm, which loads again and comes back here, so the loop
    // ends once the status changes or a step reports an error.
    if (_consentForm && engine().ads().consent_status() == engine::ads::ConsentStatus::Required) {
        _consentForm->show(Guarded([this](engine::ads::MaybeError dismissed) { OnShowForm(dismissed); }));
    }
}

// Loaded afresh after each answer: it shows again for as long as the status stays required.
void AdsManager::OnShowForm(engine::ads::MaybeError error) {
    if (error) {
        engine().log().error(error->text());
        return;
    }
    LoadConsentForm();
}

void AdsManager::on_first_frame() {
    engine::ads::Sdk& sdk = engine().ads();
    sdk.set_events_on_main_thread(true);
    // isInit is set when the SDK answers, not when initialize is called, so the loads below start
    // without waiting for it.
    if (!isInit) {
        sdk.initialize(Guarded([this](const engine::ads::InitStatus& status) {
            Note(status.text() + "INIT");
            isInit = true;
        }));
    }
    LoadAd();
    LoadRewardedAd();
    // Without a first load no interstitial would ever show; the reload task takes over after
    // each display (docs/ads.md).
    loadInter();
}

// Banner.

void AdsManager::LoadAd() {
    // The view is made once and reused by later loads; a new request goes into the existing view.
    if (!_bannerView) CreateBannerView();
    engine::ads::AdRequest request;
    request.add_keyword(engine().settings().ad_keyword);
    engine().log().info("Loading banner ad.");
    Note("Loading banner");
    if (_bannerView) _bannerView->load(request);
    Note(request.text() + "ADREQUEST");
}

void AdsManager::CreateBannerView() {
    engine().log().info("Creating banner view");
    Note("Creating banner");
    _bannerView = engine().ads().create_banner(engine().settings().ad_unit_banner, engine::ads::BannerSize::Standard,
                                               engine::ads::BannerPosition::Bottom);
}

// Leaves a fresh banner behind, not an empty place: the closing LoadAd finds no view, creates one
// and loads it. The reset matters for that, since a destroyed view still held here would be taken
// for a usable one.
void AdsManager::DestroyAd() {
    if (_bannerView) {
        _bannerView->destroy();
        _bannerView.reset();
        Note("Destroy Banner");
    }
    LoadAd();
}

void AdsManager::describe(engine::ClassInfo& info) {
    // The names listed here are the ones the registry finds, so console lines such as `get
    // Class.field` and `call Class.Operation` depend on them.
    info.ENGINE_FIELD(interIsLoaded)
        .ENGINE_FIELD(IntervalleInter)
        .ENGINE_FIELD(IntervalleActuel)
        .ENGINE_FIELD(isInit)
        .ENGINE_FIELD(isLoaded)
        .ENGINE_FIELD(inter)
        .ENGINE_FIELD(textDebug)
        .ENGINE_FIELD(count);
    info.ENGINE_OPERATION(CreateBannerView)
        .ENGINE_OPERATION(LoadAd)
        .ENGINE_OPERATION(DestroyAd)
        .ENGINE_OPERATION(LoadRewardedAd)
        .ENGINE_OPERATION(ShowRewardedAd)
        .ENGINE_OPERATION(DestroyRec)
        .ENGINE_OPERATION(loadInter)
        .ENGINE_OPERATION(showInter)
        .ENGINE_OPERATION(destroyInter)
        .ENGINE_OPERATION(LoadConsentForm);
}

}   // namespace emblem

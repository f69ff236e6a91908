// The consent flow at creation, on a scripted SDK.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ads/AdsFixture.h"

namespace emblem {
namespace {

using engine::ads::ConsentStatus;
using testing::AdsManagerTest;
using testing::FakeSdk;

// Keeps only the text of error-level lines, in log order, so a test can count one exact message
// however many warnings or information lines surround it.
std::vector<std::string> Errors(const std::vector<engine::LogLine>& lines) {
    std::vector<std::string> errors;
    for (const auto& line : lines) {
        if (line.level == engine::LogLevel::Error) errors.push_back(line.text);
    }
    return errors;
}

TEST_F(AdsManagerTest, TheConsentRequestTakesTheGeographyAndTheTestDeviceFromTheSettings) {
    struct Case {
        const char* geography;
        engine::ads::DebugGeography expected;
    };
    // Each pass starts the game anew. The lambda holds c by reference, so it is good for this pass
    // only and is set again before the next Start().
    for (const Case& c :
         {Case{"eea", engine::ads::DebugGeography::Eea}, Case{"other", engine::ads::DebugGeography::NotEea},
          Case{"auto", engine::ads::DebugGeography::Disabled}}) {
        SCOPED_TRACE(c.geography);
        configure = [&](FakeSdk&, engine::ServiceSettings& settings) {
            settings.consent_geography = c.geography;
            settings.consent_test_device = "0123456789ABCDEF0123456789ABCDEF";
        };
        Start();
        // The count is 1 on every pass, not 1, 2 and 3, which also shows that each Start() begins
        // with a fresh FakeSdk.
        EXPECT_EQ(sdk().consent_updates, 1) << "asked at creation, before any frame";
        EXPECT_FALSE(sdk().consent_parameters.tag_for_under_age_of_consent);
        EXPECT_EQ(sdk().consent_parameters.debug_geography, c.expected);
        EXPECT_EQ(sdk().consent_parameters.test_device_hashed_ids,
                  (std::vector<std::string>{"0123456789ABCDEF0123456789ABCDEF"}));
    }
}

TEST_F(AdsManagerTest, TheFormShowsOnlyWhenItIsAvailableAndConsentIsRequired) {
    struct Case {
        ConsentStatus status;
        bool available;
        int loads, shows;
    };
    // Loading depends on availability alone, showing on the status as well: NotRequired with a
    // form available gives 1 load and 0 shows, while Required with none gives 0 and 0.
    const Case cases[] = {
        {ConsentStatus::Required, true, 1, 1},
        {ConsentStatus::NotRequired, true, 1, 0},
        {ConsentStatus::Obtained, true, 1, 0},
        {ConsentStatus::Required, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::ads::consent_status_name(c.status)) + (c.available ? " available" : " none"));
        configure = [&](FakeSdk& sdk, engine::ServiceSettings&) {
            sdk.status = c.status;
            sdk.form_available = c.available;
        };
        Start();
        Frames(3);
        EXPECT_EQ(sdk().form_loads, c.loads);
        EXPECT_EQ(sdk().form_shows, c.shows);
    }
}

TEST_F(AdsManagerTest, AnAnsweredFormIsLoadedAgainAndNotShownOnceConsentIsObtained) {
    configure = [](FakeSdk& sdk, engine::ServiceSettings&) {
        sdk.status = ConsentStatus::Required;
        sdk.form_available = true;
    };
    Start();
    Frames(3);
    ASSERT_EQ(sdk().form_shows, 1);
    // The answer itself triggers the second load, which readies a form for later; with the status
    // now Obtained it stays unshown, so loads reach 2 while shows remain at 1.
    sdk().answer_form(ConsentStatus::Obtained);
    Frames(3);
    EXPECT_EQ(sdk().form_loads, 2);
    EXPECT_EQ(sdk().form_shows, 1);

    // While the status stays required, every dismissal brings the form back.
    Start();
    Frames(3);
    // The counters began again with the second Start(): the first show makes 1, and the one after
    // this dismissal makes 2.
    sdk().answer_form(ConsentStatus::Required);
    Frames(3);
    EXPECT_EQ(sdk().form_shows, 2);
}

TEST_F(AdsManagerTest, ConsentErrorsAreLoggedAndStopTheFlowWithoutTouchingTheAds) {
    struct Case {
        const char* what;
        std::function<void(FakeSdk&)> setup;
        int form_loads;
    };
    // The two errors hit different steps. A failed update ends the flow before a form is asked
    // for, so 0 loads; a failed load has already been counted as a request, so 1.
    const Case cases[] = {
        {"update",
         [](FakeSdk& sdk) {
             sdk.consent_update_error = engine::ads::AdError{2, "offline"};
         },
         0},
        {"form load",
         [](FakeSdk& sdk) {
             sdk.form_load_error = engine::ads::AdError{2, "offline"};
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configure = [&](FakeSdk& sdk, engine::ServiceSettings&) {
            sdk.status = ConsentStatus::Required;
            sdk.form_available = true;
            // Runs after the status and the form are set, so the error is the one thing that keeps
            // the form from showing.
            c.setup(sdk);
        };
        Start();
        Frames(3);
        // Other scene objects log errors of their own (the online ones, offline here).
        const std::vector<std::string> errors = Errors(TakeLog());
        // Exactly one match is wanted: zero would mean the error was swallowed, two that it was
        // reported twice.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), "Code: 2, Message: offline"), 1);
        EXPECT_EQ(sdk().form_loads, c.form_loads);
        EXPECT_EQ(sdk().form_shows, 0);
        EXPECT_TRUE(ads().isLoaded) << "the ads load all the same";
    }
}

}   // namespace
}   // namespace emblem

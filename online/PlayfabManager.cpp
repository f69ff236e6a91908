// PlayfabManager: the login, the open statistic and the endless play-time loop.
#include "online/PlayfabManager.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"

namespace emblem {

namespace {

constexpr double kPlayTimeStep = 2;       // seconds counted per step of the play-time task
constexpr double kTimeResendDelay = 10;   // seconds between an answer and the next "TempsJoue"

// A statistic's value: truncated towards zero, negated when it is not an open, and kept within
// 32 bits (a float outside them would be undefined to convert).
std::int32_t StatisticValue(float score, bool isOpen) {
    // fmax and fmin return their other operand when one is NaN, so without this test NaN would
    // come out as the lowest 32-bit value.
    if (std::isnan(score)) return 0;
    // A score of 3.9 gives 3 for an open and -3 otherwise. Working in double keeps both limits
    // exact and lets the lowest value be negated without overflow; the clamp then brings it to
    // 2147483647.
    double value = std::trunc(static_cast<double>(score));
    if (!isOpen) value = -value;
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::fmin(std::fmax(value, kLowest), kHighest));
}

}   // namespace

// Builds the client at the first call and keeps it, so the login and the later statistics go
// through the same one.
engine::game_backend::Client& PlayfabManager::Backend() {
    if (!backend_) {
        const engine::ServiceSettings& settings = engine().settings();
        backend_ =
            std::make_unique<engine::game_backend::Client>(engine().http(), settings.backend_url, settings.title_id);
    }
    return *backend_;
}

// The play-time task does not depend on the login: seconds are counted even when the login fails,
// and wait in the preferences.
void PlayfabManager::on_first_frame() {
    start_task(RunTime());
    Login();
}

// One 2-second step after another, for the whole run.
engine::Task PlayfabManager::RunTime() {
    for (;;) {
        // The wait comes before the count, so only completed steps are saved: a run that ends
        // after 5 seconds has added 4.
        co_await engine::wait_seconds(kPlayTimeStep);
        engine::Prefs& prefs = engine().prefs();
        // The saved value is read again at each step instead of being held across the wait, so a
        // change made to it meanwhile is kept.
        prefs.set_int(kOpenTimeKey, prefs.get_int(kOpenTimeKey) + static_cast<std::int32_t>(kPlayTimeStep));
        engine().log().info("Add time at timeOpen");
    }
}

void PlayfabManager::Login() {
    start_task(Backend().login_with_custom_id(
        engine().device().device_id(), true, [this](const LoginResult& result) { OnSuccess(result); },
        [this](const ServiceError& error) { OnError(error); }));
}

// isLogin must be set first, because SendLeaderboard and SendTime return at once while it is
// false. The SendTime call here also starts the repeating play-time report.
void PlayfabManager::OnSuccess(const LoginResult&) {
    isLogin = true;
    SendLeaderboard(1, "Ouverture", true);
    ClientGetTitleData();
    SendTime();
    SendRetardLogo();
    engine().log().info("Successful login/account create !");
}

// Serves both the login and SendLeaderboard, and leaves isLogin as it was. After a failed login it
// stays false, so those sends make no request.
void PlayfabManager::OnError(const ServiceError& error) {
    engine().log().info("Error while logging in/creating account");
    engine().log().info(error.report());
}

void PlayfabManager::SendLeaderboard(float score, std::string name, bool isOpen) {
    if (!isLogin) return;
    start_task(Backend().update_player_statistics(
        {{std::move(name), StatisticValue(score, isOpen)}},
        [this](const UpdateResult& result) { OnLeaderboardUpdate(result); },
        [this](const ServiceError& error) { OnError(error); }));
}

void PlayfabManager::OnLeaderboardUpdate(const UpdateResult&) { engine().log().info("Successfull leaderboard"); }

// Sends the whole saved total, not the seconds since the last send. Either answer starts
// SendTimeCoroutine, which calls back here, so each call made while logged in begins a repeating
// chain of its own.
void PlayfabManager::SendTime() {
    if (!isLogin) return;
    engine().log().info("SendTime");
    start_task(Backend().update_player_statistics(
        {{"TempsJoue", engine().prefs().get_int(kOpenTimeKey)}},
        [this](const UpdateResult& result) { OnLeaderboardUpdateTime(result); },
        [this](const ServiceError& error) { OnErrorTime(error); }));
}

void PlayfabManager::OnLeaderboardUpdateTime(const UpdateResult&) {
    engine().log().info("Successfull leaderboard TIME");
    start_task(SendTimeCoroutine());
}

// A failed send keeps the chain going with the same delay as a successful one; the next send reads
// the total afresh, so the seconds counted meanwhile are in it.
void PlayfabManager::OnErrorTime(const ServiceError& error) {
    engine().log().info("Error while logging in/creating account on TimeSend");
    engine().log().info(error.report());
    start_task(SendTimeCoroutine());
}

engine::Task PlayfabManager::SendTimeCoroutine() {
    co_await engine::wait_seconds(kTimeResendDelay);
    engine().log().info("Send TimeOpen");
    // SendTime checks isLogin again, and a false value there ends the chain.
    SendTime();
}

void PlayfabManager::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(isLogin)
        .ENGINE_FIELD(notifObject)
        .ENGINE_FIELD(rawImageNotif)
        .ENGINE_FIELD(buttonNotif)
        .ENGINE_FIELD(textNotif)
        .ENGINE_FIELD(buttonCloseImage)
        .ENGINE_FIELD(buttonCloseNoImage)
        .ENGINE_FIELD(black)
        .ENGINE_FIELD(brown)
        .ENGINE_FIELD(red)
        .ENGINE_FIELD(buttonHasListeners)
        .ENGINE_FIELD(dejaHide)
        .ENGINE_FIELD(scoreRetardTempo)
        .ENGINE_FIELD(nameRetard);
    // The coroutines RunTime and SendTimeCoroutine are public but not listed here, and neither are
    // the private answer handlers.
    info.ENGINE_OPERATION(SendLeaderboard)
        .ENGINE_OPERATION(SendTime)
        .ENGINE_OPERATION(RefreshStat)
        .ENGINE_OPERATION(SendRetardLogo)
        .ENGINE_OPERATION(SendStatsRetard)
        .ENGINE_OPERATION(ClientGetTitleData)
        .ENGINE_OPERATION(closeNotif)
        .ENGINE_OPERATION(OpenUrlLien);
}

}   // namespace emblem

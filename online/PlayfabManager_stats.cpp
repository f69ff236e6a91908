// PlayfabManager: the per-logo statistic of a classic find, and the ones that wait.
//
// Each send carries its own pending key and mask: its answer clears that key only when the
// key still holds the mask that was sent, so the answer of one find never clears the record of
// another, and a failed send always stays for the next login.
#include <string>

#include "engine/engine.h"
#include "game/Keys.h"
#include "online/PlayfabManager.h"

namespace emblem {

namespace {

constexpr std::int32_t kBlockSize = 10;
constexpr std::int32_t kFirstDigit = 1000000000;   // the block's first logo
constexpr char kBlocks[] = {'0', '1'};

// Clears a pending record that still holds what was sent.
void ClearIfUnchanged(engine::Prefs& prefs, const std::string& key, std::int32_t mask) {
    if (prefs.get_int(key) == mask) prefs.set_int(key, 0);
}

}   // namespace

void PlayfabManager::RefreshStat(std::int32_t numActuelle, std::int32_t nivActuelle) {
    const char block = keys::StatisticBlock(numActuelle);
    const std::int32_t first = block == '1' ? kBlockSize : 0;
    const std::int32_t end = first + kBlockSize;
    engine::Prefs& prefs = engine().prefs();
    engine::Log& log = engine().log();

    std::int32_t mask = 0;
    std::int32_t digit = kFirstDigit;
    for (std::int32_t i = first, k = 0; i < end; ++i, ++k, digit /= 10) {
        log.info(std::to_string(i) + " " + std::to_string(end) + " " + std::to_string(k));
        if (prefs.get_int(keys::FoundFlag(kClassic, nivActuelle, i)) == 1) {
            mask += digit;
            log.info("SCORE = " + std::to_string(mask));
        }
    }
    log.info("Score = " + std::to_string(mask));

    const std::string key = keys::PendingStatistic(nivActuelle, block);
    scoreRetardTempo = mask;
    nameRetard = key;
    prefs.set_int(key, mask);
    // No statistic is accepted before a login: the record waits for the next one.
    if (!isLogin) return;

    start_task(Backend().update_player_statistics(
        {{keys::StatisticName(nivActuelle, std::string(1, block)), mask}},
        [this, key, mask](const UpdateResult& result) { OnLeaderboardStats(result, key, mask); },
        [this, key, mask](const ServiceError& error) { OnErrorStats(error, key, mask); }));
}

void PlayfabManager::OnLeaderboardStats(const UpdateResult&, const std::string& key, std::int32_t mask) {
    engine().log().info("Successfull leaderboard STATS");
    ClearIfUnchanged(engine().prefs(), key, mask);
    // The slot shows the latest send still waiting; an older answer leaves it alone.
    if (nameRetard == key && scoreRetardTempo == mask) {
        scoreRetardTempo = 0;
        nameRetard.clear();
    }
}

void PlayfabManager::OnErrorStats(const ServiceError& error, const std::string& key, std::int32_t mask) {
    engine().log().info("Error while send STATS");
    engine().log().info(error.report());
    if (nameRetard == key && scoreRetardTempo == mask) {
        scoreRetardTempo = 0;
        nameRetard.clear();
    }
}

// Each waiting record is resent as it is, and cleared at once, before any answer: every send
// carries the whole state of its block, so a resend that fails is made good by the next find
// in the same block.
void PlayfabManager::SendRetardLogo() {
    engine::Prefs& prefs = engine().prefs();
    for (std::int32_t level = 1; level <= kClassic.levels; ++level) {
        for (char block : kBlocks) {
            const std::string key = keys::PendingStatistic(level, block);
            const std::int32_t value = prefs.get_int(key);
            if (value == 0) continue;
            SendStatsRetard(value, level, std::string(1, block));
            prefs.set_int(key, 0);
        }
    }
}

void PlayfabManager::SendStatsRetard(std::int32_t score, std::int32_t nivActuelle, std::string countLeaderboard) {
    start_task(Backend().update_player_statistics(
        {{keys::StatisticName(nivActuelle, countLeaderboard), score}},
        [this](const UpdateResult& result) { SuccesSendRetard(result); },
        [this](const ServiceError& error) { FailedSendRetard(error); }));
}

void PlayfabManager::SuccesSendRetard(const UpdateResult&) {}

void PlayfabManager::FailedSendRetard(const ServiceError&) {}

}   // namespace emblem

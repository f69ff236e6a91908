#pragma once
// The game backend: the device's login, the open and play-time statistics, the per-logo
// statistics of classic finds (with the ones that wait in the saved preferences), and the
// operators' notice read from the title data.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/game_backend.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/task.h"
#include "engine/ui.h"

namespace emblem {

class PlayfabManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;
    using LoginResult = engine::game_backend::LoginResult;
    using UpdateResult = engine::game_backend::UpdateStatisticsResult;
    using TitleDataResult = engine::game_backend::TitleDataResult;
    using ServiceError = engine::game_backend::ServiceError;

    /// The saved seconds of play on this device.
    static constexpr const char* kOpenTimeKey = "OpenTime";
    /// The sprite name the notice's downloaded picture is kept under.
    static constexpr const char* kNoticePicture = "notice/picture";

    bool isLogin = false;
    NodeRef notifObject, rawImageNotif, buttonNotif, textNotif, buttonCloseImage, buttonCloseNoImage;
    engine::ui::Color black{0.1f, 0.1f, 0.1f, 1}, brown{0.45f, 0.3f, 0.15f, 1}, red{0.8f, 0.1f, 0.1f, 1};
    bool buttonHasListeners = false;
    bool dejaHide = false;
    std::int32_t scoreRetardTempo = 0;
    std::string nameRetard;

    void on_first_frame() override;   // counts play time and logs in

    // Login and play time.
    void SendLeaderboard(float score, std::string name, bool isOpen);
    void SendTime();
    engine::Task SendTimeCoroutine();
    engine::Task RunTime();

    // Per-logo statistics.
    /// Reports the found mask of the block of ten logos of a classic find.
    void RefreshStat(std::int32_t numActuelle, std::int32_t nivActuelle);
    void SendRetardLogo();
    void SendStatsRetard(std::int32_t score, std::int32_t nivActuelle, std::string countLeaderboard);

    // The notice.
    void ClientGetTitleData();
    void closeNotif();
    void OpenUrlLien(std::string url);

    void describe(engine::ClassInfo& info);

private:
    void Login();
    void OnSuccess(const LoginResult& result);
    void OnError(const ServiceError& error);
    void OnLeaderboardUpdate(const UpdateResult& result);
    void OnLeaderboardUpdateTime(const UpdateResult& result);
    void OnErrorTime(const ServiceError& error);

    void OnLeaderboardStats(const UpdateResult& result, const std::string& key, std::int32_t mask);
    void OnErrorStats(const ServiceError& error, const std::string& key, std::int32_t mask);
    void SuccesSendRetard(const UpdateResult& result);
    void FailedSendRetard(const ServiceError& error);

    engine::Task ShowText(std::string text, bool afficheButton, std::string lienButton, std::string textButton,
                          std::int32_t couleurText);
    engine::Task GetImg(std::string url, std::string text, bool afficheButton, std::string lienButton,
                        std::string textButton, std::int32_t couleurText);
    void FillNotice(const std::string& text, bool afficheButton, const std::string& lienButton,
                    const std::string& textButton, std::int32_t couleurText);

    engine::game_backend::Client& Backend();
    std::unique_ptr<engine::game_backend::Client> backend_;
};

}   // namespace emblem

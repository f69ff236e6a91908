// PlayfabManager: the operators' notice, read once per run from the title data after the
// login. Two tasks fill it side by side (the text after 2.5 s, the picture when it arrives);
// once the player has closed it, neither shows it again.
#include <charconv>
#include <string>

#include "engine/engine.h"
#include "game/UiAccess.h"
#include "online/PlayfabManager.h"

namespace emblem {

using namespace uiaccess;
using engine::game_backend::TitleDataMap;

namespace {

constexpr double kTextDelay = 2.5;

// Title data that holds a message but misses another key reads that key as an empty text.
std::string ValueOf(const TitleDataMap& data, std::string_view key) {
    auto found = data.find(key);
    return found == data.end() ? std::string() : found->second;
}

// A colour number that is not a decimal integer gives black, as any unknown number does.
std::int32_t ColourNumber(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && ptr == end && !text.empty() ? value : 0;
}

}   // namespace

void PlayfabManager::ClientGetTitleData() {
    start_task(Backend().get_title_data(
        [this](const TitleDataResult& result) {
            engine::Log& log = engine().log();
            if (!result.data || !result.data->contains("Notif2Text")) {
                log.info("No Notif2Text");
                return;
            }
            const TitleDataMap& data = *result.data;
            const std::string message = ValueOf(data, "Notif2Text");
            log.info("Notif2Text: " + message);
            if (message.empty()) return;
            const bool afficheButton = ValueOf(data, "Notif2IsAfficheButton") == "1";
            const std::int32_t couleurText = ColourNumber(ValueOf(data, "Notif2CouleurText"));
            const std::string lienButton = ValueOf(data, "Notif2LienButton");
            const std::string textButton = ValueOf(data, "Notif2ButtonText");
            start_task(ShowText(message, afficheButton, lienButton, textButton, couleurText));
            start_task(
                GetImg(ValueOf(data, "Notif2LienImage"), message, afficheButton, lienButton, textButton, couleurText));
        },
        [this](const ServiceError& error) {
            engine().log().info("Got error getting titleData:");
            engine().log().info(error.report());
        }));
}

void PlayfabManager::FillNotice(const std::string& text, bool afficheButton, const std::string& lienButton,
                                const std::string& textButton, std::int32_t couleurText) {
    if (textNotif) SetTextColor(*textNotif, couleurText == 1 ? brown : couleurText == 2 ? red : black);
    SetText(textNotif, text);
    if (afficheButton) {
        if (!buttonHasListeners && buttonNotif && buttonNotif->button) {
            buttonNotif->button->on_click.push_back([this, lienButton] { OpenUrlLien(lienButton); });
            buttonHasListeners = true;
        }
        SetText(buttonNotif, textButton);
        SetActive(buttonNotif, true);
    }
    if (!dejaHide) SetActive(notifObject, true);
}

engine::Task PlayfabManager::ShowText(std::string text, bool afficheButton, std::string lienButton,
                                      std::string textButton, std::int32_t couleurText) {
    engine().log().error("Show notif sans RawImage avant");
    co_await engine::wait_seconds(kTextDelay);
    FillNotice(text, afficheButton, lienButton, textButton, couleurText);
    if (!(buttonCloseImage && buttonCloseImage->active) && !dejaHide) {
        SetActive(buttonCloseNoImage, true);
        SetActive(buttonCloseImage, false);
    }
    engine().log().error("1");
    engine().log().error("Show notif sans RawImage after");
}

engine::Task PlayfabManager::GetImg(std::string url, std::string text, bool afficheButton, std::string lienButton,
                                    std::string textButton, std::int32_t couleurText) {
    auto withoutPicture = [this] {
        if (dejaHide) return;
        SetActive(buttonCloseNoImage, true);
        SetActive(buttonCloseImage, false);
    };
    if (url.empty()) {
        withoutPicture();
        engine().log().error("2");
    } else if (!engine::http::is_web_address(url)) {
        // Only a web address is fetched: the notice shows without its picture.
        engine().log().warning("Notif2LienImage is not an http or https address; the notice has no picture: " + url);
        withoutPicture();
        SetActive(rawImageNotif, false);
        engine().log().error("3");
    } else {
        engine::http::Request request;
        request.url = url;
        request.headers = {{"User-Agent", engine().http().user_agent()}};
        request.expect = engine::http::Expect::Picture;
        auto picture = engine().http().start(std::move(request));
        co_await engine::wait_for(picture);
        if (picture->outcome() == engine::http::Outcome::Success) {
            // The picture goes in even when the notice was closed; only showing it again is barred.
            engine().sprites().add_picture(kNoticePicture, picture->text());
            SetActive(rawImageNotif, true);
            SetSprite(rawImageNotif, kNoticePicture);
            if (!dejaHide) {
                SetActive(buttonCloseNoImage, false);
                SetActive(buttonCloseImage, true);
            }
            engine().log().error("4");
        } else {
            engine().log().error(picture->error());
            if (!dejaHide) {
                withoutPicture();
                SetActive(rawImageNotif, false);
            }
            engine().log().error("3");
        }
    }
    FillNotice(text, afficheButton, lienButton, textButton, couleurText);
}

void PlayfabManager::closeNotif() {
    SetActive(notifObject, false);
    dejaHide = true;
}

void PlayfabManager::OpenUrlLien(std::string url) {
    // The address comes from the network: only a web address reaches the platform's opener.
    if (!engine::http::is_web_address(url)) {
        engine().log().warning("the notice's link is not an http or https address and is not opened: " + url);
        return;
    }
    engine().device().open_url(url);
}

}   // namespace emblem

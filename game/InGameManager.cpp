// InGameManager: letter entry and the answer check (winning and leaving: InGameManager_win.cpp).
#include "game/InGameManager.h"

#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/UiAccess.h"

namespace emblem {

using namespace uiaccess;

namespace {

// A pool button is used exactly when its own image is fully transparent.
bool IsUsed(engine::ui::Node& button) { return button.image && button.image->color.a == 0; }

// The first inner image is the first image below the button's own one, depth first.
Image* InnerImage(engine::ui::Node& button) { return button.image_at(button.image ? 1 : 0); }

void SetUsable(engine::ui::Node& button, bool usable, Color ownColour) {
    if (button.image) button.image->color = usable ? ownColour : engine::ui::kClear;
    if (Image* inner = InnerImage(button)) inner->color = usable ? engine::ui::kWhite : engine::ui::kClear;
    SetTextColor(button, usable ? engine::ui::kBlack : engine::ui::kClear);
    if (button.button) button.button->interactable = usable;
}

NodeRef* TableEntry(std::vector<NodeRef>& table, const std::string& name) {
    const auto position = ParsePosition(name);
    return position ? EntryOf(table, *position) : nullptr;
}

// The typed answer: the slot texts in slot order (free slots add nothing, blank slots a blank).
std::string TypedAnswer(const std::vector<NodeRef>& slots) {
    std::string typed;
    for (const NodeRef& slot : slots) {
        if (slot) typed += TextOf(slot);
    }
    return typed;
}

bool AllSlotsFilled(const std::vector<NodeRef>& slots, std::size_t length) {
    if (length == 0 || length > slots.size()) return false;
    for (std::size_t p = 0; p < length; ++p) {
        if (!slots[p] || TextOf(slots[p]).empty()) return false;
    }
    return true;
}

}   // namespace

void InGameManager::OnSelectedLLettre(std::string numLettre) {
    if (!gameManager) return;
    GameManager& game = *gameManager;
    const std::size_t length = game.responseToFind ? CharacterCount(*game.responseToFind) : 0;
    NodeRef* freeSlot = nullptr;
    if (lettreMise < static_cast<std::int64_t>(length)) {
        for (NodeRef& slot : game.response) {
            if (slot && TextOf(slot).empty()) {
                freeSlot = &slot;
                break;
            }
        }
    }
    if (freeSlot) {
        NodeRef* entry = TableEntry(game.lettresChoix, numLettre);
        if (!entry || !*entry) {
            engine().log().warning("OnSelectedLLettre: no pool button " + numLettre);
        } else if (IsUsed(**entry)) {
            // Only a call from outside the game reaches a used button; its letter is already placed.
            engine().log().warning("OnSelectedLLettre: pool button " + numLettre + " is already used");
        } else {
            engine::ui::Node& button = **entry;
            Announce(game.events.letterPlaced);
            SetText(*freeSlot, TextOf(button.ref()));
            ++lettreMise;
            SetUsable(button, false, colorFondLettreChoix);
            reponseEntre = TypedAnswer(game.response);
            // The letter that fills the last slot of a wrong answer gets the wrong-answer cue;
            // the answer stays on screen until the player takes letters back.
            if (AllSlotsFilled(game.response, length) && game.responseToFind && *reponseEntre != *game.responseToFind)
                Announce(game.events.wrongAnswer, *game.Current().category);
        }
    }
    VerifyWin();
}

void InGameManager::RemoveLetters(std::string numReponse) {
    if (!gameManager) return;
    GameManager& game = *gameManager;
    NodeRef* slot = TableEntry(game.response, numReponse);
    if (!slot || !*slot) {
        engine().log().warning("RemoveLetters: no answer slot " + numReponse);
        return;
    }
    const std::string letter = TextOf(*slot);
    if (letter == " " || letter.empty()) return;
    SetText(*slot, "");
    --lettreMise;
    reponseEntre = TypedAnswer(game.response);

    // The lowest used button showing the same letter comes back, whichever one filled the slot.
    for (NodeRef& entry : game.lettresChoix) {
        if (entry && IsUsed(*entry) && TextOf(entry) == letter) {
            SetUsable(*entry, true, colorFondLettreChoix);
            break;
        }
    }
}

void InGameManager::VerifyWin() {
    if (!gameManager || !reponseEntre || reponseEntre->empty()) return;
    if (gameManager->responseToFind && *reponseEntre == *gameManager->responseToFind) Win();
}

void InGameManager::RecompenseADS() { Win(); }

void InGameManager::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(colorFondLettreChoix)
        .ENGINE_FIELD(reponseEntre)
        .ENGINE_FIELD(lettreMise)
        .ENGINE_FIELD(objectWinModes)
        .ENGINE_FIELD(objectWin)
        .ENGINE_FIELD(textInfo)
        .ENGINE_FIELD(textInfoModes)
        .ENGINE_FIELD(objetLoad)
        .ENGINE_FIELD(objetLoadModes);
    info.ENGINE_OPERATION(OnSelectedLLettre)
        .ENGINE_OPERATION(RemoveLetters)
        .ENGINE_OPERATION(VerifyWin)
        .ENGINE_OPERATION(RecompenseADS)
        .ENGINE_OPERATION(Win)
        .ENGINE_OPERATION(QuitGame)
        .ENGINE_OPERATION(GetInfoLogo)
        .ENGINE_OPERATION(LoadSetLogosInfoFinishGame);
}

}   // namespace emblem

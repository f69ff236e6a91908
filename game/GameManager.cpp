// GameManager: the categories' state, the lifecycle, the puzzle set-up, stepping between logos
// and the screenshot. The level screens and logo grids are in selection/.
#include "game/GameManager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/AnswerLayout.h"
#include "game/InGameManager.h"
#include "game/UiAccess.h"

namespace emblem {

using namespace uiaccess;

namespace {

// The list handed to the set-up when the level of the open puzzle names no catalogue list.
const std::vector<Logos> kNoLogos;

constexpr int kSlotsPerRow = 8;

// The number of letter buttons grows in steps with the whole name's character count: 4 gives 7, 5
// gives 14, 11 gives 21.
int PoolSize(std::size_t nameLength) {
    if (nameLength <= 4) return 7;
    if (nameLength <= 10) return 14;
    return 21;
}

// The letter pool: the stored tokens in their stored order, none added, drawn or shuffled.
void BuildPool(GameManager& game, const CategoryState& state, const Logos& logo) {
    const std::vector<std::string> tokens = SplitAtBlanks(logo.lettersLogo);
    int poolSize = PoolSize(CharacterCount(logo.name));
    if (static_cast<int>(tokens.size()) < poolSize) {
        game.engine().log().warning("GenerateGame: \"" + logo.name + "\" has " + std::to_string(tokens.size()) +
                                    " pool letters for " + std::to_string(poolSize) + " buttons");
        // Shrunk so that the loop below stays inside tokens. Tokens beyond the pool size get no
        // button.
        poolSize = static_cast<int>(tokens.size());
    }
    const NodeRef& pool = state.pool;
    if (!pool || !game.prefabLettreChoix) return;
    for (int i = 0; i < poolSize && i < static_cast<int>(game.lettresChoix.size()); ++i) {
        engine::ui::Node& button = engine::ui::instantiate(*game.prefabLettreChoix, *pool);
        SetText(button.ref(), tokens[static_cast<std::size_t>(i)]);
        // The name is the button's index in lettresChoix, and it is all that the click handler
        // passes to InGameManager.
        button.name = std::to_string(i);
        game.lettresChoix[static_cast<std::size_t>(i)] = button.ref();
        if (!button.button) continue;
        // The reference and inGameManager are tested at the click, not now, as either may be gone
        // or set later. The game itself is held by reference and must outlive the button.
        button.button->on_click.push_back([&game, self = button.ref()] {
            if (self && game.inGameManager) game.inGameManager->OnSelectedLLettre(self->name);
        });
    }
}

// The answer slots, laid out word by word (game/AnswerLayout.h); then the blank slots between
// words.
void BuildSlots(GameManager& game, const CategoryState& state, const Logos& logo) {
    const auto& rows = state.rows;
    std::vector<NodeRef>& response = game.response;
    std::size_t slots = CharacterCount(logo.name);
    if (slots > response.size()) {
        game.engine().log().warning("GenerateGame: \"" + logo.name + "\" needs " + std::to_string(slots) +
                                    " answer slots, the screen has " + std::to_string(response.size()));
        // Keeps p a valid index into response. The characters past the end get no slot, while
        // places still covers the whole name.
        slots = response.size();
    }
    const std::vector<SlotPlace> places = AnswerRows(logo.name, kSlotsPerRow, static_cast<int>(rows.size()));
    for (std::size_t p = 0; p < slots && game.prefabLettreReponse; ++p) {
        const std::size_t line = p < places.size() ? static_cast<std::size_t>(places[p].row) : rows.size() - 1;
        const NodeRef& row = rows[std::min(line, rows.size() - 1)];
        if (!row) continue;
        engine::ui::Node& slot = engine::ui::instantiate(*game.prefabLettreReponse, *row);
        slot.name = std::to_string(p);
        // The slot's name and its index in response are both the character's position in the name,
        // so in "AB CD" slot 2 is the blank.
        response[p] = slot.ref();
        if (!slot.button) continue;
        slot.button->on_click.push_back([&game, self = slot.ref()] {
            if (self && game.inGameManager) game.inGameManager->RemoveLetters(self->name);
        });
    }

    // A name of seven words or more keeps its blanks as ordinary free slots.
    const std::vector<std::string> words = SplitAtBlanks(logo.name);
    if (words.size() < 2 || words.size() > 6) return;
    std::size_t position = 0;
    for (std::size_t k = 1; k < words.size(); ++k) {
        position += CharacterCount(words[k - 1]);
        // The position is the length of the words so far plus the earlier blanks. "AB CD EF" gives
        // 2 + 0 = 2 for the first blank and 4 + 1 = 5 for the second.
        const std::size_t blank = position + (k - 1);
        if (blank >= slots || !response[blank]) continue;
        // The blank keeps its entry in response, drawn clear and holding a space, so later indexes
        // still match the name.
        if (auto* image = response[blank]->image_at(0)) image->color = engine::ui::kClear;
        SetText(response[blank], " ");
        // A blank where the rows break takes no room, so each row stays centred.
        if (blank < places.size() && places[blank].breakBlank) response[blank]->rect.width = 0;
    }
}

}   // namespace

// The order matters: GenerateGame takes index 0 for the classic category and 1 for the special
// one. The first entry keeps the defaults of CategoryState, which are the classic ones.
std::vector<CategoryState> GameManager::DefaultCategories() {
    std::vector<CategoryState> categories(2);
    categories[1].category = &kModes;
    categories[1].names = &kModesNames;
    return categories;
}

// The index counts only while it agrees with isOnModes, which is also a registered field and can
// be changed on its own. When they disagree, the flag decides.
CategoryState& GameManager::Current() {
    if (categoryActu < categories.size() && categories[categoryActu].category->modes == isOnModes)
        return categories[categoryActu];
    return State(isOnModes);
}

// Compares addresses, so the argument must be the Category object a state points to, not a copy.
// An unknown one gives the first state, so categories must not be empty.
CategoryState& GameManager::StateOf(const Category& category) {
    for (CategoryState& state : categories) {
        if (state.category == &category) return state;
    }
    return categories.front();
}

void GameManager::on_create() { engine().device().set_target_frame_rate(90); }

void GameManager::on_first_frame() {
    for (CategoryState& state : categories)
        state.total = engine().prefs().get_int(keys::CategoryTotal(*state.category));
    for (std::size_t i = 0; i < categories.size(); ++i) RefreshLevelScreen(i);
}

void GameManager::GenerateGame(std::int32_t num, const std::vector<Logos>& logos, bool showAnim, bool isModes) {
    GeneratePuzzle(isModes ? 1 : 0, num, logos, showAnim);
}

// Sets up one logo's puzzle on its category's screen. A bad number or index is logged and changes
// nothing. Otherwise the current category, level and number are recorded and the old letters
// removed; then a found logo is shown solved, and another one gets its locked picture, a pool and
// slots. Stepping passes showAnim as false, which leaves the arrows to Step and announces no
// puzzleOpened.
void GameManager::GeneratePuzzle(std::size_t index, std::int32_t num, const std::vector<Logos>& logos, bool showAnim) {
    const Logos* logo = EntryOf(logos, num);
    if (!logo || index >= categories.size()) {
        engine().log().warning("GenerateGame: no logo " + std::to_string(num) + " in a list of " +
                               std::to_string(logos.size()));
        return;
    }
    CategoryState& state = categories[index];
    const Category& category = *state.category;

    categoryActu = index;
    // Set before the Panel calls below, which use it to pick the screen.
    isOnModes = category.modes;
    if (inGameManager) SetActive(inGameManager->Panel(isOnModes).win, false);
    SetText(state.answerText, "");

    responseToFind = logo->name;

    // The level is recognised by the identity of the list, never by its contents.
    const std::int32_t level = state.IndexOf(logos);
    // A list that is not the category's own object, such as a copy, gives -1 and falls back to
    // nivActu 1, which also decides the found flag read below.
    nivActu = level >= 0 ? category.NivActuOf(level) : 1;
    numActu = num;

    if (showAnim) {
        SetActive(state.left, true);
        SetActive(state.right, true);
        // With 10 logos, number 9 has no right neighbour and number 0 no left one; the numbers
        // between keep both arrows.
        if (num == static_cast<std::int32_t>(logos.size()) - 1) SetActive(state.right, false);
        else if (num == 0) SetActive(state.left, false);
    }

    // Done before the found check, so that a solved logo does not keep the letters of the previous
    // puzzle.
    DeleteLettreChoix();

    // The flag's key uses the level number, so nivActu is converted back first.
    const std::string flagKey = keys::FoundFlag(category, category.LevelNumberOf(nivActu), num);
    // A found logo ends here: its name is the answer text, the ad button is hidden, and no pool or
    // slots are built.
    if (engine().prefs().get_int(flagKey) == 1) {
        SetSprite(state.picture, logo->spriteUnlock);
        SetText(state.answerText, logo->name);
        if (inGameManager) {
            SetActive(inGameManager->Panel(isOnModes).win, true);
            // Only the classic screen shows its loading indicator here.
            if (!isOnModes) SetActive(inGameManager->Panel(isOnModes).loading, true);
        }
        SetActive(state.adButton, false);
        if (inGameManager) inGameManager->GetInfoLogo(numActu, nivActu, isOnModes);
        if (showAnim) Announce(events.puzzleOpened, category);
        return;
    }

    SetSprite(state.picture, logo->spriteLock);
    SetActive(state.adButton, true);

    BuildPool(*this, state, *logo);
    BuildSlots(*this, state, *logo);

    if (showAnim) Announce(events.puzzleOpened, category);
}

// Clears all categories, not only the current one, so that no letters remain on the other mode's
// screen. Only the children are destroyed; the containers stay for the next puzzle.
void GameManager::DeleteLettreChoix() {
    // The special mode's containers first, as the screens were first written.
    for (auto state = categories.rbegin(); state != categories.rend(); ++state) {
        // The rows are listed by hand, so a change to the size of CategoryState::rows must be
        // repeated here.
        for (const NodeRef* container : {&state->pool, &state->rows[0], &state->rows[1], &state->rows[2]}) {
            if (*container) engine::ui::destroy_children(**container);
        }
    }
}

// Stepping: the arrows only ever change on the side being moved away from or towards. The
// neighbour starts from an empty answer; the letters typed in the old puzzle are lost.
namespace {

// GeneratePuzzle does not reset reponseEntre or lettreMise itself, so without this call the
// neighbour would start with the old puzzle's entries.
void ForgetPuzzleOnScreen(GameManager& game, bool modes) {
    if (InGameManager* inGame = game.inGameManager) {
        inGame->reponseEntre = "";
        inGame->lettreMise = 0;
        SetActive(inGame->Panel(modes).win, false);
    }
    game.responseToFind.reset();
    SetText(game.State(modes).answerText, "");
}

// One step to the next (+1) or the previous (-1) logo of the level on screen.
void Step(GameManager& game, bool modes, int direction) {
    const CategoryState& screens = game.State(modes);
    const std::vector<Logos>* known = screens.ListOf(game.nivActu);
    // A nivActu that names no level gives an empty list, so the code below needs no null test.
    const std::vector<Logos>& list = known ? *known : kNoLogos;
    const std::int64_t n = game.numActu, count = static_cast<std::int64_t>(list.size());
    // With 10 logos, a step right from 7 shows the left arrow, one from 8 hides the right arrow
    // because 9 is the last, and one from 9 does nothing.
    if (direction > 0) {
        if (n < count - 2) SetActive(screens.left, true);
        else if (n >= count - 1) return;
        else SetActive(screens.right, false);
    } else {
        // The mirror case: a step left from 2 or more shows the right arrow, one from 1 hides the
        // left arrow because 0 is the first, and one from 0 does nothing.
        if (n >= 2) SetActive(screens.right, true);
        else if (n == 1) SetActive(screens.left, false);
        else return;
    }
    ForgetPuzzleOnScreen(game, modes);
    // The category's own list is passed on by reference, because GeneratePuzzle finds the level by
    // the list's address.
    game.GenerateGame(static_cast<std::int32_t>(n + direction), list, false, modes);
}

}   // namespace

void GameManager::Right() { Step(*this, false, +1); }
void GameManager::Left() { Step(*this, false, -1); }
void GameManager::RightModes() { Step(*this, true, +1); }
void GameManager::LeftModes() { Step(*this, true, -1); }

void GameManager::screenShot() { Screen(); }

void GameManager::Screen() {
    // Hidden before the capture is requested, to keep the button out of the picture.
    SetActive(buttonScreenshot, false);
    engine().device().capture_screen("Screen.png");
}

namespace {

// The registry's names of one category's fields, onto its state. The level lists the category
// keeps on ArchiveManager are described there.
void DescribeCategory(engine::ClassInfo& info, CategoryState& state) {
    // The fields are registered by address inside the state, so adding to or reordering
    // `categories` afterwards would make those addresses wrong.
    const CategoryNames& names = *state.names;
    auto name = [](std::string_view text) { return std::string(text); };
    info.field(name(names.blocks), &state.blocks)
        .field(name(names.decorations), &state.decorations)
        .field(name(names.locks), &state.locks)
        .field(name(names.playButtons), &state.playButtons)
        .field(name(names.colours), &state.colours)
        .field(name(names.found), &state.found)
        .field(name(names.progressTexts), &state.progressTexts)
        .field(name(names.progressSliders), &state.progressSliders)
        .field(name(names.thresholds), &state.thresholds)
        .field(name(names.total), &state.total)
        .field(name(names.overallText), &state.overallText)
        .field(name(names.grid), &state.grid)
        .field(name(names.gridCount), &state.gridCount)
        .field(name(names.gridLevel), &state.gridLevel)
        .field(name(names.picture), &state.picture)
        .field(name(names.answerText), &state.answerText)
        .field(name(names.left), &state.left)
        .field(name(names.right), &state.right)
        .field(name(names.pool), &state.pool)
        .field(name(names.adButton), &state.adButton);
    for (std::size_t row = 0; row < state.rows.size(); ++row) info.field(name(names.rows[row]), &state.rows[row]);
    // Must split at the same number as ArchiveManager::describe, or a list is registered twice or
    // not at all. With 4 special levels and a limit of 2, indexes 0 and 1 are named here as
    // "logosModesNiv1" and "logosModesNiv2", and the other two there. The classic limit of
    // INT32_MAX keeps all its lists here.
    for (std::int32_t level = 0; level < state.Levels() && level < names.listsOnGameManager; ++level) {
        info.list_field(name(names.logoList) + std::to_string(level + 1), state.logos[static_cast<std::size_t>(level)]);
    }
}

}   // namespace

// The level lists are counted at this moment, so the categories must have been filled from the
// catalogue before, or no list gets a name.
void GameManager::describe(engine::ClassInfo& info) {
    for (CategoryState& state : categories) DescribeCategory(info, state);
    info.ENGINE_FIELD(prefabLogoButton)
        .ENGINE_FIELD(isOnModes)
        .ENGINE_FIELD(prefabLettreReponse)
        .ENGINE_FIELD(prefabLettreChoix)
        .ENGINE_FIELD(responseToFind)
        .ENGINE_FIELD(response)
        .ENGINE_FIELD(lettresChoix)
        .ENGINE_FIELD(nivActu)
        .ENGINE_FIELD(numActu)
        .ENGINE_FIELD(logoCount)
        .ENGINE_FIELD(buttonScreenshot);
    info.ENGINE_OPERATION(GenerateGame)
        .ENGINE_OPERATION(DeleteLettreChoix)
        .ENGINE_OPERATION(Right)
        .ENGINE_OPERATION(Left)
        .ENGINE_OPERATION(RightModes)
        .ENGINE_OPERATION(LeftModes)
        .ENGINE_OPERATION(screenShot)
        .ENGINE_OPERATION(Screen)
        .ENGINE_OPERATION(RefreshUIChoixNivClass)
        .ENGINE_OPERATION(RefreshUIChoixNivModes)
        .ENGINE_OPERATION(RefreshLogoDeblockClass)
        .ENGINE_OPERATION(RefreshLogoDeblockModes)
        .ENGINE_OPERATION(EnterChoixLogoClass)
        .ENGINE_OPERATION(EnterChoixLogoModes)
        .ENGINE_OPERATION(QuitGameRefreshLogo)
        .ENGINE_OPERATION(QuitGameRefreshLogoModes)
        .ENGINE_OPERATION(RefreshTextChoixLogoClass)
        .ENGINE_OPERATION(RefreshTextChoixLogoModes);
}

}   // namespace emblem

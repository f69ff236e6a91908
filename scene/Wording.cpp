// Words that follow what is on screen: the captions of the controls drawn only as an icon, in
// the player's language, and the words after each count, agreeing with its number. The game
// writes the counts; after every frame, before it is drawn, the words beside them follow.
#include <algorithm>
#include <string_view>

#include "menus/Wording.h"
#include "scene/SceneBuilder.h"

namespace emblem {

using namespace build;
using NodeRef = engine::ui::NodeRef;

namespace {

constexpr float kCaptionHeight = 36;
constexpr float kCaptionSize = 28;

void SetTextOf(engine::ui::Node* node, const std::string& text) {
    if (engine::ui::Text* component = node ? node->first_text() : nullptr; component && component->text != text)
        component->text = text;
}

engine::ui::Node* Sibling(const NodeRef& node, const char* name) {
    engine::ui::Node* parent = node ? node->parent() : nullptr;
    return parent ? parent->find_child(name) : nullptr;
}

// "N / M" followed by the found word.
void FollowProgress(const XmlReader& texts, const NodeRef& count, engine::ui::Node* caption) {
    if (!count || !caption || !count->first_text()) return;
    if (auto number = wording::LeadingCount(count->first_text()->text))
        SetTextOf(caption, texts.CountWords("count", *number, texts.count));
}

// "N" followed by the players' words; no number (not read yet, or not stored) hides the line,
// so a count being read shows the spinner alone.
void FollowPlayers(const XmlReader& texts, const NodeRef& count) {
    if (!count || !count->first_text()) return;
    engine::ui::Node* line = count->parent();
    const auto number = wording::LeadingCount(count->first_text()->text);
    if (line) line->active = number.has_value();
    if (number) SetTextOf(Sibling(count, "Players"), texts.CountWords("joueurs", *number, texts.joueurs));
}

}   // namespace

bool IsRealWebAddress(std::string_view url) {
    std::string_view rest;
    if (url.rfind("https://", 0) == 0) rest = url.substr(8);
    else if (url.rfind("http://", 0) == 0) rest = url.substr(7);
    else return false;
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#:"));
    if (host.empty() || host.find('.') == std::string_view::npos) return false;
    // The names kept for examples and documentation never lead to a real page.
    for (std::string_view example : {"example.org", "example.com", "example.net", "example"}) {
        if (host == example) return false;
        if (host.size() > example.size() && host.ends_with(example) && host[host.size() - example.size() - 1] == '.')
            return false;
    }
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

void SceneBuilder::add_caption(Node& control, const char* key) {
    const float width = std::max(control.rect.width + 60, 220.0f);
    Node& caption =
        AddText(control, {.name = "Caption",
                          .rect = {(control.rect.width - width) / 2, control.rect.height + 2, width, kCaptionHeight},
                          .color = look::kTextMuted,
                          .size = kCaptionSize});
    captions.push_back({caption.ref(), key});
}

void SceneBuilder::follow_words() {
    engine.runtime().add_end_of_frame_hook([&scene = scene, captions = captions] {
        const XmlReader& texts = scene.xmlReader;
        for (const auto& [node, key] : captions) {
            // "parametre" is one of the twenty keys; the others are the file's own captions.
            const std::string text = key == "parametre" ? texts.parametre : texts.ExtraTextOr(key, "");
            SetTextOf(node.get(), text);
        }
        const GameManager& game = scene.gameManager;
        for (const CategoryState& state : game.categories) {
            FollowProgress(texts, state.overallText, Sibling(state.overallText, "ProgressCaption"));
            FollowProgress(texts, state.gridCount, Sibling(state.gridCount, "Caption"));
        }
        FollowPlayers(texts, scene.inGameManager.textInfo);
        FollowPlayers(texts, scene.inGameManager.textInfoModes);
    });
}

}   // namespace emblem

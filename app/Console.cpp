#include "app/Console.h"

#include "app/ConsoleWords.h"
#include "engine/text.h"

namespace emblem {
namespace {

using engine::ui::Node;
using namespace console_words;

// A docs cell as plain text for `help`: no code marks, no escaped bars, links by their text.
std::string PlainText(std::string_view markdown) {
    std::string text;
    for (std::size_t at = 0; at < markdown.size(); ++at) {
        const char c = markdown[at];
        if (c == '`') continue;
        if (c == '\\' && at + 1 < markdown.size() && markdown[at + 1] == '|') continue;
        if (c == '*' && markdown.substr(at, 6) == "*list*") {
            text += "list";
            at += 5;
            continue;
        }
        if (c == ']' && at + 1 < markdown.size() && markdown[at + 1] == '(') {
            at = markdown.find(')', at);
            if (at == std::string_view::npos) break;
            continue;
        }
        if (c == '[') continue;
        text += c;
    }
    return text;
}

std::string Usage(const ConsoleSession::Command& command) {
    std::string usage(command.name);
    if (!command.arguments.empty()) usage += " " + std::string(command.arguments);
    return usage;
}

}   // namespace

// Every object the console reaches is reached through the engine's registry; the scene is only
// asked for so that a session cannot be made for an engine without one.
ConsoleSession::ConsoleSession(engine::Engine& engine, Scene& /*scene*/, std::function<void()> run_frame)
    : engine_(engine), run_frame_(std::move(run_frame)) {
    if (!run_frame_) run_frame_ = [this] { engine_.run_frame(engine::Engine::kVirtualFrame); };
}

void ConsoleSession::add_command(std::string name, std::function<Answer(std::string_view)> handler) {
    extra_[std::move(name)] = std::move(handler);
}

Node* ConsoleSession::resolve(std::string_view path) const {
    std::string_view head = path.substr(0, path.find('/'));
    std::string_view tail = head.size() < path.size() ? path.substr(head.size()) : std::string_view{};

    Node* node = nullptr;
    std::optional<int> index;
    std::string_view field_name = head;
    if (auto open = head.find('['); open != std::string_view::npos) {
        if (head.back() != ']') return nullptr;
        index = ParseIndex(head.substr(open + 1, head.size() - open - 2));
        if (!index) return nullptr;
        field_name = head.substr(0, open);
    }
    const engine::FieldRef* field = engine_.registry().find_field(field_name);
    if (!field) return nullptr;
    if (index) {
        auto* list = std::get_if<std::vector<engine::ui::NodeRef>*>(field);
        if (!list || static_cast<std::size_t>(*index) >= (*list)->size()) return nullptr;
        node = (**list)[*index].get();
    } else {
        auto* ref = std::get_if<engine::ui::NodeRef*>(field);
        if (!ref) return nullptr;
        node = (*ref)->get();
    }
    while (node && !tail.empty()) {
        tail.remove_prefix(1);   // the '/'
        const auto next = tail.find('/');
        const std::string_view name = tail.substr(0, next);
        node = node->find_child(name);
        tail = next == std::string_view::npos ? std::string_view{} : tail.substr(next);
    }
    return node;
}

// NOTE: answers carry texts from files and from the network (a board reply, a notice): none of
// their bytes may reach the terminal as they are, so every line is made printable here.
ConsoleSession::Answer ConsoleSession::execute(std::string_view line) {
    Answer answer = run(line);
    for (std::string& text : answer) text = engine::printable_line(text);
    return answer;
}

ConsoleSession::Answer ConsoleSession::run(std::string_view raw_line) {
    auto [name, rest] = SplitFirst(Trim(raw_line));
    if (name.empty()) return {"error: empty command"};
    for (const Command& command : commands()) {
        if (command.name == name) return command.run(*this, rest);
    }
    if (auto extra = extra_.find(name); extra != extra_.end()) return extra->second(rest);
    return {"error: unknown command " + std::string(name)};
}

ConsoleSession::Answer ConsoleSession::help() const {
    Answer lines;
    for (const Command& command : commands()) lines.push_back(Usage(command) + ": " + PlainText(command.does));
    for (const auto& [name, handler] : extra_) lines.push_back(name + ": this session's own");
    lines.push_back("end");
    return lines;
}

std::string ConsoleSession::command_table() {
    std::string table = "| Command | Does | Prints |\n|---|---|---|\n";
    for (const Command& command : commands()) {
        table +=
            "| `" + Usage(command) + "` | " + std::string(command.does) + " | " + std::string(command.prints) + " |\n";
    }
    return table;
}

}   // namespace emblem

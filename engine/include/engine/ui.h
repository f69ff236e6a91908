#pragma once
// The UI object tree: named objects with a shown flag, children and optional components
// (Image, Text, Slider, Button), laid out on a portrait reference canvas (1080 x 1920 canvas
// pixels, origin top-left). Game code works on these objects; only engine/sdl/ draws them.
//
// Objects are owned by their parent (the roots by the scene). Game fields hold NodeRef, a weak
// reference that reads as "no object" once its object has been destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

/// A colour: red, green, blue and alpha, each 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kClear{0, 0, 0, 0};

/// A rectangle in canvas pixels.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// How a container places its children. With Layout::Kind::None every child sits at its own
/// rect (relative to the parent's top-left corner).
struct Layout {
    enum class Kind { None, Row, Column, Grid };
    Kind kind = Kind::None;
    float spacing = 0;      // between neighbours (both directions for a grid)
    int columns = 1;        // grid only
    float cell_width = 0;   // grid only: every child gets this size
    float cell_height = 0;
    float padding = 0;      // space kept free at the start (top for columns and grids)
    bool scrolls = false;   // the content may be taller than the container and scrolls
    // Rows, columns and grids are centred on the container's cross axis (a row of 3 answer
    // slots sits in the middle of its line).
};

/// A picture component. `sprite` is a catalogue path or a scene sprite name; empty is none.
struct Image {
    std::string sprite;
    Color color = kWhite;
    bool enabled = true;
    float corner_radius = 0;   // rounded tiles; 0 draws a plain rectangle
    bool preserve_aspect = true;
};

/// A text component.
struct Text {
    enum class Align { Left, Center, Right };
    enum class Weight { Regular, Bold };
    std::string text;
    Color color = kBlack;
    float size = 44;   // canvas pixels
    Align align = Align::Center;
    Weight weight = Weight::Regular;
    bool wrap = false;   // break lines at the rect's width
};

/// A progress bar.
struct Slider {
    float value = 0, min = 0, max = 1;
    Color fill{0.2f, 0.6f, 0.3f, 1};
    Color background{0.85f, 0.85f, 0.85f, 1};
};

/// Makes an object take taps. Handlers run in the order they were added.
struct Button {
    bool interactable = true;
    std::vector<std::function<void()>> on_click;
};

/// Makes an object a modal layer (a consent form, a full-screen ad, a notice): while it is
/// shown, taps reach only it and its children, and the back key goes to `on_back` alone. The
/// topmost shown modal layer (in drawing order) wins.
struct Modal {
    std::function<void()> on_back;   // none: the back key is swallowed
};

/// Where an object sits up and down when its parent is taller than laid out (the canvas of a
/// window taller than the reference shape; a layer spanning it). The spare height goes above a
/// centred object by half, above a bottom one whole, and to a stretched one's own height (it
/// stays at its top). A child as tall as its parent's laid-out height, from its top, always
/// stretches with it: layers, backgrounds, backdrops.
enum class Anchor { Center, Top, Bottom, Stretch };

class Node;

namespace detail {
struct Life {
    Node* node;
};
}   // namespace detail

/// A weak reference to a UI object: reads as no object once that object is destroyed.
class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(std::shared_ptr<detail::Life> life) : life_(std::move(life)) {}

    Node* get() const { return life_ ? life_->node : nullptr; }
    Node* operator->() const;
    Node& operator*() const;
    explicit operator bool() const { return get() != nullptr; }
    /// True when this reference never named an object (as opposed to one that was destroyed).
    bool empty() const { return !life_; }
    friend bool operator==(const NodeRef& a, const NodeRef& b) { return a.life_ == b.life_; }

private:
    std::shared_ptr<detail::Life> life_;
};

class Node {
public:
    explicit Node(std::string name = {});
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    std::string name;
    bool active = true;   // the object's own shown flag
    Rect rect;            // relative to the parent's top-left; containers with a layout override x and y
    Layout layout;
    float offset_x = 0, offset_y = 0;   // moved by animators (screen slides)
    float scroll_y = 0;                 // content scroll of a scrolling container
    bool clip_children = false;
    Anchor anchor = Anchor::Center;   // read by a parent without a layout

    std::optional<Image> image;
    std::optional<Text> text;
    std::optional<Slider> slider;
    std::optional<Button> button;
    std::optional<Modal> modal;

    /// The placed rectangle on the canvas, computed by update_layout().
    Rect placed;

    NodeRef ref() const { return NodeRef(life_); }
    Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }

    /// Adds `child` as the last child and returns it.
    Node& add_child(std::unique_ptr<Node> child);
    /// Makes a new empty child with this name as the last child.
    Node& add_child(std::string child_name);

    /// The first live child with this name, or nullptr.
    Node* find_child(std::string_view child_name) const;
    /// Shown, and every parent shown too.
    bool active_in_hierarchy() const;

    /// The n-th image counted from this object: its own image first, then its descendants'
    /// images depth first (children in order). nullptr when there are fewer.
    Image* image_at(int n);
    /// The first text component at or below this object, depth first; nullptr if none.
    Text* first_text();
    /// The object holding that n-th image or first text (for tests and the console).
    Node* node_of_image_at(int n);

private:
    friend void destroy_children(Node& container);
    friend void destroy(Node& node);
    friend std::unique_ptr<Node> clone(const Node& original);

    std::shared_ptr<detail::Life> life_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
};

/// A deep copy of `original` and its children, components and handlers included (the copy's
/// references are new: references to the original keep naming the original).
std::unique_ptr<Node> clone(const Node& original);
/// Copies `original` as the last child of `container` and returns the copy.
Node& instantiate(const Node& original, Node& container);
/// Destroys every child of `container`. References to them read as no object at once; their
/// memory is freed at the next collect_destroyed(), so a click handler that destroys its own
/// button can finish safely.
void destroy_children(Node& container);
/// Destroys one object (it must have a parent).
void destroy(Node& node);
/// Frees objects destroyed since the last call. The runtime calls it at the end of each frame.
void collect_destroyed();

enum class TapResult { Handled, Ignored };
/// A player's tap on `node`: runs its button's click handlers, unless the object or one of its
/// parents is hidden, its button does not take taps (or it has no button), or a modal layer
/// that does not hold it is shown.
TapResult tap(Node& node);

/// The topmost shown modal layer of the tree under `root` (drawing order: children above
/// their parent, later siblings above earlier ones), or nullptr.
Node* top_modal(Node& root);
/// True when `node` is inside `ancestor` (or is it).
bool is_within(const Node& node, const Node& ancestor);

/// Places `root` at `area` and computes `placed` for it and all of its descendants. An area
/// taller than the root's own rect shares the spare height out by the children's anchors.
void update_layout(Node& root, Rect area);
/// The topmost shown object with an interactable button under the point, or nullptr.
/// Children are above their parent, later siblings above earlier ones. While a modal layer
/// is shown, only it is searched: a point outside its buttons hits nothing.
Node* hit_test(Node& root, float x, float y);

/// Parses "#RRGGBB" or "#RRGGBBAA"; nullopt when malformed.
std::optional<Color> parse_color(std::string_view hex);

}   // namespace engine::ui

#include "platform/svg/parse.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/colour.h"
#include "platform/svg/drawings.h"
#include "platform/svg/opacity.h"
#include "platform/svg/package_rule.h"
#include "platform/svg/parallel.h"
#include "platform/svg/sanitise.h"
#include "platform/svg/text.h"
#include "platform/svg/transform.h"

namespace platform {

namespace {

using svg::Affine;

// Each leaf gets a document of its own holding its ancestors, the style sheets and what it refers
// to, so at worst reading a package costs leaves times elements (a doll: a few hundred thousand).
constexpr size_t kMaxDrawingWork = 50'000'000;
constexpr long kMaxFrame = 100000;
constexpr double kMaxSize = 100000;
constexpr std::string_view kInkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";

// Thrown inside the reader; `why` is the error line of the refused package.
struct Refused {
    std::string why;
};

// --- small text helpers ---

using svg::number_in;
using svg::quoted;
using svg::split_list;
using svg::trim;

std::optional<double> parse_number(std::string_view s, std::string_view unit = {}) {
    s = trim(s);
    if (!unit.empty() && s.ends_with(unit)) s = trim(s.substr(0, s.size() - unit.size()));
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);  // from_chars refuses it
    return number_in<double>(s);
}

// A labelled node's starting tint, data-tint="R G B": what the node shows until a swatch or a
// shuffle replaces it, so art can be drawn on a dark base and still start in its natural colours.
constexpr long kMaxTint = 255;  // a larger offset clamps every pixel just as 255 does
ColourOffsets starting_tint(pugi::xml_node el, const std::string& where) {
    pugi::xml_attribute attr = el.attribute("data-tint");
    if (!attr) return {};
    const std::vector<std::string_view> words = split_list(attr.value());
    long v[3] = {};
    bool ok = words.size() == 3;
    for (size_t i = 0; ok && i < 3; ++i) {
        const std::optional<long> n = number_in<long>(words[i]);
        ok = n && *n >= -kMaxTint && *n <= kMaxTint;
        if (ok) v[i] = *n;
    }
    if (!ok) {
        throw Refused{where + ": data-tint must be three whole offsets from -255 to 255, got " +
                      quoted(attr.value())};
    }
    return {int(v[0]), int(v[1]), int(v[2])};
}

// --- the root: size, viewBox, profile ---

Affine view_box_transform(const Rect& vb, double width, double height, std::string_view aspect) {
    auto words = split_list(aspect);
    if (!words.empty() && words.front() == "defer") words.erase(words.begin());
    const std::string_view align = words.empty() ? "xMidYMid" : words[0];
    const bool slice = words.size() > 1 && words[1] == "slice";
    double sx = width / vb.width, sy = height / vb.height;
    if (align != "none") sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
    double tx = -vb.x * sx, ty = -vb.y * sy;
    if (align != "none") {
        const double spare_x = width - vb.width * sx, spare_y = height - vb.height * sy;
        if (align.starts_with("xMid")) tx += spare_x / 2;
        if (align.starts_with("xMax")) tx += spare_x;
        if (align.ends_with("YMid")) ty += spare_y / 2;
        if (align.ends_with("YMax")) ty += spare_y;
    }
    return {sx, 0, 0, sy, tx, ty};
}

struct RootFrame {
    double width = 0, height = 0;
    Affine from_user;  // the viewBox: art units to the package's pixels
};

RootFrame measure_root(pugi::xml_node root) {
    std::optional<Rect> vb;
    if (pugi::xml_attribute attr = root.attribute("viewBox")) {
        auto words = split_list(attr.value());
        std::vector<double> v;
        for (auto w : words) {
            if (auto n = parse_number(w)) v.push_back(*n);
        }
        if (words.size() != 4 || v.size() != 4 || v[2] <= 0 || v[3] <= 0) {
            throw Refused{"the root's viewBox " + quoted(attr.value()) +
                          " is not four numbers with a positive width and height"};
        }
        vb = Rect{v[0], v[1], v[2], v[3]};
    }
    RootFrame out;
    auto side = [&](const char* attr, double from_view_box) {
        if (auto n = parse_number(root.attribute(attr).value(), "px")) return *n;
        return vb ? from_view_box : 0.0;
    };
    out.width = side("width", vb ? vb->width : 0);
    out.height = side("height", vb ? vb->height : 0);
    if (!(out.width > 0 && out.height > 0 && out.width <= kMaxSize && out.height <= kMaxSize)) {
        throw Refused{"the root <svg> needs a positive width and height in px, or a viewBox"};
    }
    if (vb) {
        out.from_user = view_box_transform(*vb, out.width, out.height,
                                           root.attribute("preserveAspectRatio").value());
    }
    return out;
}

int profile_of(pugi::xml_node root) {
    pugi::xml_attribute attr = root.attribute("data-profile");
    if (!attr) return 0;
    auto n = number_in<long>(attr.value());
    if (!n || *n < 1 || *n > 5) {
        throw Refused{"data-profile must be a whole number from 1 to 5, got " +
                      quoted(attr.value())};
    }
    return int(*n);
}

// The attribute that names nodes: inkscape:label, under whatever prefix the art binds to
// Inkscape's namespace.
std::string label_attribute(pugi::xml_node root) {
    for (pugi::xml_attribute attr : root.attributes()) {
        const std::string_view name = attr.name();
        if (name.starts_with("xmlns:") && attr.value() == kInkscapeNamespace) {
            return std::string(name.substr(6)) + ":label";
        }
    }
    return "inkscape:label";
}

// --- the elements ---

enum class Kind { Group, Drawing, Other };

std::string_view local_name(pugi::xml_node el) {
    std::string_view n = el.name();
    if (n.starts_with("svg:")) n.remove_prefix(4);
    return n;
}

Kind kind_of(pugi::xml_node el) {
    // Drawn as a whole; anything else that is not a group draws nothing by itself. A constant
    // array, not a set: a worker given up at exit may still read it while statics are destroyed.
    static constexpr std::array<std::string_view, 13> kDrawing{
        "path", "rect",  "circle", "ellipse", "line", "polyline",     "polygon",
        "text", "image", "use",    "switch",  "svg",  "foreignObject"};
    const std::string_view n = local_name(el);
    if (n == "g" || n == "a") return Kind::Group;
    return std::find(kDrawing.begin(), kDrawing.end(), n) != kDrawing.end() ? Kind::Drawing
                                                                            : Kind::Other;
}

// Gathers the ids already taken (the rule has bounded the tree's size and depth).
struct Survey : pugi::xml_tree_walker {
    size_t elements = 0;
    std::unordered_set<std::string> ids;

    bool for_each(pugi::xml_node& n) override {
        if (n.type() != pugi::node_element) return true;
        ++elements;
        if (pugi::xml_attribute id = n.attribute("id")) ids.insert(id.value());
        return true;
    }
};

using svg::Leaf;

class Builder {
  public:
    // `group_tag` is "g" under the prefix the root uses for SVG's namespace, if any.
    Builder(std::string label_attribute, std::string group_tag,
            std::unordered_set<std::string> taken_ids)
        : label_(std::move(label_attribute)),
          group_tag_(std::move(group_tag)),
          taken_ids_(std::move(taken_ids)) {}

    // The children of a group element, into `node`, whose place in the document is `doc`.
    void build_children(pugi::xml_node el, Node& node, const Affine& doc, const std::string& path);

    std::vector<Leaf> leaves;

  private:
    void build_element(pugi::xml_node el, Node& parent, const Affine& parent_doc,
                       const std::string& parent_path, int frame);
    void build_frames(pugi::xml_node el, Node& clip, const Affine& doc, const std::string& path);
    void add_leaf(Node& node, const Affine& doc, const std::vector<pugi::xml_node>& run);
    Affine transform_of(pugi::xml_node el, const std::string& where) const;

    std::string_view label(pugi::xml_node el) const { return el.attribute(label_.c_str()).value(); }
    bool becomes_node(pugi::xml_node el);
    bool holds_nodes(pugi::xml_node el);
    std::string fresh_id();

    std::string label_;
    std::string group_tag_;
    std::unordered_set<std::string> taken_ids_;
    std::unordered_map<const void*, bool> holds_nodes_;
    size_t next_id_ = 0;
};

bool Builder::becomes_node(pugi::xml_node el) {
    const Kind kind = kind_of(el);
    if (kind == Kind::Other) return false;
    return !label(el).empty() || (kind == Kind::Group && holds_nodes(el));
}

bool Builder::holds_nodes(pugi::xml_node el) {
    if (auto it = holds_nodes_.find(el.internal_object()); it != holds_nodes_.end()) {
        return it->second;
    }
    bool found = false;
    for (pugi::xml_node c = el.first_child(); c && !found; c = c.next_sibling()) {
        found = c.type() == pugi::node_element && becomes_node(c);
    }
    holds_nodes_[el.internal_object()] = found;
    return found;
}

std::string Builder::fresh_id() {
    for (;;) {
        std::string id = "dh-run-" + std::to_string(next_id_++);
        if (!taken_ids_.contains(id)) return id;
    }
}

Affine Builder::transform_of(pugi::xml_node el, const std::string& where) const {
    pugi::xml_attribute attr = el.attribute("transform");
    if (!attr) return {};
    auto t = svg::parse_transform(attr.value());
    if (!t) throw Refused{where + ": bad transform " + quoted(attr.value())};
    if (!t->is_translate_scale()) {
        throw Refused{where + ": a node may only be moved and scaled, not rotated or skewed " +
                      "(transform " + quoted(attr.value()) + ")"};
    }
    if (t->a == 0 || t->d == 0) {
        throw Refused{where + ": zero scale in transform " + quoted(attr.value())};
    }
    t->b = t->c = 0;  // rounding noise of rotate(180)
    return *t;
}

void Builder::build_children(pugi::xml_node el, Node& node, const Affine& doc,
                             const std::string& path) {
    std::vector<pugi::xml_node> run;
    // The next sibling is taken first: building a labelled shape wraps it in place.
    for (pugi::xml_node c = el.first_child(), next; c; c = next) {
        next = c.next_sibling();
        if (c.type() != pugi::node_element) continue;
        if (!becomes_node(c)) {
            run.push_back(c);
            continue;
        }
        add_leaf(node, doc, run);
        run.clear();
        build_element(c, node, doc, path, 0);
    }
    add_leaf(node, doc, run);
}

void Builder::build_element(pugi::xml_node el, Node& parent, const Affine& parent_doc,
                            const std::string& parent_path, int frame) {
    // Frames are anonymous whatever they carry, so the clip's child() looks through them.
    const std::string name = frame > 0 ? std::string() : std::string(label(el));
    const std::string path = name.empty()          ? parent_path
                             : parent_path.empty() ? name
                                                   : parent_path + "/" + name;
    const std::string in = parent_path.empty() ? "" : " in " + parent_path;
    std::string where = path;
    if (frame > 0) where = parent_path + " frame " + std::to_string(frame);
    if (frame == 0 && name.empty()) where = "an unlabelled <" + std::string(el.name()) + ">" + in;

    auto node = std::make_shared<Node>(name);
    const Affine own = transform_of(el, where);
    node->set_x(own.e);
    node->set_y(own.f);
    node->set_scale(own.a, own.d);
    node->set_visible(!svg::take_display_none(el));
    node->set_frame_number(frame);
    if (!name.empty()) node->set_tint(starting_tint(el, where));
    const Affine doc = parent_doc * own;

    const bool group = kind_of(el) == Kind::Group;
    if (!name.empty() && el.attribute("data-clip")) {
        if (!group) throw Refused{where + ": a clip must be a group of frames"};
        node->make_clip();
        build_frames(el, *node, doc, path);
    } else if (group) {
        build_children(el, *node, doc, path);
    } else {
        add_leaf(*node, doc, {el});  // a labelled shape: its own drawing is itself
    }
    parent.add_child(std::move(node));
}

void Builder::build_frames(pugi::xml_node el, Node& clip, const Affine& doc,
                           const std::string& path) {
    std::set<long> seen;
    for (pugi::xml_node c = el.first_child(), next; c; c = next) {
        next = c.next_sibling();
        if (c.type() != pugi::node_element || kind_of(c) == Kind::Other) continue;
        pugi::xml_attribute attr = c.attribute("data-frame");
        if (!attr) {
            throw Refused{path + ": a clip holds only frames (data-frame=\"N\"), found <" +
                          std::string(c.name()) + ">"};
        }
        auto n = number_in<long>(attr.value());
        if (!n || *n < 1 || *n > kMaxFrame) {
            throw Refused{path + ": bad frame number " + quoted(attr.value())};
        }
        if (!seen.insert(*n).second) {
            throw Refused{path + ": frame " + std::to_string(*n) + " appears twice"};
        }
        build_element(c, clip, doc, path, int(*n));
    }
}

// A run of drawing becomes one leaf: wrapped in a group with a fresh id in librsvg's copy.
void Builder::add_leaf(Node& node, const Affine& doc, const std::vector<pugi::xml_node>& run) {
    const bool draws = std::any_of(run.begin(), run.end(),
                                   [](pugi::xml_node c) { return kind_of(c) != Kind::Other; });
    if (!draws) return;
    std::string id = fresh_id();
    pugi::xml_node wrapper =
        run.front().parent().insert_child_before(group_tag_.c_str(), run.front());
    wrapper.append_attribute("id") = id.c_str();
    for (pugi::xml_node c : run) wrapper.append_move(c);

    auto leaf = std::make_shared<Node>();
    leaves.push_back({leaf.get(), wrapper, std::move(id), doc.inverse_translate_scale()});
    node.add_child(std::move(leaf));
}

// librsvg's XML reader refuses a prefix that no xmlns declares (pugixml reads it): declare on the
// root of the copy each prefix used that the root does not declare (a declaration further down
// still wins in its own subtree), Inkscape's under its own namespace.
void declare_missing_prefixes(pugi::xml_node root) {
    std::set<std::string, std::less<>> used;
    auto use = [&](std::string_view name) {
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos && !name.starts_with("xmlns:")) {
            used.emplace(name.substr(0, colon));
        }
    };
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node el = stack.back();
        stack.pop_back();
        use(el.name());
        for (pugi::xml_attribute attr : el.attributes()) use(attr.name());
        for (pugi::xml_node c : el.children()) {
            if (c.type() == pugi::node_element) stack.push_back(c);
        }
    }
    for (const std::string& prefix : used) {
        const std::string attr = "xmlns:" + prefix;
        if (prefix == "xml" || root.attribute(attr.c_str())) continue;
        const std::string uri =
            prefix == "inkscape" ? std::string(kInkscapeNamespace) : "urn:x-undeclared:" + prefix;
        root.append_attribute(attr.c_str()) = uri.c_str();
    }
}

size_t line_of(std::string_view bytes, ptrdiff_t offset) {
    const size_t end = std::min(bytes.size(), size_t(std::max<ptrdiff_t>(offset, 0)));
    return 1 + size_t(std::count(bytes.begin(), bytes.begin() + end, '\n'));
}

pugi::xml_document read_document(std::string_view bytes) {
    if (bytes.size() > kMaxPackageBytes) {
        throw Refused{"package too large: " + std::to_string(bytes.size()) +
                      " bytes, the limit is 64 MiB"};
    }
    if (trim(bytes).empty()) throw Refused{"empty package"};
    pugi::xml_document doc;
    // pugixml never expands entities it has not built in; the DOCTYPE is read only to refuse
    // documents that declare any, and then dropped.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype);
    if (parsed.status == pugi::status_no_document_element) throw Refused{"not an SVG document"};
    if (!parsed) {
        throw Refused{"malformed SVG: line " + std::to_string(line_of(bytes, parsed.offset)) +
                      ": " + parsed.description()};
    }
    for (pugi::xml_node n = doc.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (n.type() == pugi::node_doctype) {
            if (std::string_view(n.value()).find("<!ENTITY") != std::string_view::npos) {
                throw Refused{"entity declarations are not allowed (<!ENTITY> in the DOCTYPE)"};
            }
            doc.remove_child(n);
        }
        n = next;
    }
    pugi::xml_node root = doc.document_element();
    if (local_name(root) != "svg") {
        throw Refused{"not an SVG document (the root element is <" + std::string(root.name()) +
                      ">)"};
    }
    return doc;
}

void build(std::string_view bytes, LoadResult& result,
           const std::weak_ptr<svg::Background>& background) {
    pugi::xml_document doc = read_document(bytes);
    pugi::xml_node root = doc.document_element();

    const RootFrame frame = measure_root(root);
    const std::string labels = label_attribute(root);
    if (std::string why = svg::rule_breach(doc, labels); !why.empty()) {
        throw Refused{why};
    }
    result.info.profile = profile_of(root);
    result.info.width = frame.width;
    result.info.height = frame.height;
    Survey survey;
    doc.traverse(survey);

    auto top = std::make_shared<Node>();
    top->set_x(frame.from_user.e);
    top->set_y(frame.from_user.f);
    top->set_scale(frame.from_user.a, frame.from_user.d);
    const std::string_view root_name = root.name();
    const std::string group_tag = std::string(root_name.substr(0, root_name.size() - 3)) + "g";
    Builder builder(labels, group_tag, std::move(survey.ids));
    builder.build_children(root, *top, frame.from_user, "");
    const size_t elements = survey.elements + builder.leaves.size();  // with the wrappers
    if (builder.leaves.size() * elements > kMaxDrawingWork) {
        throw Refused{"too costly to draw: " + std::to_string(builder.leaves.size()) +
                      " runs of drawing over " + std::to_string(elements) + " elements"};
    }

    svg::drop_external_references(doc);
    if (svg::folds_opacity()) svg::fold_opacity(doc);
    declare_missing_prefixes(root);
    if (std::string why =
            svg::attach_drawings(doc, frame.width, frame.height, builder.leaves, background);
        !why.empty()) {
        throw Refused{why};
    }
    result.root = std::move(top);
}

}  // namespace

LoadResult parse_package(std::string_view svg_bytes, const std::string& name,
                         std::weak_ptr<svg::Background> background) {
    LoadResult result;
    result.info.name = name;
    try {
        build(svg_bytes, result, background);
    } catch (const Refused& refused) {
        result = {};
        result.info.name = name;
        result.error = refused.why;
    } catch (const std::bad_alloc&) {
        result = {};
        result.info.name = name;
        result.error = "out of memory while reading the package";
    }
    return result;
}

std::optional<PackageSize> package_size(std::string_view head) {
    // Past the prolog: the XML declaration, processing instructions, comments and white space.
    // A DOCTYPE may hide a '>' in its internal subset, so a head with one says nothing.
    size_t at = 0;
    for (;;) {
        at = head.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos || head[at] != '<') return std::nullopt;
        const std::string_view rest = head.substr(at);
        size_t end = std::string_view::npos;
        if (rest.starts_with("<?")) {
            end = rest.find("?>");
            if (end != std::string_view::npos) end += 2;
        } else if (rest.starts_with("<!--")) {
            end = rest.find("-->");
            if (end != std::string_view::npos) end += 3;
        } else if (rest.starts_with("<!")) {
            return std::nullopt;
        } else {
            break;
        }
        if (end == std::string_view::npos) return std::nullopt;
        at += end;
    }
    // The root's start tag, to its '>' outside quoted attribute values, made an empty element.
    const size_t close = svg::find_unquoted(head, at, '>');
    if (close == std::string_view::npos) return std::nullopt;
    std::string tag(head.substr(at, close - at));
    if (!tag.ends_with('/')) tag += '/';
    tag += '>';
    pugi::xml_document doc;
    if (!doc.load_buffer(tag.data(), tag.size(), pugi::parse_default)) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "svg") return std::nullopt;
    try {
        const RootFrame frame = measure_root(root);
        return PackageSize{frame.width, frame.height};
    } catch (const Refused&) {
        return std::nullopt;
    }
}

}  // namespace platform

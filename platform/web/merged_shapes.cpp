#include "platform/web/merged_shapes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/svg/text.h"
#include "platform/svg/transform.h"

namespace platform::web {
namespace {

using svg::Affine;

std::string_view local_name(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool draws_nothing(std::string_view attribute) {
    return attribute.starts_with("inkscape:") || attribute.starts_with("sodipodi:") ||
           attribute.starts_with("data-");
}

// Paint and presentation a merged path carries over as it stands, the same on every shape of it;
// the first ones are those whose inherited values merging must know (Inherited::take).
enum Property : uint8_t {
    kFill,
    kStroke,
    kStrokeWidth,
    kMiterLimit,
    kLineJoin,
    kDashArray,
    kInheritedCount = kDashArray + 1
};
constexpr std::string_view kPresentation[] = {"fill",
                                              "stroke",
                                              "stroke-width",
                                              "stroke-miterlimit",
                                              "stroke-linejoin",
                                              "stroke-dasharray",
                                              "fill-opacity",
                                              "fill-rule",
                                              "stroke-opacity",
                                              "stroke-linecap",
                                              "stroke-dashoffset",
                                              "opacity",
                                              "transform",
                                              "class",
                                              "color",
                                              "shape-rendering",
                                              "visibility",
                                              "display"};

// An attribute's place in kPresentation, or -1. (A table look-up: a doll's runs hold some 25 000
// attributes, and comparing each name with every entry was most of the merging's time.)
int presentation(std::string_view name) {
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> out;
        for (size_t i = 0; i < std::size(kPresentation); ++i) out[kPresentation[i]] = int(i);
        return out;
    }();
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

// The attributes that give each kind of shape its outline.
struct Kind {
    std::string_view name;
    std::array<std::string_view, 6> geometry;
    bool starts_as_drawn;  // its path starts where the element's outline does (for dashes)
};
constexpr Kind kKinds[] = {
    {"path", {"d"}, true},
    {"rect", {"x", "y", "width", "height", "rx", "ry"}, false},
    {"circle", {"cx", "cy", "r"}, false},
    {"ellipse", {"cx", "cy", "rx", "ry"}, false},
    {"line", {"x1", "y1", "x2", "y2"}, true},
    {"polyline", {"points"}, true},
    {"polygon", {"points"}, true},
};

const Kind* kind_of(pugi::xml_node el) {
    const std::string_view name = el.name();
    for (const Kind& k : kKinds) {
        if (k.name == name) return &k;
    }
    return nullptr;
}

bool geometry(const Kind& kind, std::string_view name) {
    return std::find(kind.geometry.begin(), kind.geometry.end(), name) != kind.geometry.end();
}

struct Box {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    void add(double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    Box widened(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    bool meets(const Box& o, double gap) const {
        return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap;
    }
    Box mapped(const Affine& m) const {
        Box out;
        for (const double x : {x0, x1}) {
            for (const double y : {y0, y1})
                out.add(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
        }
        return out;
    }
};

// Appends `v` in few digits: with up to six decimals where they hold it within a part in a
// billion (the browser reads the art's numbers as single-precision floats), else in nine
// significant digits. (snprintf took most of the merging's time.)
void put_number(std::string& out, double v) {
    double ten = 1;
    for (int decimals = 0; decimals <= 6; ++decimals, ten *= 10) {
        const double scaled = std::abs(v) * ten, whole = std::round(scaled);
        if (whole >= 1e15 || std::abs(scaled - whole) > 1e-9 * std::max(1.0, scaled)) continue;
        char digits[24];
        int n = 0;
        for (auto w = static_cast<long long>(whole); w > 0 || n <= decimals; w /= 10) {
            if (n == decimals && decimals > 0) digits[n++] = '.';
            digits[n++] = static_cast<char>('0' + w % 10);
        }
        if (v < 0 && whole > 0) out.push_back('-');
        int end = 0;
        while (decimals > 0 && digits[end] == '0') ++end;  // trailing zeros of the decimals
        if (digits[end] == '.') ++end;
        for (int i = n - 1; i >= end; --i) out.push_back(digits[i]);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    out += text;
}

// Path data written a command at a time.
struct PathText {
    std::string& d;
    void put(char command, std::initializer_list<double> values) {
        d.push_back(command);
        for (const double* v = values.begin(); v != values.end(); ++v) {
            if (v != values.begin()) d.push_back(' ');
            put_number(d, *v);
        }
    }
    void arc(double rx, double ry, double x, double y) { put('A', {rx, ry, 0, 0, 1, x, y}); }
};

// A number's value from its digits, as SVG writes it: within a few units in the last place of
// the exact value, which is all a box needs (strtod costs a copy of the text in WebAssembly).
double value_of(std::string_view text) {
    double mantissa = 0;
    int exponent = 0;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        mantissa = mantissa * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            mantissa = mantissa * 10 + (text[i] - '0');
            --exponent;
        }
    }
    if (i < text.size()) {  // an exponent
        const std::string_view e = text.substr(i + 1);
        int written = 0;
        for (char c : e) {
            if (c >= '0' && c <= '9') written = std::min(written * 10 + (c - '0'), 100000);
        }
        exponent += e[0] == '-' ? -written : written;
    }
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const int e = exponent < 0 ? -exponent : exponent;
    const double ten = e <= 10 ? kTens[e] : std::pow(10.0, e);
    const double v = exponent < 0 ? mantissa / ten : mantissa * ten;
    return negative ? -v : v;
}

// Path data read as the browser reads it, strictly: its box (every end and control point, an
// arc's whole ellipse), or nullopt for anything it might read otherwise or stop at.
class PathReader {
  public:
    explicit PathReader(std::string_view d) : s_(d) {}

    std::optional<Box> box(bool must_start_absolute) {
        Box box;
        char command = 0, last = 0;
        double x = 0, y = 0, start_x = 0, start_y = 0, control_x = 0, control_y = 0;
        skip_spaces();
        if (at_end() || (s_[pos_] != 'M' && (must_start_absolute || s_[pos_] != 'm'))) {
            return std::nullopt;
        }
        while (!at_end()) {
            if (std::isalpha(static_cast<unsigned char>(s_[pos_]))) {
                command = s_[pos_++];
            } else if (command == 0 || command == 'Z' || command == 'z') {
                return std::nullopt;  // numbers with no command, or after a close
            }
            const bool relative = std::islower(static_cast<unsigned char>(command));
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
            const double ox = relative ? x : 0, oy = relative ? y : 0;
            // A smooth curve's first control point mirrors the last curve's second one, if the
            // last command was a curve of its kind, else it is the current point.
            const bool follows = (upper == 'S' && (last == 'C' || last == 'S')) ||
                                 (upper == 'T' && (last == 'Q' || last == 'T'));
            const double mirror_x = follows ? 2 * x - control_x : x;
            const double mirror_y = follows ? 2 * y - control_y : y;
            std::array<double, 7> v{};
            auto read = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    skip_separators();
                    if (!real(v[i])) return false;
                }
                return true;
            };
            switch (upper) {
                case 'M':
                case 'L':
                    if (!read(2)) return std::nullopt;
                    x = ox + v[0], y = oy + v[1];
                    if (upper == 'M') {
                        start_x = x, start_y = y;
                        command = relative ? 'l' : 'L';  // pairs after a move are lines
                    }
                    break;
                case 'H':
                    if (!read(1)) return std::nullopt;
                    x = ox + v[0];
                    break;
                case 'V':
                    if (!read(1)) return std::nullopt;
                    y = oy + v[0];
                    break;
                case 'C':
                    if (!read(6)) return std::nullopt;
                    box.add(ox + v[0], oy + v[1]);
                    control_x = ox + v[2], control_y = oy + v[3];
                    x = ox + v[4], y = oy + v[5];
                    break;
                case 'S':
                case 'Q':
                    if (!read(4)) return std::nullopt;
                    if (upper == 'S') box.add(mirror_x, mirror_y);
                    control_x = ox + v[0], control_y = oy + v[1];
                    x = ox + v[2], y = oy + v[3];
                    break;
                case 'T':
                    if (!read(2)) return std::nullopt;
                    control_x = mirror_x, control_y = mirror_y;
                    x = ox + v[0], y = oy + v[1];
                    break;
                case 'A': {
                    for (int i = 0; i < 7; ++i) {
                        skip_separators();
                        if (!(i == 3 || i == 4 ? flag(v[i]) : real(v[i]))) return std::nullopt;
                    }
                    const double nx = ox + v[5], ny = oy + v[6];
                    // Every point of the arc's ellipse (its radii grown to reach both ends, if
                    // they must) lies within a diameter of either end.
                    const double reach = std::max(2 * std::max(std::abs(v[0]), std::abs(v[1])),
                                                  std::hypot(nx - x, ny - y));
                    box.add(x - reach, y - reach), box.add(x + reach, y + reach);
                    x = nx, y = ny;
                    break;
                }
                case 'Z':
                    x = start_x, y = start_y;
                    break;
                default:
                    return std::nullopt;
            }
            if (upper == 'C' || upper == 'S' || upper == 'Q' || upper == 'T') {
                box.add(control_x, control_y);
            }
            box.add(x, y);
            last = upper;
            skip_separators();
        }
        return box;
    }

    // One number, spaces around it aside.
    std::optional<double> one() {
        double v = 0;
        skip_spaces();
        if (!real(v)) return std::nullopt;
        skip_spaces();
        return at_end() ? std::optional<double>(v) : std::nullopt;
    }

    // Numbers separated by spaces or commas, nothing else.
    std::optional<std::vector<double>> numbers() {
        std::vector<double> out;
        for (skip_separators(); !at_end(); skip_separators()) {
            double v = 0;
            if (!real(v)) return std::nullopt;
            out.push_back(v);
        }
        return out;
    }

  private:
    bool at_end() const { return pos_ >= s_.size(); }
    void skip_spaces() {
        while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' ||
                             s_[pos_] == '\r' || s_[pos_] == '\f')) {
            ++pos_;
        }
    }
    void skip_separators() {
        skip_spaces();
        if (!at_end() && s_[pos_] == ',') ++pos_, skip_spaces();
    }
    bool digit() const { return !at_end() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
    // SVG's number: [sign] (digits [. digits] | . digits) [e [sign] digits].
    bool real(double& v) {
        const size_t begin = pos_;
        if (!at_end() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
        bool digits = false;
        while (digit()) ++pos_, digits = true;
        if (!at_end() && s_[pos_] == '.') {
            ++pos_;
            while (digit()) ++pos_, digits = true;
        }
        if (!digits) return false;
        if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            size_t e = pos_ + 1;
            if (e < s_.size() && (s_[e] == '-' || s_[e] == '+')) ++e;
            if (e >= s_.size() || s_[e] < '0' || s_[e] > '9') return false;
            for (pos_ = e; digit();) ++pos_;
        }
        v = value_of(s_.substr(begin, pos_ - begin));
        return std::isfinite(v);
    }
    bool flag(double& v) {
        if (at_end() || (s_[pos_] != '0' && s_[pos_] != '1')) return false;
        v = s_[pos_++] - '0';
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// A number written plainly: no unit, no percentage (which would need the viewport).
std::optional<double> plain_number(std::string_view text) {
    return PathReader(text).one();
}

std::optional<double> attribute_number(pugi::xml_node el, const char* name, double otherwise) {
    pugi::xml_attribute a = el.attribute(name);
    return a ? plain_number(a.value()) : std::optional<double>(otherwise);
}

// What a shape inherits that merging must know: the stroke that widens its box, the dashes, and
// whether its paint refers to anything; and the transform to the run's viewport.
struct Inherited {
    Affine ctm;
    std::array<std::string_view, kInheritedCount> value = {"", "none", "1", "4", "miter", "none"};
    bool fill_refers = false, stroke_refers = false;

    void take(int property, std::string_view text) {
        if (property >= kInheritedCount) return;
        text = svg::trim(text);
        value[property] = text;
        const bool refers = text.find("url(") != std::string_view::npos;
        if (property == kFill) fill_refers = refers;
        if (property == kStroke) stroke_refers = refers;
    }
    // How far the stroke may reach past the outline, in the shape's units; nullopt when unknown.
    std::optional<double> stroke_reach() const {
        if (value[kStroke] == "none") return 0.0;
        const auto w = plain_number(value[kStrokeWidth]), m = plain_number(value[kMiterLimit]);
        if (!w || !m || *w < 0) return std::nullopt;
        const std::string_view join = value[kLineJoin];
        const double corner = join == "round" || join == "bevel" ? 1.0 : std::max(*m, 1.0);
        return *w / 2 * std::max(corner, std::sqrt(2.0));  // a square cap's corner
    }
};

// The shape's box, and with `d` its outline appended as path data starting with an absolute
// move (a path's own data once its box has been found); nullopt when the shape draws nothing or
// reads in a way not known here.
std::optional<Box> outline(pugi::xml_node el, const Kind& kind, std::string* d) {
    auto get = [&](const char* name) { return attribute_number(el, name, 0); };
    std::string ignored;
    PathText out{d ? *d : ignored};
    if (kind.name == "path") {
        const std::string_view data = svg::trim(el.attribute("d").value());
        if (d) return d->append(data), Box{};
        return PathReader(data).box(true);
    }
    if (kind.name == "rect") {
        const auto x = get("x"), y = get("y"), w = get("width"), h = get("height");
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
        const pugi::xml_attribute rx_a = el.attribute("rx"), ry_a = el.attribute("ry");
        auto rx = attribute_number(el, "rx", 0), ry = attribute_number(el, "ry", 0);
        if (!rx || !ry || *rx < 0 || *ry < 0) return std::nullopt;
        if (!rx_a) rx = ry;  // one radius given serves for both
        if (!ry_a) ry = rx;
        const double a = std::min(*rx, *w / 2), b = std::min(*ry, *h / 2);
        const double x0 = *x, y0 = *y, x1 = *x + *w, y1 = *y + *h;
        if (!d) {
        } else if (a > 0 && b > 0) {
            out.put('M', {x0 + a, y0});
            out.put('H', {x1 - a});
            out.arc(a, b, x1, y0 + b);
            out.put('V', {y1 - b});
            out.arc(a, b, x1 - a, y1);
            out.put('H', {x0 + a});
            out.arc(a, b, x0, y1 - b);
            out.put('V', {y0 + b});
            out.arc(a, b, x0 + a, y0);
            out.put('Z', {});
        } else {
            out.put('M', {x0, y0});
            out.put('H', {x1});
            out.put('V', {y1});
            out.put('H', {x0});
            out.put('Z', {});
        }
        return Box{x0, y0, x1, y1};
    }
    if (kind.name == "circle" || kind.name == "ellipse") {
        const bool circle = kind.name == "circle";
        const auto cx = get("cx"), cy = get("cy");
        // An ellipse without both radii is read differently by different browsers: left alone.
        if (!circle && (!el.attribute("rx") || !el.attribute("ry"))) return std::nullopt;
        const auto rx = get(circle ? "r" : "rx"), ry = get(circle ? "r" : "ry");
        if (!cx || !cy || !rx || !ry || *rx <= 0 || *ry <= 0) return std::nullopt;
        if (d) {  // as the shape's own path: from its rightmost point, a quarter at a time
            out.put('M', {*cx + *rx, *cy});
            out.arc(*rx, *ry, *cx, *cy + *ry);
            out.arc(*rx, *ry, *cx - *rx, *cy);
            out.arc(*rx, *ry, *cx, *cy - *ry);
            out.arc(*rx, *ry, *cx + *rx, *cy);
            out.put('Z', {});
        }
        return Box{*cx - *rx, *cy - *ry, *cx + *rx, *cy + *ry};
    }
    std::vector<double> points;
    if (kind.name == "line") {
        for (const char* name : {"x1", "y1", "x2", "y2"}) {
            const auto v = get(name);
            if (!v) return std::nullopt;
            points.push_back(*v);
        }
    } else {
        auto read = PathReader(el.attribute("points").value()).numbers();
        if (!read || read->size() < 4 || read->size() % 2) return std::nullopt;
        points = std::move(*read);
    }
    Box box;
    for (size_t i = 0; i < points.size(); i += 2) {
        if (d) out.put(i == 0 ? 'M' : 'L', {points[i], points[i + 1]});
        box.add(points[i], points[i + 1]);
    }
    if (d && kind.name == "polygon") out.put('Z', {});
    return box;
}

// One child of a container, as far as merging goes. Its box is found only when asked for: most
// shapes have a paint of their own and lie between no two of one paint.
struct Piece {
    pugi::xml_node el;
    const Kind* kind = nullptr;  // none: it may draw anywhere
    Inherited own;               // what it draws with, its own attributes taken
    uint64_t paint = 0;          // a hash of its paint and presentation; 0: it is not merged
    bool draws = true;           // false: a title, a description, metadata
    bool boxed = false;
    std::optional<Box> found;  // in the run's viewport units; none: it may draw anywhere

    const std::optional<Box>& box() {
        if (boxed) return found;
        boxed = true;
        const auto reach = own.stroke_reach();
        const std::optional<Box> shape = kind ? outline(el, *kind, nullptr) : std::nullopt;
        if (reach && shape) found = shape->widened(*reach).mapped(own.ctm);
        return found;
    }
};

Piece piece_of(pugi::xml_node el, const Inherited& parent) {
    Piece piece;
    piece.el = el;
    const std::string_view name = el.name();
    if (name == "title" || name == "desc" || name == "metadata") {
        piece.draws = false;
        return piece;
    }
    const Kind* kind = kind_of(el);
    // A shape with children (an animation, say) is left as it is.
    if (!kind || el.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; })) {
        return piece;
    }
    piece.own = parent;
    bool mergeable = true;
    uint64_t paint = 14695981039346656037u;  // FNV-1a, over the attributes in their order
    auto hash = [&](std::string_view text) {
        for (const char c : text) paint = (paint ^ static_cast<unsigned char>(c)) * 1099511628211u;
        paint = (paint ^ 0xff) * 1099511628211u;  // the end of a name or a value
    };
    for (pugi::xml_attribute a : el.attributes()) {
        const std::string_view n = a.name();
        if (geometry(*kind, n)) continue;  // numbers (or a path's data) refer to nothing
        if (const int property = presentation(n); property >= 0) {
            const std::string_view value = a.value();
            piece.own.take(property, value);
            hash(n), hash(value);
        } else if (n == "id" || n == "clip-path" || n == "mask") {
            mergeable = false;  // what they do stays within the shape's own box
        } else if (!draws_nothing(n)) {
            return piece;  // not known here: it might draw anywhere
        }
    }
    if (pugi::xml_attribute t = el.attribute("transform")) {
        const auto m = svg::parse_transform(t.value());
        if (!m) return piece;
        piece.own.ctm = piece.own.ctm * *m;
    }
    piece.kind = kind;
    if (!mergeable || (!kind->starts_as_drawn && piece.own.value[kDashArray] != "none") ||
        piece.own.fill_refers || piece.own.stroke_refers) {
        return piece;
    }
    piece.paint = paint | 1;  // never 0
    return piece;
}

// Whether a container's attributes keep what its children draw where they are, with nothing
// inherited that merging would change; `ctm` gets its transform on the right.
bool plain_container(pugi::xml_node el, const std::unordered_set<std::string>& named,
                     Inherited& inherited) {
    const bool root = el.parent().type() == pugi::node_document;
    for (pugi::xml_attribute a : el.attributes()) {
        static constexpr std::string_view kRoot[] = {
            "width", "height", "viewBox", "preserveAspectRatio", "version", "xmlns"};
        const std::string_view n = a.name(), value = a.value();
        if (draws_nothing(n) || n == "clip-path" || n == "mask" || n == "filter") continue;
        if (root && (n.starts_with("xmlns:") ||
                     std::find(std::begin(kRoot), std::end(kRoot), n) != std::end(kRoot))) {
            continue;
        }
        if (root && n == "transform") return false;
        if (n == "id") {
            if (named.contains(value.data())) return false;  // drawn elsewhere too, at any scale
        } else if (n == "style") {
            // Only what hides or shows the whole group ("display:none"; a word with no colon is
            // no declaration at all).
            for (size_t from = 0; from <= value.size();) {
                const size_t end = std::min(value.find(';', from), value.size());
                const std::string_view declaration = value.substr(from, end - from);
                const size_t colon = declaration.find(':');
                if (colon != std::string_view::npos &&
                    svg::trim(declaration.substr(0, colon)) != "display") {
                    return false;
                }
                from = end + 1;
            }
        } else if (n == "transform") {
            const auto m = svg::parse_transform(value);
            if (!m) return false;
            inherited.ctm = inherited.ctm * *m;
        } else if (const int property = presentation(n); property >= 0) {
            inherited.take(property, value);
        } else {
            return false;
        }
    }
    return true;
}

// The run's root to its viewport, the smaller scale on both axes (a gap is never overstated).
std::optional<Affine> root_scale(pugi::xml_node root) {
    const pugi::xml_attribute view = root.attribute("viewBox");
    if (!view) return Affine{};
    const auto box = PathReader(view.value()).numbers();
    const auto w = plain_number(root.attribute("width").value());
    const auto h = plain_number(root.attribute("height").value());
    if (!box || box->size() != 4 || !w || !h || (*box)[2] <= 0 || (*box)[3] <= 0) {
        return std::nullopt;
    }
    const double s = std::min(*w / (*box)[2], *h / (*box)[3]);
    return Affine::scale(s, s);
}

// Whether two shapes have the same paint and presentation, in the same order, as their hashes say.
bool same_paint(const Piece& a, const Piece& b) {
    auto next = [](const Piece& p, pugi::xml_attribute at) {
        while (at && (geometry(*p.kind, at.name()) || presentation(at.name()) < 0)) {
            at = at.next_attribute();
        }
        return at;
    };
    pugi::xml_attribute x = next(a, a.el.first_attribute()), y = next(b, b.el.first_attribute());
    for (; x && y; x = next(a, x.next_attribute()), y = next(b, y.next_attribute())) {
        if (std::strcmp(x.name(), y.name()) != 0 || std::strcmp(x.value(), y.value()) != 0) {
            return false;
        }
    }
    return !x && !y;
}

struct Group {
    uint64_t paint;
    size_t first;
    std::vector<size_t> members;
};

int merge_children(pugi::xml_node parent, const Inherited& inherited) {
    std::vector<Piece> pieces;
    std::unordered_map<uint64_t, int> paints;
    for (pugi::xml_node c : parent.children()) {
        if (c.type() != pugi::node_element) continue;
        Piece p = piece_of(c, inherited);
        if (p.draws) pieces.push_back(p);
    }
    for (const Piece& p : pieces) {
        if (p.paint) ++paints[p.paint];
    }
    std::vector<Group> groups;
    size_t open_from = 0;  // groups before it lie behind something that may draw anywhere
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (!p.kind) {
            open_from = groups.size();
            continue;
        }
        if (!p.paint || paints[p.paint] < 2) continue;
        if (!p.box()) {
            open_from = groups.size();
            continue;
        }
        // The latest group of its paint that it can join: moved back to that group's first
        // shape, it passes every shape since, so it must keep apart from each.
        bool joined = false;
        for (size_t g = groups.size(); g-- > open_from;) {
            if (groups[g].paint != p.paint) continue;
            bool apart = true;
            for (size_t j = groups[g].first; j < i && apart; ++j) {
                const auto& other = pieces[j].box();
                apart = other && !other->meets(*p.box(), kApart);
            }
            if (apart && same_paint(pieces[groups[g].first], p)) {
                groups[g].members.push_back(i), joined = true;
            }
            break;  // an earlier group of the same paint lies further back still
        }
        if (!joined) groups.push_back({p.paint, i, {i}});
    }
    int removed = 0;
    for (const Group& g : groups) {
        if (g.members.size() < 2) continue;
        const pugi::xml_node first = pieces[g.first].el;
        pugi::xml_node path = parent.insert_child_before("path", first);
        const Kind& kind = *kind_of(first);
        for (pugi::xml_attribute a : first.attributes()) {
            if (!geometry(kind, a.name()) && !draws_nothing(a.name())) {
                path.append_attribute(a.name()).set_value(a.value());
            }
        }
        std::string d;
        for (size_t m : g.members) {
            if (!d.empty()) d.push_back(' ');
            outline(pieces[m].el, *pieces[m].kind, &d);
            parent.remove_child(pieces[m].el);
        }
        path.append_attribute("d").set_value(d.c_str());
        removed += static_cast<int>(g.members.size()) - 1;
    }
    return removed;
}

int merge_under(pugi::xml_node container, const Inherited& inherited,
                const std::unordered_set<std::string>& named) {
    int removed = merge_children(container, inherited);
    for (pugi::xml_node c : container.children()) {
        if (local_name(c.name()) != "g") continue;
        Inherited inner = inherited;
        if (plain_container(c, named, inner)) removed += merge_under(c, inner, named);
    }
    return removed;
}

}  // namespace

int merge_shapes(pugi::xml_node root, const std::unordered_set<std::string>& named) {
    const auto scale = root_scale(root);
    Inherited inherited;
    if (!scale || !plain_container(root, named, inherited)) return 0;
    inherited.ctm = *scale;  // an outermost <svg>'s own transform was refused above
    return merge_under(root, inherited, named);
}

}  // namespace platform::web

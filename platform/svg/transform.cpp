/*
 * Turns the text of an SVG transform list into one affine map. A cursor walks the text once, each
 * name with its numbers becomes a matrix, and the matrices are multiplied in written order. An
 * unknown name, a wrong count of numbers or a bad number ends the whole parse with nullopt, so no
 * partial map comes back.
 */
#include "platform/svg/transform.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/svg/real.h"

namespace platform::svg {

Affine Affine::operator*(const Affine& m) const {
    // The last two terms send the inner translation through this linear part, then add this
    // translation.
    return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

bool Affine::is_translate_scale() const {
    // rotate(180) leaves sin() rounding noise in b and c.
    return std::abs(b) < 1e-9 && std::abs(c) < 1e-9;
}

Affine Affine::inverse_translate_scale() const {
    // Solves x' = a x + e for x, and likewise for y. b and c are ignored, so check
    // is_translate_scale() first. {2, 0, 0, 2, 450, 120} gives {0.5, 0, 0, 0.5, -225, -60}.
    return {1 / a, 0, 0, 1 / d, -e / a, -f / d};
}

namespace {

bool is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}

    void skip_separators() {
        while (pos_ < s_.size() && (is_space(s_[pos_]) || s_[pos_] == ',')) ++pos_;
    }
    void skip_spaces() {
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    }
    bool at_end() const { return pos_ >= s_.size(); }
    bool take(char ch) {
        if (pos_ < s_.size() && s_[pos_] == ch) return ++pos_, true;
        return false;
    }
    // Empty when no letter stands at the cursor, which parse_transform refuses.
    std::string_view word() {
        size_t start = pos_;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        return s_.substr(start, pos_ - start);
    }
    std::optional<double> number() {
        if (pos_ < s_.size() && s_[pos_] == '+') ++pos_;  // from_chars refuses a leading '+'
        double v = 0;
        auto [end, ec] = read_real(s_.data() + pos_, s_.data() + s_.size(), v);
        // Infinities and NaN are refused here, so they never enter a matrix as arguments.
        if (ec != std::errc{} || !std::isfinite(v)) return std::nullopt;
        pos_ = static_cast<size_t>(end - s_.data());
        return v;
    }
    // "( n [, n]* )": the numbers between the parentheses.
    std::optional<std::vector<double>> arguments() {
        skip_spaces();
        if (!take('(')) return std::nullopt;
        std::vector<double> out;
        for (;;) {
            skip_separators();
            if (take(')')) return out;
            auto v = number();
            // Six is the most that a form takes (matrix), so a seventh number fails at once.
            if (!v || out.size() == 6) return std::nullopt;
            out.push_back(*v);
        }
    }

  private:
    std::string_view s_;
    size_t pos_ = 0;
};

std::optional<Affine> make(std::string_view name, const std::vector<double>& v) {
    const size_t n = v.size();
    constexpr double kDegree = std::numbers::pi / 180;
    if (name == "matrix" && n == 6) return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
    if (name == "translate" && (n == 1 || n == 2))
        return Affine::translate(v[0], n == 2 ? v[1] : 0);
    if (name == "scale" && (n == 1 || n == 2)) return Affine::scale(v[0], n == 2 ? v[1] : v[0]);
    if (name == "rotate" && (n == 1 || n == 3)) {
        const double r = v[0] * kDegree, cs = std::cos(r), sn = std::sin(r);
        const Affine rot{cs, sn, -sn, cs, 0, 0};
        if (n == 1) return rot;
        // The rightmost factor acts first: the centre goes to the origin, the turn is made, the
        // centre goes back. rotate(90 10 20) gives about {0, 1, -1, 0, 30, 10}, which leaves (10,
        // 20) in place.
        return Affine::translate(v[1], v[2]) * rot * Affine::translate(-v[1], -v[2]);
    }
    if (name == "skewX" && n == 1) return Affine{1, 0, std::tan(v[0] * kDegree), 1, 0, 0};
    if (name == "skewY" && n == 1) return Affine{1, std::tan(v[0] * kDegree), 0, 1, 0, 0};
    // Reached by unknown names and by known ones with a wrong count.
    return std::nullopt;
}

}  // namespace

std::optional<Affine> parse_transform(std::string_view text) {
    Scanner in(text);
    Affine out;
    for (;;) {
        in.skip_separators();
        if (in.at_end()) return out;
        std::string_view name = in.word();
        auto args = in.arguments();
        if (name.empty() || !args) return std::nullopt;
        auto step = make(name, *args);
        if (!step) return std::nullopt;
        // The new step goes on the right, so it acts before those already read: "translate(450
        // 120) scale(2)" sends (1, 1) to (452, 122).
        out = out * *step;
    }
}

}  // namespace platform::svg

#pragma once
// 2D affine transforms as SVG writes them, and the parser for `transform` attributes.

#include <optional>
#include <string_view>

namespace platform::svg {

// Maps (x, y) to (a x + c y + e, b x + d y + f), SVG's matrix(a b c d e f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Affine translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // This transform applied after `inner`: (*this)(inner(p)).
    Affine operator*(const Affine& inner) const;
    // Only translation and scale (no rotation, skew or shear).
    bool is_translate_scale() const;
    // Inverse of a translate-and-scale transform with non-zero scales.
    Affine inverse_translate_scale() const;
};

// Parses an SVG transform list ("translate(450 120) scale(2)"); nullopt when it is malformed.
// An empty or blank list is the identity.
std::optional<Affine> parse_transform(std::string_view text);

}  // namespace platform::svg

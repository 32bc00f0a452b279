#pragma once
// The doll's item families: where each family's items sit in a screen package and how many there
// are. Start-up, wearing, colouring, the shuffle and the scene contract all read them here.

#include <string>
#include <string_view>

namespace dressup {

struct Family {
    std::string_view prefix;  // item n is prefix + n, for n from 1 to count
    int count;

    std::string item(int n) const { return std::string(prefix) + std::to_string(n); }
};

namespace families {

inline constexpr Family kTops{"body/tops/dress_", 6};
inline constexpr Family kBottoms{"body/bottoms/dress_", 6};
inline constexpr Family kOnePieces{"body/dress_3/dress_", 6};
inline constexpr Family kShoes{"body/shoes/shoes_", 6};  // ShoeSet
inline constexpr Family kSocks{"body/socks/socks_", 4};
inline constexpr Family kAccessories{"body/accs_", 6};
// SwappedHair draws each style of the hair and of the bangs as a node of its own.
inline constexpr Family kHairAlternatives{"body/hair/hair_", 6};
inline constexpr Family kBangsAlternatives{"body/bang/hair_", 6};

// ShoePair's two shoe clips show shoes 1 to 6 as frames 1 to 6, and no shoes as this frame.
inline constexpr int kShoeStyles = 6;
inline constexpr int kNoShoes = 100;

}  // namespace families
}  // namespace dressup

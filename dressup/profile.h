#pragma once
// The five doll profiles: how a doll's hair and shoes are built, and how it starts dressed.

namespace dressup {

enum class HairModel { LayeredHair, SwappedHair };
enum class ShoeModel { ShoeSet, ShoePair };
enum class DefaultOutfit { TopAndBottom, OnePiece };

struct DollProfile {
    int number;  // 1..5, the package's data-profile
    HairModel hair;
    ShoeModel shoes;
    DefaultOutfit outfit;
    int default_accessory;  // 1 or 2
};

inline constexpr DollProfile kProfiles[] = {
    {1, HairModel::LayeredHair, ShoeModel::ShoeSet, DefaultOutfit::TopAndBottom, 1},
    {2, HairModel::LayeredHair, ShoeModel::ShoeSet, DefaultOutfit::OnePiece, 1},
    {3, HairModel::SwappedHair, ShoeModel::ShoeSet, DefaultOutfit::OnePiece, 1},
    {4, HairModel::SwappedHair, ShoeModel::ShoeSet, DefaultOutfit::OnePiece, 2},
    {5, HairModel::SwappedHair, ShoeModel::ShoePair, DefaultOutfit::OnePiece, 1},
};

// The profile numbered n, or nullptr when there is no such profile.
inline const DollProfile* profile_by_number(int n) {
    return n >= 1 && n <= 5 ? &kProfiles[n - 1] : nullptr;
}

}  // namespace dressup

#pragma once
// The package rule's part for style: the declarations of a style attribute or a style sheet, and
// the selectors of a sheet. Each is refused with one line naming what is not allowed.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::svg {

// Whether `word` is one of the words of a list separated by spaces.
bool listed(std::string_view list, std::string_view word);

// The first declaration of `declarations` ("fill: red; stroke: none") whose property is not
// allowed, as an error line after `where`; empty when all are. `in_sheet`: the referring
// properties are refused too.
std::string declarations_breach(std::string_view declarations, const std::string& where,
                                bool in_sheet);

// The first rule of a style sheet that is not allowed: an at-rule other than @import (which is
// dropped before drawing), a selector of any other form than names, classes and ids joined by ' '
// or '>' (SheetLimits::kCompounds at most), or a declaration as above. `selectors` counts the
// selectors of every sheet of the package.
std::string sheet_breach(std::string_view sheet, size_t& selectors);

}  // namespace platform::svg

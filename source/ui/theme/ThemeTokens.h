#pragma once

// The fixed catalogue of the 112 colour tokens that widgets ask for by id
// ("surface.window", "series.0" ...), with their labels, groups and default
// assignments. Constant tables, built once on first use (thread-safe); the
// lookups by id never allocate, so paint code may call them.

#include "ui/theme/Palette.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zib::ui
{
inline constexpr int kTokenCount = 112;

// Groups 0..9: "Surface", "Text", "Accent", "Control", "Status", "Data",
// "Musical", "Instrument", "Series", "Modulation".
inline constexpr int kTokenGroupCount = 10;

// One catalogue row.
struct TokenInfo
{
    std::string_view id;
    std::string_view label;
    int group = 0;
};

// Token id to assignment, ordered by id; looks up by std::string_view
// without building a string.
using TokenAssignments = std::map<std::string, TokenAssignment, std::less<>>;

// The catalogue rows in their fixed order.
const std::array<TokenInfo, kTokenCount>& tokenCatalogue();

// Position of an id in the catalogue, or -1 for an id outside it (ids are
// case-sensitive). Never allocates.
int tokenIndex (std::string_view id) noexcept;

// The 112 default assignments, built once.
const TokenAssignments& defaultThemeAssignments();

// A token's default assignment; {-1, base, 1} for an id outside the catalogue.
TokenAssignment defaultAssignment (std::string_view id) noexcept;
} // namespace zib::ui

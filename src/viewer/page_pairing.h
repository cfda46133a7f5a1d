#pragma once

// Which pages of a list stand together in two-page reading.
//
// Pages are numbered 1..count, as the folder list numbers them. The pairing
// runs from the first page: a spread is two consecutive pages, except that a
// page stands alone when it is wide (a spread of its own), when the next page
// is wide, when it is the last page, when it is the cover (page 1 with
// `coverAlone`), or when the reader shifted the pairing there (`aloneAt`).
// Pairing resumes with the page after a page that stood alone, so a shift
// moves every later pair by one page.

#include <cstdint>
#include <functional>
#include <set>

namespace tintora {

struct Spread {
    uint32_t first = 0;  // 0: no spread (empty list or index outside it)
    uint32_t last = 0;   // equals first when the page stands alone
    bool Alone() const { return first == last; }
    bool operator==(const Spread&) const = default;
};

struct PairingRules {
    bool coverAlone = true;
    std::set<uint32_t> aloneAt;  // pages shown alone by the shift command
};

// Whether page `index` is wider than it is tall; asked only for pages up to
// the one after the spread asked for.
using WidePage = std::function<bool(uint32_t index)>;

// The spread that holds page `index`.
Spread SpreadOf(uint32_t index, uint32_t count, const PairingRules& rules, const WidePage& wide);
// The spread after and before `current`; `current` itself at either end.
Spread NextSpread(const Spread& current, uint32_t count, const PairingRules& rules, const WidePage& wide);
Spread PrevSpread(const Spread& current, uint32_t count, const PairingRules& rules, const WidePage& wide);

// The shift command at `current`: a pair has its first page stand alone, so
// the pairs after it move by one; a page the command made stand alone pairs
// again (the command undone). False when nothing changed (a page alone for
// another reason).
bool ShiftPairing(const Spread& current, PairingRules& rules);

}  // namespace tintora

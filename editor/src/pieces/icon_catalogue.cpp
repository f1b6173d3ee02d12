#include "editor/src/pieces/icon_catalogue.h"

#include <iterator>

namespace palvoro::pieces {

namespace {

constexpr IconName kIcons[] = {
#include "icon_catalogue.inc"
    {nullptr, 0},
};

}  // namespace

std::span<const IconName> icon_catalogue() { return {kIcons, std::size(kIcons) - 1}; }

}  // namespace palvoro::pieces

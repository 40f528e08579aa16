// Grid maps in the text format of the public grid path-finding benchmark set:
//
//     type octile
//     height H
//     width W
//     map
//     H lines of W characters
//
// '.', 'G' and 'S' are passable; '@', 'O', 'T' and 'W' are blocked. Line y of the map
// is row y of the grid, character x its column x. A seeded generator writes random-
// blocker, maze and room maps in the same format, so that real benchmark files can be
// dropped in beside them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/Grid.h"

namespace Vantor::Kandu::Map {

struct MapData {
    std::string type = "octile";
    int32_t width = 0;
    int32_t height = 0;
    // Row by row (index x + y * width): the cell's character.
    std::vector<char> cells;

    bool passable(int32_t x, int32_t y) const;
    char at(int32_t x, int32_t y) const { return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    // A grid with a node per cell, walkable where passable, links built with the rule.
    std::shared_ptr<Grid> ToGrid(int32_t rule) const;
};

class MapFile {
public:
    // The largest side and cell count a map may declare.
    static constexpr int32_t kMaxSide = 1 << 14;
    static constexpr int64_t kMaxCells = int64_t{1} << 26;

    static bool IsPassable(char c) noexcept { return c == '.' || c == 'G' || c == 'S'; }
    static bool IsBlocked(char c) noexcept { return c == '@' || c == 'O' || c == 'T' || c == 'W'; }

    // None, with the reason in `error`, for text that is not such a map (a bad header, a
    // size out of range, short or long rows, unknown characters).
    static std::optional<MapData> Parse(std::string_view text, std::string* error = nullptr);
    static std::optional<MapData> Load(const std::string& filename, std::string* error = nullptr);
    static std::string Format(const MapData& map);
    static void Save(const std::string& filename, const MapData& map);

    // Seeded generators ('.' and '@'); equal seeds give equal maps.
    // Random blockers: each cell blocked with the given share (clamped to 0.1 .. 0.4).
    static MapData RandomBlockers(int32_t width, int32_t height, double share, uint64_t seed);
    // A maze of one-cell corridors between one-cell walls (a perfect maze on the odd cells).
    static MapData Maze(int32_t width, int32_t height, uint64_t seed);
    // Rooms of random sizes on a coarse grid, joined by doors in their walls.
    static MapData Rooms(int32_t width, int32_t height, uint64_t seed);
};

}  // namespace Vantor::Kandu::Map

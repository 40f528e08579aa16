/*
 * Reads and writes text maps, turns them into grids and generates three kinds of map from a seed.
 * Load checks the file's size and hands its bytes to Parse, which takes the text line by line in a
 * fixed order: type, height, width, map, then the rows. Reading failures come back as an empty
 * optional with a reason for the caller, whereas the generators throw when a side is out of range.
 * Each generator starts from a uniformly filled map and draws from a single Rng, so adding,
 * dropping or reordering draws changes the map that a given seed yields.
 */
#include "map/MapFile.h"

#include <charconv>
#include <random>

#include "lite/Exception.h"
#include "lite/IOUtils.h"

namespace Vantor::Kandu::Map {

namespace {

// A small seeded generator whose results do not depend on the standard library's
// distributions (so that maps are the same on every machine).
class Rng {
public:
    explicit Rng(uint64_t seed) : e_(seed) {}
    uint64_t next() { return e_(); }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) * n >> 32); }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result is at least 0 and always below 1.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    // The C++ standard fixes the sequence this engine gives for a seed, so only the scaling in
    // below and unit has to be done by hand.
    std::mt19937_64 e_;
};

// The sides are checked before the casts to size_t, where a negative value would turn into a huge
// cell count.
MapData Blank(int32_t width, int32_t height, char fill) {
    if (width < 1 || height < 1 || width > MapFile::kMaxSide || height > MapFile::kMaxSide)
        throw Vantor::Sys::ArgumentException("Map size out of range");
    MapData m;
    m.width = width;
    m.height = height;
    m.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    return m;
}

// There is no range check: an x outside the row would land in another row. The index must match
// the row-by-row order that MapData::at reads.
void Put(MapData& m, int32_t x, int32_t y, char c) {
    m.cells[static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)] = c;
}

// Always returns false, and accepts a null error from callers who do not want the reason. Parse
// and Load call it on the left of a comma, so the reason is stored first and nullopt is what they
// return.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// The next line (without its "\r\n" or "\n"); false at the end.
bool NextLine(std::string_view& text, std::string_view& line) {
    // Text that ends in a newline yields no extra empty line: "a\n" gives one line, "a\n\n" gives
    // "a" and then an empty one.
    if (text.empty()) return false;
    size_t nl = text.find('\n');
    line = text.substr(0, nl);
    // Without a newline nl is npos, and npos + 1 wraps to 0, which would hand out the same text
    // forever; hence the separate case that empties it.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// The key must be followed by a space, so "height5" and "heights 5" do not match "height". The
// length is tested before line[key.size()] is read. A line with only blanks after the key still
// succeeds, with an empty value.
bool HeaderValue(std::string_view line, std::string_view key, std::string_view& value) {
    if (line.substr(0, key.size()) != key || line.size() <= key.size() || line[key.size()] != ' ') return false;
    value = line.substr(key.size() + 1);
    // Blanks around the value are no part of it (a stray carriage return neither: written
    // back, it would end the line early).
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return true;
}

bool HeaderInt(std::string_view line, std::string_view key, int32_t& out) {
    std::string_view v;
    if (!HeaderValue(line, key, v)) return false;
    // The number must use up the whole value: "12x" stops early and fails, and empty or
    // overflowing input sets an error. A value such as "-3" does parse, and is turned down by the
    // size check in Parse.
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

}  // namespace

// The bounds test comes first because at() indexes without one. Cells off the map count as
// blocked.
bool MapData::passable(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return MapFile::IsPassable(at(x, y));
}

std::shared_ptr<Grid> MapData::ToGrid(int32_t rule) const {
    auto grid = std::make_shared<Grid>(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (!passable(x, y)) grid->getNode(x, y)->walkable = false;
    // The links must be built after the flags are set, because they are a snapshot and later flag
    // changes do not reach them.
    grid->initLinks(rule);
    return grid;
}

std::optional<MapData> MapFile::Parse(std::string_view text, std::string* error) {
    MapData m;
    std::string_view line, value;
    if (!NextLine(text, line) || !HeaderValue(line, "type", value) || value.empty())
        return Fail(error, "The map does not start with \"type\""), std::nullopt;
    m.type = std::string(value);
    if (!NextLine(text, line) || !HeaderInt(line, "height", m.height))
        return Fail(error, "The map has no \"height\" line"), std::nullopt;
    if (!NextLine(text, line) || !HeaderInt(line, "width", m.width))
        return Fail(error, "The map has no \"width\" line"), std::nullopt;
    // The size is settled before reserve, so a header alone cannot ask for a huge allocation. The
    // cell limit is tighter than the two side limits together: 16384 x 4096 passes, 16384 x 16384
    // does not.
    if (m.width < 1 || m.height < 1 || m.width > kMaxSide || m.height > kMaxSide ||
        int64_t{m.width} * m.height > kMaxCells)
        return Fail(error, "The map's size is out of range"), std::nullopt;
    if (!NextLine(text, line) || line != "map") return Fail(error, "The map has no \"map\" line"), std::nullopt;
    m.cells.reserve(static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
    for (int32_t y = 0; y < m.height; ++y) {
        if (!NextLine(text, line)) return Fail(error, "The map has fewer rows than its height"), std::nullopt;
        if (line.size() != static_cast<size_t>(m.width))
            return Fail(error, "Row " + std::to_string(y) + " of the map is not as long as its width"), std::nullopt;
        for (char c : line) {
            if (!IsPassable(c) && !IsBlocked(c))
                return Fail(error, "Row " + std::to_string(y) + " of the map holds an unknown cell"), std::nullopt;
            m.cells.push_back(c);
        }
    }
    // Empty lines after the last row are accepted; anything else there means that the height does
    // not match.
    while (NextLine(text, line))
        if (!line.empty()) return Fail(error, "The map has more rows than its height"), std::nullopt;
    return m;
}

std::optional<MapData> MapFile::Load(const std::string& filename, std::string* error) {
    // The largest map plus its header and line ends.
    const int64_t limit = kMaxCells + int64_t{kMaxSide} * 2 + 256;
    // A throwing size query and a negative size end in the same failure below. The size is tested
    // before reading, so an oversized file is not brought into memory.
    int64_t size = -1;
    try {
        size = Vantor::Utils::IOUtils::FileSize(filename);
    } catch (const std::exception&) {
        size = -1;
    }
    if (size < 0) return Fail(error, "Cannot read the map file " + filename), std::nullopt;
    if (size > limit) return Fail(error, "The map file is too large: " + filename), std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    try {
        bytes = Vantor::Utils::IOUtils::ReadFile(filename);
    } catch (const std::exception&) {
        bytes.reset();
    }
    if (!bytes) return Fail(error, "Cannot read the map file " + filename), std::nullopt;
    // The view points into bytes, which dies on return; Parse copies the type and the cells, so
    // its result does not depend on the buffer.
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
}

std::string MapFile::Format(const MapData& map) {
    std::string out = "type " + map.type + "\nheight " + std::to_string(map.height) + "\nwidth " +
                      std::to_string(map.width) + "\nmap\n";
    out.reserve(out.size() + map.cells.size() + static_cast<size_t>(map.height));
    for (int32_t y = 0; y < map.height; ++y) {
        out.append(&map.cells[static_cast<size_t>(y) * static_cast<size_t>(map.width)], static_cast<size_t>(map.width));
        out.push_back('\n');
    }
    return out;
}

void MapFile::Save(const std::string& filename, const MapData& map) {
    const std::string text = Format(map);
    Vantor::Utils::IOUtils::WriteFile(filename,
                                      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

MapData MapFile::RandomBlockers(int32_t width, int32_t height, double share, uint64_t seed) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // becomes 0.1.
    if (!(share >= 0.1)) share = 0.1;
    if (share > 0.4) share = 0.4;
    MapData m = Blank(width, height, '.');
    Rng rng(seed);
    for (char& c : m.cells)
        if (rng.unit() < share) c = '@';
    return m;
}

// Carves by depth-first search with an explicit stack, so large mazes do not deepen the call
// stack. Each room is entered once through one door, so the rooms form a tree: a 5 x 5 map has 9
// rooms and 8 doors.
MapData MapFile::Maze(int32_t width, int32_t height, uint64_t seed) {
    MapData m = Blank(width, height, '@');
    Rng rng(seed);
    // Cells at even coordinates are rooms; the cells between two rooms are walls or doors.
    const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<uint8_t> seen(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    seen[0] = 1;
    Put(m, 0, 0, '.');
    static constexpr int32_t kDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        // Copies the pair rather than binding a reference, because emplace_back below may
        // reallocate the stack.
        auto [cx, cy] = stack.back();
        int32_t options[4];
        int count = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t nx = cx + kDirs[i][0], ny = cy + kDirs[i][1];
            if (nx < 0 || ny < 0 || nx >= cw || ny >= ch) continue;
            if (seen[static_cast<size_t>(ny) * static_cast<size_t>(cw) + static_cast<size_t>(nx)]) continue;
            options[count++] = i;
        }
        // A dead end steps back to the room before it, which may still have unseen neighbours; the
        // loop ends once the start room is popped.
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int d = options[rng.below(static_cast<uint32_t>(count))];
        const int32_t nx = cx + kDirs[d][0], ny = cy + kDirs[d][1];
        seen[static_cast<size_t>(ny) * static_cast<size_t>(cw) + static_cast<size_t>(nx)] = 1;
        // The door is the cell midway between two rooms. From room (1, 0) at cell (2, 0), a step
        // right opens (3, 0) and then the room at (4, 0).
        Put(m, cx * 2 + kDirs[d][0], cy * 2 + kDirs[d][1], '.');
        Put(m, nx * 2, ny * 2, '.');
        stack.emplace_back(nx, ny);
    }
    return m;
}

MapData MapFile::Rooms(int32_t width, int32_t height, uint64_t seed) {
    MapData m = Blank(width, height, '.');
    Rng rng(seed);
    // Walls on a coarse grid of random spacing, each wall segment between two crossings
    // with one door; so every room reaches its neighbours.
    std::vector<int32_t> xs{0}, ys{0};
    while (xs.back() < width) xs.push_back(xs.back() + 6 + static_cast<int32_t>(rng.below(10)));
    while (ys.back() < height) ys.push_back(ys.back() + 6 + static_cast<int32_t>(rng.below(10)));
    // The first and last entries get no wall: 0 is the map's edge and the last lies at or past the
    // width. With width 20 and draws 4 and 9, xs is 0, 10, 25, so only column 10 becomes a wall.
    for (size_t i = 1; i + 1 < xs.size(); ++i) {
        const int32_t x = xs[i];
        if (x >= width) continue;
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const int32_t y0 = ys[j], y1 = std::min(ys[j + 1], height);
            for (int32_t y = y0; y < y1; ++y) Put(m, x, y, '@');
            // The door keeps off both ends of the segment, so it never opens a crossing. For y0 =
            // 10 and y1 = 25 it falls on 11 to 23. The length test also keeps the argument of
            // below above zero.
            if (y1 - y0 > 2) Put(m, x, y0 + 1 + static_cast<int32_t>(rng.below(static_cast<uint32_t>(y1 - y0 - 2))), '.');
        }
    }
    for (size_t j = 1; j + 1 < ys.size(); ++j) {
        const int32_t y = ys[j];
        if (y >= height) continue;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const int32_t x0 = xs[i], x1 = std::min(xs[i + 1], width);
            // Starts past x0 and stops before x1, so this pass cannot close the doors already cut
            // into the vertical walls.
            for (int32_t x = x0 + 1; x < x1; ++x) Put(m, x, y, '@');
            if (x1 - x0 > 2) Put(m, x0 + 1 + static_cast<int32_t>(rng.below(static_cast<uint32_t>(x1 - x0 - 2))), y, '.');
        }
    }
    return m;
}

}  // namespace Vantor::Kandu::Map

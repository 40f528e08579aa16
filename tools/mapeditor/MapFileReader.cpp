/*
 * Reads a map file into a JSON root plus a flat list of cell records, so that a large map does not
 * need a JSON object per cell. FromText checks the nesting depth and then lets the parser send its
 * events to Reader, which tracks its depth to decide whether a value belongs to the root, is a
 * cell or lies inside one. Root values are stored through Put, cell fields through Assign.
 * FromJson produces the same structure from a document that is already parsed. In both, "Grids"
 * stays in the root as an empty array while its cells go to the records.
 */
#include "tools/mapeditor/MapFileReader.h"

#include <cmath>
#include <limits>

#include "lite/JsonText.h"
#include "lite/StringUtils.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapJson.h"

namespace Tarvo::Tools::MapEditor {

using nlohmann::json;
using ::MapEditor::Sys::MapEditorConst;

namespace {

// One scalar of the file, converted the way the tolerant readers of MapJson convert.
struct Scalar {
    // None stands for null and for nested objects or arrays; it converts to empty text, 0 and
    // false.
    enum Kind { None, Bool, Int, UInt, Float, String } kind = None;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string s;

    std::string Text() const {
        switch (kind) {
            case String: return s;
            case Int: return std::to_string(i);
            case UInt: return std::to_string(u);
            case Float: return MapJson::FloatText(d);
            case Bool: return b ? "True" : "False";
            default: return {};
        }
    }
    // Numbers outside 32 bits become 0 instead of wrapping: 3000000000 gives 0. Fractions are cut
    // off, so 2.9 gives 2. NaN has to be caught by isfinite, since both range comparisons are
    // false for it and the cast would be undefined.
    int32_t Int32() const {
        constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        switch (kind) {
            case Int: return i < lo || i > hi ? 0 : static_cast<int32_t>(i);
            case UInt: return u > static_cast<uint64_t>(hi) ? 0 : static_cast<int32_t>(u);
            case Float: return !std::isfinite(d) || d < lo || d > hi ? 0 : static_cast<int32_t>(d);
            case String: return Vantor::Utils::StringUtils::ToInt(s, 0);
            default: return 0;
        }
    }
    bool Boolean() const {
        switch (kind) {
            case Bool: return b;
            case Int: return i != 0;
            case UInt: return u != 0;
            // Only these two spellings count as true; "TRUE" and "1" are false.
            case String: return s == "true" || s == "True";
            default: return false;
        }
    }
};

// Keys not listed here are ignored, and when a key appears twice in a cell the later value wins.
void Assign(CellRecord& c, const std::string& key, const Scalar& v) {
    if (key == "ID") {
        // The id counts as an integer only if it fits a signed 64-bit number. For text, fractions
        // or null, u is still 0, so id becomes 0 and idIsInt is what tells this from a real 0.
        c.idIsInt = v.kind == Scalar::Int || (v.kind == Scalar::UInt && v.u <= static_cast<uint64_t>(INT64_MAX));
        c.id = v.kind == Scalar::Int ? v.i : static_cast<int64_t>(v.u);
    } else if (key == "TileState") {
        c.tileState = v.Text();
    } else if (key == "GridGroupState") {
        c.gridGroupState = v.Text();
    } else if (key == "ItemState") {
        c.itemState = v.Text();
    } else if (key == "ItemWeight") {
        c.itemWeight = v.Int32();
    } else if (key == "UpState") {
        c.edges[0] = v.Boolean();
    } else if (key == "RightState") {
        c.edges[1] = v.Boolean();
    } else if (key == "ButtomState") {
        c.edges[2] = v.Boolean();
    } else if (key == "LeftState") {
        c.edges[3] = v.Boolean();
    }
}

// Builds the root object except the cells of "Grids", which become records.
class Reader : public nlohmann::json_sax<json> {
public:
    // Without `cells` the cells of "Grids" are passed over (a header-only read).
    Reader(MapFileContent& out, bool cells) : out_(out), cells_(cells) {}

    bool null() override { return Value(Scalar{}, json(nullptr)); }
    bool boolean(bool v) override {
        Scalar s;
        s.kind = Scalar::Bool;
        s.b = v;
        return Value(s, json(v));
    }
    bool number_integer(number_integer_t v) override {
        Scalar s;
        s.kind = Scalar::Int;
        s.i = v;
        return Value(s, json(v));
    }
    // The parser reports whole numbers without a minus sign here and negative ones through
    // number_integer, so ordinary ids arrive as UInt.
    bool number_unsigned(number_unsigned_t v) override {
        Scalar s;
        s.kind = Scalar::UInt;
        s.u = v;
        return Value(s, json(v));
    }
    bool number_float(number_float_t v, const string_t&) override {
        Scalar s;
        s.kind = Scalar::Float;
        s.d = v;
        return Value(s, json(v));
    }
    bool string(string_t& v) override {
        Scalar s;
        s.kind = Scalar::String;
        // The text can be moved only once: inside a cell Assign needs it in the scalar, elsewhere
        // Put needs it in the JSON value.
        if (InCell()) {
            s.s = std::move(v);
            return Value(s, json());
        }
        return Value(s, json(std::move(v)));
    }
    bool binary(binary_t&) override { return Value(Scalar{}, json(nullptr)); }

    bool start_object(std::size_t) override { return Open(json::object(), true); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(json::array(), false); }
    bool end_array() override { return Close(); }
    bool key(string_t& k) override {
        // One key is enough for all levels, because a key comes directly before its value and Open
        // uses it before any inner key arrives.
        key_ = std::move(k);
        return true;
    }
    // Returning false makes sax_parse report failure, which FromText turns into an empty result
    // instead of an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Levels: 1 the root object, 2 the "Grids" array, 3 a cell object, deeper: inside a cell.
    bool InCell() const { return gridsLevel_ > 0 && depth_ >= gridsLevel_ + 1; }

    // A scalar does not raise depth_, so one lying directly in "Grids" is met at the array's own
    // level. It still gets a record, which keeps the records in step with the array's positions.
    bool Value(const Scalar& s, json&& v) {
        if (gridsLevel_ > 0 && depth_ == gridsLevel_) {  // a cell that is not an object
            if (!cells_) return true;
            // Stops the parse, so a file with too many cells is refused as a whole and not cut
            // short.
            if (out_.cells.size() >= MapEditorConst::MaxMapCells) return false;
            CellRecord c;
            c.isObject = false;
            out_.cells.push_back(std::move(c));
            return true;
        }
        if (InCell()) {
            // Only values directly in the cell object are fields; anything nested deeper is
            // dropped.
            if (cells_ && depth_ == gridsLevel_ + 1) Assign(out_.cells.back(), key_, s);
            return true;
        }
        Put(std::move(v));
        return true;
    }

    void Put(json&& v) {
        if (stack_.empty()) {
            out_.root = std::move(v);
            return;
        }
        json* top = stack_.back();
        if (top->is_array()) top->push_back(std::move(v));
        else (*top)[key_] = std::move(v);
    }

    // depth_ is raised first, so the tests below see the level of the new container. Containers
    // from the cell level down return early and are never put on stack_; Close depends on this.
    bool Open(json&& container, bool isObject) {
        ++depth_;
        if (gridsLevel_ > 0 && depth_ == gridsLevel_ + 1) {  // a cell
            if (!cells_) return true;
            if (out_.cells.size() >= MapEditorConst::MaxMapCells) return false;
            CellRecord c;
            c.isObject = isObject;
            out_.cells.push_back(std::move(c));
            return true;
        }
        if (InCell()) {
            // A nested value inside a cell: its key reads as a value of another type.
            if (cells_ && depth_ == gridsLevel_ + 2) Assign(out_.cells.back(), key_, Scalar{});
            return true;
        }
        bool grids = depth_ == 2 && !isObject && stack_.size() == 1 && key_ == "Grids";
        if (depth_ == 2 && stack_.size() == 1 && key_ == "Grids") {
            // A later "Grids" replaces an earlier one, as in a document.
            out_.cells.clear();
            out_.hasGrids = grids;
        }
        Put(std::move(container));
        // The container has been moved into its parent, so its address is looked up there. The
        // pointers on stack_ stay valid because values are added only to the innermost open
        // container, which leaves its ancestors where they are.
        json* top = stack_.empty() ? &out_.root : stack_.back();
        json* made = stack_.empty() ? &out_.root : top->is_array() ? &top->back() : &(*top)[key_];
        stack_.push_back(made);
        // Switches to cell mode only after the empty array is stored, so what follows goes to
        // records and not into the root.
        if (grids) gridsLevel_ = depth_;
        return true;
    }

    // Mirrors Open: a container inside "Grids" was never stacked, so only the depth drops. Closing
    // "Grids" itself ends cell mode and then pops like any other container.
    bool Close() {
        if (gridsLevel_ > 0 && depth_ > gridsLevel_) {
            --depth_;
            return true;
        }
        if (gridsLevel_ > 0 && depth_ == gridsLevel_) gridsLevel_ = 0;
        --depth_;
        if (!stack_.empty()) stack_.pop_back();
        return true;
    }

    MapFileContent& out_;
    bool cells_;
    // Open containers from the root to the innermost one, as pointers into out_.root.
    std::vector<json*> stack_;
    std::string key_;
    int depth_ = 0;
    // Depth of the "Grids" array while it is open, 0 otherwise.
    int gridsLevel_ = 0;
};

}  // namespace

// A root that is not an object is handed back unchanged and without cells, where FromText would
// return nothing.
MapFileContent MapFileContent::FromJson(const json& j) {
    MapFileContent c;
    c.root = json::object();
    if (!j.is_object()) {
        c.root = j;
        return c;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "Grids" || !it->is_array()) {
            c.root[it.key()] = *it;
            continue;
        }
        c.hasGrids = true;
        c.root["Grids"] = json::array();
        c.cells.reserve(it->size());
        for (auto& g : *it) {
            CellRecord r;
            if (!g.is_object()) {
                r.isObject = false;
                c.cells.push_back(std::move(r));
                continue;
            }
            auto id = g.find("ID");
            if (id != g.end() && id->is_number_integer()) {
                // is_number_integer also holds for unsigned values, so one above INT64_MAX has to
                // be ruled out separately.
                r.idIsInt = !(id->is_number_unsigned() && id->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX));
                r.id = id->get<int64_t>();
            }
            r.tileState = MapJson::GetString(g, "TileState");
            r.gridGroupState = MapJson::GetString(g, "GridGroupState");
            r.itemState = MapJson::GetString(g, "ItemState");
            r.itemWeight = MapJson::GetInt(g, "ItemWeight");
            r.edges = {MapJson::GetBool(g, "UpState"), MapJson::GetBool(g, "RightState"), MapJson::GetBool(g, "ButtomState"),
                       MapJson::GetBool(g, "LeftState")};
            c.cells.push_back(std::move(r));
        }
    }
    return c;
}

std::optional<MapFileContent> MapFileContent::FromText(std::string_view text, bool withCells) {
    // Measured on the raw text, so a file nested too deeply is refused before any value is built.
    if (Vantor::Json::NestingDepth(text, MapJson::MaxDepth) > MapJson::MaxDepth) return std::nullopt;
    MapFileContent c;
    Reader reader(c, withCells);
    // The last argument makes text after the root an error. A header-only read still parses the
    // whole file, so a syntax error among the cells fails it too.
    bool ok = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
    if (!ok || !c.root.is_object()) return std::nullopt;
    return c;
}

}  // namespace Tarvo::Tools::MapEditor

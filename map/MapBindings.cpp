// The C++ side of the bound members of map/bind/*.bind (see script/README.md).
#include <fmt/format.h>

#include "MapBindingsGen.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "script/HostObjects.h"
#include "script/Mono.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

using Map::AStar;
using Map::Grid;
using Map::Node;

namespace {
// Turns the grid's raw pointers into owning references, so a managed proxy can keep its node
// alive. shared_from_this needs a node already held by a shared_ptr, as the grid's nodes are; null
// stays null.
std::shared_ptr<Node> Ref(Node* n) { return n ? n->shared_from_this() : nullptr; }

// A managed Node[] of the nodes' proxies (none for none). The array is filled in place,
// so no managed object is held across a call into the runtime but the array itself.
MonoObject* NodeArray(const std::optional<std::vector<Node*>>& nodes) {
    // No path gives a null array, which is distinct from the zero-length array of an empty path.
    if (!nodes) return nullptr;
    MonoClass* k = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Map", "Node");
    if (!k) throw Vantor::Sys::InvalidOperationException("The binding class Vantor.Kandu.Map.Node is missing");
    MonoArray* a = mono_array_new(ScriptRuntime::Get().Domain(), k, nodes->size());
    // Storing a reference through mono_array_setref runs the collector's write barrier, which a
    // plain store of the pointer would skip.
    for (size_t i = 0; i < nodes->size(); ++i) mono_array_setref(a, i, HostObjects::Wrap(Ref((*nodes)[i])));
    return reinterpret_cast<MonoObject*>(a);
}
}  // namespace

// ---- Node
std::shared_ptr<Node> Node_New() { return std::make_shared<Node>(); }
int32_t Node_get_x(Node& self) { return self.x; }
int32_t Node_get_y(Node& self) { return self.y; }
bool Node_get_walkable(Node& self) { return self.walkable; }
// Changes the flag alone: the link bits of this node and its neighbours stay as last built, until
// initLinks, setNode or changeWalkable rebuilds them.
void Node_set_walkable(Node& self, bool value) { self.walkable = value; }
float Node_get_f(Node& self) { return self.f; }
float Node_get_g(Node& self) { return self.g; }
float Node_get_h(Node& self) { return self.h; }
std::shared_ptr<Node> Node_get_parent(Node& self) { return Ref(self.parent); }
int32_t Node_get_version(Node& self) { return self.version; }
std::optional<std::string> Node_ToString(Node& self) { return self.ToString(); }

// ---- Grid
std::shared_ptr<Grid> Grid_New(int32_t width, int32_t height) {
    // The product is formed in 64 bits because 65536 x 65536 would not fit an int32_t. The bound
    // is 67,108,864 cells, so 8192 x 8192 just passes. A single negative size gives a product of
    // zero or less and goes on to Grid, which counts it as 0.
    if (int64_t{width} * int64_t{height} > (int64_t{1} << 26))
        throw Vantor::Sys::ArgumentException("The grid is too large");
    return std::make_shared<Grid>(width, height);
}
int32_t Grid_get_TYPE_4_DIR() { return Grid::TYPE_4_DIR; }
int32_t Grid_get_TYPE_8_DIR() { return Grid::TYPE_8_DIR; }
int32_t Grid_get_TYPE_X_DIR() { return Grid::TYPE_X_DIR; }
float Grid_get_COST_STRAIGHT() { return Grid::COST_STRAIGHT; }
float Grid_get_COST_DIAG() { return Grid::COST_DIAG; }
int32_t Grid_get_width(Grid& self) { return self.width(); }
int32_t Grid_get_height(Grid& self) { return self.height(); }
int32_t Grid_get_type(Grid& self) { return self.type(); }
void Grid_initLinks(Grid& self) { self.initLinks(); }
void Grid_initLinks_2(Grid& self, int32_t type) { self.initLinks(type); }
std::shared_ptr<Node> Grid_getNode(Grid& self, int32_t x, int32_t y) { return self.getNodeRef(x, y); }
void Grid_setNode(Grid& self, int32_t x, int32_t y, std::shared_ptr<Node> node) { self.setNode(x, y, std::move(node)); }
void Grid_setWalkable(Grid& self, int32_t x, int32_t y, bool value) { self.setWalkable(x, y, value); }
// Takes the cells as one flat array, so {1, 2, 3, 4} means (1, 2) and (3, 4). All pairs go to the
// grid in a single call, so that the links are rebuilt once, after all flags are set.
void Grid_changeWalkable(Grid& self, MonoObject* cells, bool value) {
    MonoClass* k = mono_object_get_class(cells);
    // Both tests are needed: an int[,] has the same element class but rank 2, and mono_array_get
    // below reads raw memory as int32_t without checking the element type.
    if (mono_class_get_rank(k) != 1 || mono_class_get_element_class(k) != mono_get_int32_class())
        throw InvalidCastException("changeWalkable takes an int[] of x, y pairs");
    MonoArray* a = reinterpret_cast<MonoArray*>(cells);
    // The division rounds down, so five values give n = 2 and the loop reads indices 0 to 3,
    // leaving out the fifth.
    const size_t n = mono_array_length(a) / 2;
    if (mono_array_length(a) % 2 != 0)
        Vantor::Sys::Log::Error(fmt::format("Grid.changeWalkable: {} values are no x, y pairs; the last is skipped",
                                            mono_array_length(a)));
    std::vector<Core::IPos> pos;
    pos.reserve(n);
    for (size_t i = 0; i < n; ++i) pos.emplace_back(mono_array_get(a, int32_t, 2 * i), mono_array_get(a, int32_t, 2 * i + 1));
    self.changeWalkable(pos, value);
}
void Grid_resetVersion(Grid& self) { self.resetVersion(); }

// ---- AStar
std::shared_ptr<AStar> AStar_New(std::shared_ptr<Grid> grid) { return std::make_shared<AStar>(std::move(grid)); }
std::shared_ptr<Grid> AStar_get_grid(AStar& self) { return self.grid(); }
MonoObject* AStar_get_path(AStar& self) { return NodeArray(self.path()); }
MonoObject* AStar_get_floydPath(AStar& self) { return NodeArray(self.floydPath()); }
void AStar_setStartNode(AStar& self, int32_t x, int32_t y) { self.setStartNode(x, y); }
void AStar_setEndNode(AStar& self, int32_t x, int32_t y) { self.setEndNode(x, y); }
bool AStar_findPath(AStar& self) { return self.findPath(); }
void AStar_floyd(AStar& self) { self.floyd(); }

}  // namespace Vantor::Kandu::IL::Bind

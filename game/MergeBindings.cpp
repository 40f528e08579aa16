// The C++ side of the merge-board members of game/bind/*.bind. Items reach the board as
// script values (a host proxy or a script object, held by a GC handle) keyed by the
// entity's "ID"; item tables reach scripts as Dictionary<string, object>.
#include <mono/metadata/reflection.h>

#include "GameBindingsGen.h"
#include "game/MergeMap.h"
#include "game/ScriptLists.h"
#include "lite/Exception.h"
#include "script/Adapt.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

using namespace Zelk::Tarvo::Data;
using Zelk::Tarvo::Utils::MapUtils;

namespace {

// Runs a managed method and turns its failure into a native exception. mono_runtime_invoke stores
// the thrown object in exc instead of unwinding through this frame, so the result counts only once
// ThrowIfError has let it pass.
MonoObject* Call(MonoMethod* m, MonoObject* self, void** args) {
    MonoObject* exc = nullptr;
    MonoObject* r = mono_runtime_invoke(m, self, args, &exc);
    Mono::ThrowIfError(exc);
    return r;
}

// Copies a managed int[] into native memory. Null becomes an empty vector, so a caller that must
// tell the two apart has to test for null first.
std::vector<int32_t> Ints(MonoObject* o) {
    if (!o) return {};
    MonoClass* k = mono_object_get_class(o);
    // mono_array_get checks no types, so rank and element class are tested before an element is
    // read. A list has rank 0, an int[,] rank 2 and a long[] the wrong element class; each of them
    // throws.
    if (mono_class_get_rank(k) != 1 || mono_class_get_element_class(k) != mono_get_int32_class())
        throw InvalidCastException("Expected an int[], got " + Mono::ClassFullName(k));
    MonoArray* a = reinterpret_cast<MonoArray*>(o);
    std::vector<int32_t> out(mono_array_length(a));
    for (size_t i = 0; i < out.size(); ++i) out[i] = mono_array_get(a, int32_t, i);
    return out;
}

// The reverse of Ints. The script gets a copy, so its writes do not reach the native vector, and
// an empty vector gives an empty array, not null.
MonoObject* IntArray(const std::vector<int32_t>& v) {
    MonoArray* a = mono_array_new(ScriptRuntime::Get().Domain(), mono_get_int32_class(), v.size());
    for (size_t i = 0; i < v.size(); ++i) mono_array_set(a, int32_t, i, v[i]);
    return reinterpret_cast<MonoObject*>(a);
}

// A managed array of host proxies of a bound class; filled in place.
template <class T>
MonoObject* HostArray(const char* ns, const char* name, const std::vector<std::shared_ptr<T>>& v) {
    MonoClass* k = ScriptRuntime::Get().BindingClass(ns, name);
    if (!k) throw Vantor::Sys::InvalidOperationException(std::string("The binding class ") + name + " is missing");
    MonoArray* a = mono_array_new(ScriptRuntime::Get().Domain(), k, v.size());
    // Elements are object references, so they go in through mono_array_setref, which tells the
    // collector about the store. An empty pointer leaves null in its slot, which keeps the indices
    // equal to those of the vector.
    for (size_t i = 0; i < v.size(); ++i) mono_array_setref(a, i, v[i] ? HostObjects::Wrap(v[i]) : nullptr);
    return reinterpret_cast<MonoObject*>(a);
}

// The array is a snapshot: replacing an element in a script leaves the native list as it was,
// while a change made through a proxy reaches the shared cell.
MonoObject* GridArray(const std::vector<GridRef>& v) { return HostArray("Zelk.Tarvo.Data", "MergeGrid", v); }

// The entity object of an item as scripts gave it (none for items set by host code).
MonoObject* EntityOf(const ItemRef& item) {
    // The cast below checks nothing, so EntityType is its guard. It is compared by address and
    // matches the stamp that ItemOf sets; an item with another stamp reads as null.
    if (!item || !item->Entity || item->EntityType != &typeid(ScriptValue)) return nullptr;
    return ToManaged(*std::static_pointer_cast<ScriptValue>(item->Entity));
}

// The entity's id: its "ID" property or field, as text.
std::string IdOf(MonoObject* obj) {
    MonoClass* k = mono_object_get_class(obj);
    MonoObject* v = nullptr;
    // The property wins over the field, which is looked up only when there is no parameterless
    // get_ID. An exception thrown by the getter leaves through Call.
    if (MonoMethod* get = FindMethod(k, "get_ID", 0)) {
        v = Call(get, obj, nullptr);
    } else if (MonoClassField* f = mono_class_get_field_from_name(k, "ID")) {
        // Boxes a value-type field, so an int and a string ID both arrive as an object, just as
        // they do from the getter.
        v = mono_field_get_value_object(ScriptRuntime::Get().Domain(), f, obj);
    } else {
        throw Vantor::Sys::ArgumentException("An item entity needs an ID (" + Mono::ClassFullName(k) + " has none)");
    }
    if (!v) throw Vantor::Sys::ArgumentException("The item entity's ID is null");
    MonoObject* exc = nullptr;
    // ToString makes the key text: an int ID of 42 becomes "42". It can be a script's own override
    // and throw, hence the second error check.
    MonoString* s = mono_object_to_string(v, &exc);
    Mono::ThrowIfError(exc);
    return Mono::ToString(s);
}

// Wraps a script entity as a board item; null stays null. Two calls for one entity give two
// distinct items with their own copies of the ID text.
ItemRef ItemOf(MonoObject* obj) {
    if (!obj) return nullptr;
    auto item = std::make_shared<MergeItem>();
    item->ID = IdOf(obj);
    item->Entity = std::make_shared<ScriptValue>(FromManaged(obj));
    // Has to be set together with Entity, since EntityOf hands nothing back without this stamp.
    item->EntityType = &typeid(ScriptValue);
    return item;
}

// The `2 is the number of type arguments, and each inner bracket names an argument with its
// assembly. The dictionary's own assembly is left out, so a user that needs the full name appends
// it.
const char* const kTableType =
    "System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Object, mscorlib]]";

// The class is looked up on the first call and kept, so later tables reuse it.
MonoClass* DictionaryClass() {
    static MonoClass* k = Zelk::Tarvo::Game::ScriptLists::CorlibGeneric(kTableType);
    return k;
}

// A Dictionary<string, object> of the table, held by a GC handle while it is filled.
MonoObject* Table(const ItemTable& t) {
    MonoClass* k = DictionaryClass();
    GcHandle d(mono_object_new(ScriptRuntime::Get().Domain(), k), false);
    // mono_object_new only allocates. The parameterless constructor has to run before Add, or the
    // dictionary is used uninitialised.
    mono_runtime_object_init(d.Target());
    MonoMethod* add = mono_class_get_method_from_name(k, "Add", 2);
    for (const ItemRef& i : t.Items()) {
        // Dictionary.Add refuses a key it already holds, and Call turns that into an exception, so
        // the IDs within one table must differ. An item without a script entity still gets its
        // entry, with a null value.
        void* args[2] = {Mono::NewString(i->ID), EntityOf(i)};
        Call(add, d.Target(), args);
    }
    return d.Target();
}

// Null stands for no result at all; a table without items comes out as an empty dictionary
// instead.
MonoObject* OptTable(const std::optional<ItemTable>& t) { return t ? Table(*t) : nullptr; }

// A script rule over cells (a cell or null in, a Boolean out).
GridRule Rule(ManagedDelegate& del) {
    // The delegate is captured by reference, so the rule must not outlive it. The callers below
    // keep it in a local, which lasts until the map call has returned; a rule stored beyond that
    // would dangle.
    return [&del](const MergeGrid* g) {
        // The proxy needs an owning pointer to a non-const cell, hence the cast. shared_from_this
        // works only for a cell that a shared_ptr already owns.
        MonoObject* proxy = g ? HostObjects::Wrap(const_cast<MergeGrid*>(g)->shared_from_this()) : nullptr;
        void* args[1] = {proxy};
        MonoObject* res = del.Invoke(args);
        // Unboxing only yields a pointer to the raw bytes, so the class is checked first. Null or
        // an int 1 throws; neither is read as false or true.
        if (!res || mono_object_get_class(res) != mono_get_boolean_class()) throw InvalidCastException("The rule gave no Boolean");
        return *static_cast<MonoBoolean*>(mono_object_unbox(res)) != 0;
    };
}

// A managed array of x, y pairs (or none).
MonoObject* OptInts(const std::optional<std::vector<int32_t>>& v) { return v ? IntArray(*v) : nullptr; }

}  // namespace

// ---- MapUtils
bool MapUtils_IsEmptyGrid(std::shared_ptr<MergeGrid> grid) { return MapUtils::IsEmptyGrid(grid.get()); }

// ---- MergeGrid
int32_t MergeGrid_get_ID(MergeGrid& self) { return self.ID; }
// X, Y, Block, Side and ItemTpl have no setter here, so these functions only let a script read
// them, while IsBlock, State, Group and GO can be written too.
int32_t MergeGrid_get_X(MergeGrid& self) { return self.X; }
int32_t MergeGrid_get_Y(MergeGrid& self) { return self.Y; }
int32_t MergeGrid_get_Block(MergeGrid& self) { return self.Block; }
int32_t MergeGrid_get_Side(MergeGrid& self) { return self.Side; }
int32_t MergeGrid_get_ItemTpl(MergeGrid& self) { return self.ItemTpl; }
bool MergeGrid_get_IsBlock(MergeGrid& self) { return self.IsBlock; }
void MergeGrid_set_IsBlock(MergeGrid& self, bool value) { self.IsBlock = value; }
MergeGridState MergeGrid_get_State(MergeGrid& self) { return self.State; }
void MergeGrid_set_State(MergeGrid& self, MergeGridState value) { self.State = value; }
std::shared_ptr<MergeGridGroup> MergeGrid_get_Group(MergeGrid& self) { return self.Group; }
// Writes only the cell's own link; the grids list of the old or new group is not changed with it.
void MergeGrid_set_Group(MergeGrid& self, std::shared_ptr<MergeGridGroup> value) { self.Group = std::move(value); }
std::shared_ptr<Engine::GameObject> MergeGrid_get_GO(MergeGrid& self) { return self.GO; }
void MergeGrid_set_GO(MergeGrid& self, std::shared_ptr<Engine::GameObject> value) { self.GO = std::move(value); }
int32_t MergeGrid_get_ItemID(MergeGrid& self) { return self.ItemID; }
int32_t MergeGrid_get_ItemType(MergeGrid& self) { return self.ItemType; }
// Gives back the object the script stored, not the MergeItem around it. An item set by host code
// also reads as null, so null alone does not prove the cell empty.
MonoObject* MergeGrid_get_Item(MergeGrid& self) { return EntityOf(self.Item); }
Vector2Int MergeGrid_get_GPos(MergeGrid& self) { return self.GPos(); }
Engine::Vector2 MergeGrid_get_MPos(MergeGrid& self) { return self.MPos(); }
// ItemOf runs before the cell is touched, so an entity without an ID throws and leaves the cell as
// it was. The ID is read just this once: if the entity's ID changes later, the item keeps the old
// text.
void MergeGrid_SetItem(MergeGrid& self, MonoObject* item, int32_t itemID, int32_t itemType) {
    self.SetItem(ItemOf(item), itemID, itemType);
}
void MergeGrid_ClearItem(MergeGrid& self) { self.ClearItem(); }
std::optional<std::string> MergeGrid_ToString(MergeGrid& self) { return self.ToString(); }

// ---- MergeGridGroup
std::shared_ptr<MergeGridGroup> MergeGridGroup_New(int32_t id) { return std::make_shared<MergeGridGroup>(id); }
int32_t MergeGridGroup_get_ID(MergeGridGroup& self) { return self.ID; }
MergeGridGroupState MergeGridGroup_get_State(MergeGridGroup& self) { return self.State; }
void MergeGridGroup_set_State(MergeGridGroup& self, MergeGridGroupState value) { self.State = value; }
// Each read builds a new array, so a script that loops over the cells does better to keep it in a
// local.
MonoObject* MergeGridGroup_get_grids(MergeGridGroup& self) { return GridArray(self.grids); }
Engine::Vector2 MergeGridGroup_CenterPos(MergeGridGroup& self) { return self.CenterPos(); }

// ---- MergeGrids
std::shared_ptr<MergeGrids> MergeGrids_New() { return std::make_shared<MergeGrids>(); }
std::shared_ptr<MergeGrids> MergeGrids_New_2(std::shared_ptr<MergeGrid> grid) { return std::make_shared<MergeGrids>(std::move(grid)); }
std::shared_ptr<MergeGrid> MergeGrids_get_Grid(MergeGrids& self) { return self.Grid; }
// Null when the object holds no list, which a script can tell from an empty array.
MonoObject* MergeGrids_get_Grids(MergeGrids& self) { return self.Grids ? GridArray(*self.Grids) : nullptr; }
void MergeGrids_Add(MergeGrids& self, std::shared_ptr<MergeGrid> grid) { self.Add(std::move(grid)); }
int32_t MergeGrids_get_Count(MergeGrids& self) { return self.Count(); }
std::shared_ptr<MergeGrid> MergeGrids_Get(MergeGrids& self, int32_t index) { return self.Get(index); }
std::shared_ptr<MergeGrid> MergeGrids_get_FirstGrid(MergeGrids& self) { return self.FirstGrid(); }
Vector2Int MergeGrids_get_GPos(MergeGrids& self) { return self.GPos(); }
Engine::Vector2 MergeGrids_get_MPos(MergeGrids& self) { return self.MPos(); }
Engine::Vector2 MergeGrids_get_FirstGridMPos(MergeGrids& self) { return self.FirstGridMPos(); }
bool MergeGrids_get_IsOpen(MergeGrids& self) { return self.IsOpen(); }
MonoObject* MergeGrids_Items(MergeGrids& self) { return OptTable(self.Items()); }
std::optional<std::string> MergeGrids_ToString(MergeGrids& self) { return self.ToString(); }

// ---- MergeMap
std::shared_ptr<MergeMap> MergeMap_New(int32_t width, int32_t height) {
    // The product is taken in 64 bits because 65536 x 65536 does not fit into 32. The limit is
    // 67,108,864 cells: 8192 x 8192 just passes, 8193 x 8192 throws. A side of zero is accepted.
    if (width < 0 || height < 0 || int64_t{width} * int64_t{height} > (int64_t{1} << 26))
        throw Vantor::Sys::ArgumentException("The map size is out of range");
    return std::make_shared<MergeMap>(width, height);
}
int32_t MergeMap_get_Width(MergeMap& self) { return self.Width; }
int32_t MergeMap_get_Height(MergeMap& self) { return self.Height; }
MonoObject* MergeMap_get_Grids(MergeMap& self) { return GridArray(self.Grids); }
MonoObject* MergeMap_get_FixedReliveGrids(MergeMap& self) { return OptInts(self.FixedReliveGrids); }
// Null clears the setting and an empty array sets an empty list. Without the test Ints would merge
// the two. The getter keeps them apart in the same way.
void MergeMap_set_FixedReliveGrids(MergeMap& self, MonoObject* value) {
    if (!value) self.FixedReliveGrids.reset();
    else self.FixedReliveGrids = Ints(value);
}
int32_t MergeMap_ToIndex(MergeMap& self, int32_t x, int32_t y) { return self.ToIndex(x, y); }
Vector2Int MergeMap_ToPos(MergeMap& self, int32_t index) { return self.ToPos(index); }
bool MergeMap_IsInside(MergeMap& self, Vector2Int gpos) { return self.IsInside(gpos); }
Vector2Int MergeMap_NearGrid(MergeMap& self, Vector2Int gpos) { return self.NearGrid(gpos); }
void MergeMap_InitGrid(MergeMap& self, int32_t x, int32_t y, int32_t block, int32_t side, int32_t item) {
    self.InitGrid(x, y, block, side, item);
}
void MergeMap_InitGrids(MergeMap& self, MonoObject* data) { self.InitGrids(Ints(data)); }
// The pairs lie flat in one array, x before y: {2, 3, 4, 3} names the cells (2, 3) and (4, 3). A
// wrong array type throws in Ints before the map is called.
std::shared_ptr<MergeGridGroup> MergeMap_InitGroup(MergeMap& self, int32_t groupID, MonoObject* pairs) {
    return self.InitGroup(groupID, Ints(pairs));
}
void MergeMap_SetGrid(MergeMap& self, int32_t x, int32_t y, std::shared_ptr<MergeGrid> grid) { self.SetGrid(x, y, std::move(grid)); }
std::shared_ptr<MergeGrid> MergeMap_GetGrid(MergeMap& self, int32_t x, int32_t y) { return self.GetGridRef(x, y); }
// The numbered names are overloads told apart by argument: a position here, then an id, then a
// name. This one ends in the same lookup as the x, y form.
std::shared_ptr<MergeGrid> MergeMap_GetGrid_2(MergeMap& self, Vector2Int gpos) { return self.GetGridRef(gpos.x, gpos.y); }
std::shared_ptr<MergeGrid> MergeMap_GetGrid_3(MergeMap& self, int32_t id) { return self.GetGridById(id); }
std::shared_ptr<MergeGrid> MergeMap_GetGrid_4(MergeMap& self, std::optional<std::string> name) { return self.GetGridByName(name); }
std::shared_ptr<MergeGrid> MergeMap_GetGridWidthIndex(MergeMap& self, int32_t index) { return self.GetGridWidthIndex(index); }
std::shared_ptr<MergeGridGroup> MergeMap_GetGroup(MergeMap& self, int32_t groupID) { return self.GetGroup(groupID); }
MonoObject* MergeMap_AllGrids(MergeMap& self) { return GridArray(self.AllGrids()); }
MonoObject* MergeMap_GetGrids(MergeMap& self, MonoObject* pairs) { return GridArray(self.GetGrids(Ints(pairs))); }
void MergeMap_SetGridsState(MergeMap& self, MergeGridState state, MonoObject* pairs) { self.SetGridsState(state, Ints(pairs)); }
void MergeMap_SetGridsBlock(MergeMap& self, bool value, MonoObject* pairs) { self.SetGridsBlock(value, Ints(pairs)); }
MonoObject* MergeMap_FindPosWithState(MergeMap& self, MergeGridState state) { return IntArray(self.FindPosWithState(state)); }
MonoObject* MergeMap_FindBlockPos(MergeMap& self) { return IntArray(self.FindBlockPos()); }
// Null when the map gives no answer for the group, as opposed to an empty array.
MonoObject* MergeMap_GetOpenGrids(MergeMap& self, int32_t groupID) { return OptInts(self.GetOpenGrids(groupID)); }
int32_t MergeMap_getGridShowState(MergeMap& self, int32_t x, int32_t y) { return self.getGridShowState(x, y); }
MonoObject* MergeMap_CheckState(MergeMap& self) { return GridArray(self.CheckState()); }
MonoObject* MergeMap_FindReliveGrids(MergeMap& self) { return IntArray(self.FindReliveGrids()); }
std::shared_ptr<MergeGrids> MergeMap_FindAroundBlockGrids(MergeMap& self, int32_t x, int32_t y) {
    return self.FindAroundBlockGrids(x, y);
}
bool MergeMap_IsFillMap(MergeMap& self) { return self.IsFillMap(); }
// Unlike GetGrids, which copies the cells into an array, this returns one MergeGrids object.
// GetOpenGrids and GetOpenGrids_2 differ in a similar way.
std::shared_ptr<MergeGrids> MergeMap_GetGrids_2(MergeMap& self, Vector2Int pos, Vector2Int size) { return self.GetGrids(pos, size); }
std::shared_ptr<MergeGrids> MergeMap_GetOpenGrids_2(MergeMap& self, int32_t x, int32_t y, Vector2Int size) {
    return self.GetOpenGrids(x, y, size);
}
// Each test of the rule crosses into managed code and back, which costs far more than the overload
// without one.
std::shared_ptr<MergeGrids> MergeMap_GetGrids_3(MergeMap& self, Vector2Int pos, Vector2Int size, MonoObject* rule) {
    ManagedDelegate del(rule);
    return self.GetGrids(pos, size, Rule(del));
}
std::shared_ptr<MergeGrids> MergeMap_GetEmptyGrids(MergeMap& self, Vector2Int pos, Vector2Int size) {
    return self.GetEmptyGrids(pos, size);
}
MonoObject* MergeMap_FindGrids(MergeMap& self, Vector2Int pos, Vector2Int size, MonoObject* rule, int32_t range,
                               bool needSort, bool findAll) {
    ManagedDelegate del(rule);
    auto found = self.FindGrids(pos, size, Rule(del), range, needSort, findAll);
    // No result gives null, while a result without entries goes on to become an empty list.
    if (!found) return nullptr;
    namespace Lists = Zelk::Tarvo::Game::ScriptLists;
    // The lambda makes the proxies one index at a time. Collecting them in a std::vector first
    // would put raw managed pointers on the native heap, where the collector does not look for
    // references.
    return Lists::NewList(Lists::BindingTypeName("Zelk.Tarvo.Data", "MergeGrids"), found->size(), [&](size_t i) -> void* {
        return (*found)[i] ? HostObjects::Wrap((*found)[i]) : nullptr;
    });
}
std::shared_ptr<MergeGrids> MergeMap_FindEmptyGrids(MergeMap& self, Vector2Int pos, Vector2Int size, int32_t range) {
    return self.FindEmptyGrids(pos, size, range);
}
std::shared_ptr<MergeGrids> MergeMap_FindNearEmptyGrids(MergeMap& self, Engine::Vector2 pos, Vector2Int size) {
    return self.FindNearEmptyGrids(pos, size);
}
std::shared_ptr<MergeGrid> MergeMap_FindNearEmptyGrid(MergeMap& self, Engine::Vector2 pos) { return self.FindNearEmptyGrid(pos); }
std::shared_ptr<MergeGrids> MergeMap_FindNearItemEmptyGrids(MergeMap& self, Vector2Int gpos, int32_t itemId, Vector2Int size,
                                                            int32_t range1, int32_t range2, bool findOther) {
    return self.FindNearItemEmptyGrids(gpos, itemId, size, range1, range2, findOther);
}
// The suffixes run opposite to FindNearItem: here the plain name starts from a cell and _2 from a
// Vector2 position, there _2 is the one that takes the cell.
std::shared_ptr<MergeGrids> MergeMap_FindNearItemEmptyGrids_2(MergeMap& self, Engine::Vector2 pos, int32_t itemId,
                                                              Vector2Int size, int32_t range1, int32_t range2, bool findOther) {
    return self.FindNearItemEmptyGrids(pos, itemId, size, range1, range2, findOther);
}
// Takes no map because CloserGrid is static and works from its three arguments alone.
std::shared_ptr<MergeGrids> MergeMap_CloserGrid(Vector2Int pos, std::shared_ptr<MergeGrids> grid1,
                                                std::shared_ptr<MergeGrids> grid2) {
    return MergeMap::CloserGrid(pos, grid1, grid2);
}
std::shared_ptr<MergeGrid> MergeMap_GetRandomGrid(MergeMap& self) { return self.GetRandomGrid(); }
// The excluded entity is wrapped anew, so it is never the same pointer as the item on the board; a
// match has to go by what the item holds, such as its ID. Null excludes nothing by itself and is
// passed on as an empty reference.
MonoObject* MergeMap_FindAdjacentItems(MergeMap& self, int32_t gx, int32_t gy, int32_t itemID, MonoObject* excluded) {
    return OptTable(self.FindAdjacentItems(gx, gy, itemID, ItemOf(excluded)));
}
MonoObject* MergeMap_FindAdjacentItemsByCount(MergeMap& self, int32_t count, int32_t itemID, int32_t itemType) {
    auto tables = self.FindAdjacentItemsByCount(count, itemID, itemType);
    // The list is made from its element type's full name, so the assembly that kTableType leaves
    // out is added here. The tables are converted one by one as the list is filled.
    return Zelk::Tarvo::Game::ScriptLists::NewList(std::string(kTableType) + ", mscorlib", tables.size(),
                                                   [&](size_t i) -> void* { return Table(tables[i]); });
}
// This search and the two after it hand back a plain table, so a script gets a dictionary even
// when nothing matches, unlike FindAdjacentItems, which can give null.
MonoObject* MergeMap_FindGridsWithItem(MergeMap& self, int32_t itemID) { return Table(self.FindGridsWithItem(itemID)); }
MonoObject* MergeMap_FindItems(MergeMap& self, int32_t itemID) { return Table(self.FindItems(itemID)); }
MonoObject* MergeMap_FindItemsByType(MergeMap& self, int32_t itemType) { return Table(self.FindItemsByType(itemType)); }
// Null can mean that no item was found or that the one found carries no script entity.
MonoObject* MergeMap_FindNearItem(MergeMap& self, int32_t itemID, Engine::Vector2 pos) { return EntityOf(self.FindNearItem(itemID, pos)); }
MonoObject* MergeMap_FindNearItem_2(MergeMap& self, int32_t itemID, Vector2Int gpos) { return EntityOf(self.FindNearItem(itemID, gpos)); }
MonoObject* MergeMap_FindNearItemByType(MergeMap& self, int32_t itemType, Engine::Vector2 pos) {
    return EntityOf(self.FindNearItemByType(itemType, pos));
}
MonoObject* MergeMap_FindNearItemByType_2(MergeMap& self, int32_t itemType, Vector2Int gpos) {
    return EntityOf(self.FindNearItemByType(itemType, gpos));
}

}  // namespace Vantor::Kandu::IL::Bind

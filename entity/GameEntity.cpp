/*
 * Keeps entities in a registry by id, files components on them under interned type ids, and
 * indexes entities by tag. NewCom and AddCom both end in Register, which files the component and
 * then calls its OnInit through InitCom. A lookup turns a type into its own key and finds the
 * component through the entity's key map. A tag is held twice, on the entity and in a table shared
 * by its carriers; EnterTag and LeaveTag keep the two in step. Destroy takes the entity out of the
 * tag tables and the registry before it ends the components. The shared tables are function-local
 * statics with no locking.
 */
#include "entity/GameEntity.h"

#include <algorithm>
#include <unordered_set>

#include "lite/Log.h"
#include "script/HostObjects.h"
#include "script/Mono.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"
#include "script/ScvUtils.h"

namespace Vantor::Kandu::Entity {

using Sys::Log;

// ---------------------------------------------------------------- component ids

namespace {
struct Interned {
    std::unordered_map<std::string, ComKey> keys;
};
Interned& Ids() {
    static Interned i;
    return i;
}

struct TypeRegistry {
    // Owns the types. Nothing takes a type out again, so the raw pointers in both maps, and those
    // that Find hands out, stay valid.
    std::vector<std::unique_ptr<ComType>> all;
    std::unordered_map<std::string, const ComType*> byName;
    std::unordered_map<std::type_index, const ComType*> byCpp;
};
TypeRegistry& Types() {
    static TypeRegistry r;
    return r;
}

bool EndsWithCom(std::string_view name) { return name.size() >= 3 && name.substr(name.size() - 3) == "Com"; }
// "A.B.MoveCom" gives "MoveCom"; a name without a dot comes back whole.
std::string ShortName(std::string_view full) {
    auto dot = full.rfind('.');
    return std::string(dot == std::string_view::npos ? full : full.substr(dot + 1));
}

// The ids of a script type, interned once per class.
const std::vector<ComKey>* ScriptIds(MonoClass* type) {
    // Growing an unordered_map does not move its elements, so callers may keep the returned
    // pointer while other classes are added.
    static std::unordered_map<MonoClass*, std::vector<ComKey>> cache;
    auto it = cache.find(type);
    if (it != cache.end()) return &it->second;
    const auto* ids = Utils::ComUtils::GetComIds(type);
    // A class without ids is not cached, so it is looked up again on the next call.
    if (!ids || ids->empty()) return nullptr;
    std::vector<ComKey> keys;
    for (auto& id : *ids) keys.push_back(InternComId(id));
    return &cache.emplace(type, std::move(keys)).first->second;
}

// A method of a script object's class (or its bases) by name and parameter count.
MonoMethod* FindMethod(MonoClass* k, const char* name, int params) {
    // Starts at the object's own class, so an override is found before the base method it
    // replaces.
    for (; k; k = mono_class_get_parent(k))
        if (MonoMethod* m = mono_class_get_method_from_name(k, name, params)) return m;
    return nullptr;
}

void InvokeScript(const std::shared_ptr<IL::MonoObjectRef>& obj, MonoMethod* m, void** args) {
    MonoObject* exc = nullptr;
    // mono_runtime_invoke does no virtual dispatch: it runs exactly the method given, which is why
    // the search begins at the object's class. A managed exception comes back in exc instead of
    // passing through the C++ frames.
    mono_runtime_invoke(m, obj->Target(), args, &exc);
    IL::Mono::ThrowIfError(exc);
}
}  // namespace

ComKey InternComId(std::string_view id) {
    auto& i = Ids();
    auto it = i.keys.find(std::string(id));
    if (it != i.keys.end()) return it->second;
    // Keys count up from 1 and ids are not removed, so the size gives an unused key: the first id
    // gets 1, the second 2, and the first asked again still gets 1.
    auto key = static_cast<ComKey>(i.keys.size() + 1);
    i.keys.emplace(std::string(id), key);
    return key;
}

ComType::ComType(std::string fullName, const ComType* base, Factory create, const std::type_info& cpp)
    : fullName_(std::move(fullName)), base_(base), create_(create), cpp_(&cpp) {
    // The own id must go in first: Key() and the duplicate check in Register read the front.
    ids_.push_back(InternComId(fullName_));
    // For A.WalkCom over A.MoveCom over A.Node over A.RootCom the ids are WalkCom and MoveCom; the
    // walk ends at Node, so RootCom is not reached.
    for (const ComType* b = base_; b && EndsWithCom(b->Name()); b = b->base_) ids_.push_back(b->Key());
}

std::string ComType::Name() const { return ShortName(fullName_); }

const ComType& ComType::Add(std::unique_ptr<ComType> t) {
    auto& r = Types();
    r.byCpp[std::type_index(*t->cpp_)] = t.get();
    // Registering a name again redirects lookups to the newer type, while the older one stays
    // alive in all for those who point at it.
    r.byName[t->fullName_] = t.get();
    // The same walk as in the constructor, so the names handed to ComUtils agree with the keys in
    // ids_.
    std::vector<std::string> ids{t->fullName_};
    for (const ComType* b = t->base_; b && EndsWithCom(b->Name()); b = b->base_) ids.push_back(b->fullName_);
    Utils::ComUtils::AddHostType(*t->cpp_, std::move(ids));
    r.all.push_back(std::move(t));
    return *r.all.back();
}

const ComType* ComType::Find(std::string_view fullName) {
    auto& r = Types();
    auto it = r.byName.find(std::string(fullName));
    return it == r.byName.end() ? nullptr : it->second;
}

namespace {
// C++ types are recorded beside the types when they are registered.
std::unordered_map<std::type_index, const ComType*>& CppTypes() { return Types().byCpp; }
}  // namespace

const ComType* ComType::Find(const std::type_info& cpp) {
    auto& m = CppTypes();
    auto it = m.find(std::type_index(cpp));
    return it == m.end() ? nullptr : it->second;
}

// typeid on a polymorphic reference gives the object's dynamic type. The match is exact: an
// unregistered class derived from a registered one yields null.
const ComType* ComType::Of(const IGameCom& com) { return Find(typeid(com)); }

// ---------------------------------------------------------------- ComRef

std::string ComRef::ClassName() const {
    if (script) {
        MonoClass* k = script->Class();
        return k ? mono_class_get_name(k) : "";
    }
    if (host) {
        const IGameCom& h = *host;
        if (auto* t = ComType::Of(h)) return t->Name();
        // An unregistered host type still gets a name for the logs, from its C++ type.
        return ShortName(Engine::TypeName(typeid(h)));
    }
    return "";
}

std::string ComRef::TypeFullName() const {
    if (script) return script->TypeFullName();
    if (host) {
        const IGameCom& h = *host;
        if (auto* t = ComType::Of(h)) return t->FullName();
        return Engine::TypeName(typeid(h));
    }
    return "";
}

// ---------------------------------------------------------------- registry

uint32_t GameEntity::IDIndex = 0;

namespace {
struct Registry {
    // Holds a strong reference to each registered entity, in creation order. A list, because its
    // iterators, kept in byId and in each entity's slot_, survive the insertion and removal of
    // others.
    std::list<GameEntityPtr> order;
    std::unordered_map<std::string, std::list<GameEntityPtr>::iterator> byId;
};
Registry& Reg() {
    static Registry r;
    return r;
}

}  // namespace

// One tag's entities in the order they took it: removed ones leave an empty slot, and
// the slots are packed once fewer than half are in use.
struct detail::TagTable {
    // Kept here so that LeaveTag can erase the table knowing only its address.
    std::string tag;
    std::vector<GameEntityPtr> slots;
    // Number of non-null slots; LeaveTag drops the table when it reaches 0.
    size_t live = 0;

    // Packs the slots and tells each entity its new place.
    void Pack() {
        // r reads each slot and w is the next place to fill, so order is kept: [A, empty, C]
        // becomes [A, C], with C's index going from 2 to 1.
        size_t w = 0;
        for (size_t r = 0; r < slots.size(); ++r) {
            if (!slots[r]) continue;
            GameEntity& e = *slots[r];
            // An entity has one tag slot per tag, so the one pointing at this table must be found
            // before its index is changed.
            for (size_t j = 0; j < e.tags_.size(); ++j)
                if (e.tagSlots_[j].table == this) e.tagSlots_[j].index = static_cast<uint32_t>(w);
            if (w != r) slots[w] = std::move(slots[r]);
            ++w;
        }
        slots.resize(w);
    }
    // Every entity of the table leaves it (the table is about to go).
    void Release() {
        // Clearing the back pointers makes a later LeaveTag on a surviving entity return early
        // instead of following a pointer to a table that is gone.
        for (auto& p : slots) {
            if (!p) continue;
            for (auto& ts : p->tagSlots_)
                if (ts.table == this) ts.table = nullptr;
        }
        slots.clear();
        live = 0;
    }
};

namespace {
// Node-based: a table stays where it is while entities point at it.
std::unordered_map<std::string, detail::TagTable>& TagIndex() {
    static std::unordered_map<std::string, detail::TagTable> t;
    return t;
}
}  // namespace

GameEntity::GameEntity(std::string id) : id_(std::move(id)) {}

GameEntityPtr GameEntity::New(std::string id) {
    auto e = std::make_shared<GameEntity>(std::move(id));
    auto& r = Reg();
    if (auto it = r.byId.find(e->id_); it != r.byId.end()) {
        Log::Error("Repeated Entity : " + e->id_);
        // Its own reference, since Destroy erases the list node that it->second points to.
        GameEntityPtr old = *it->second;
        old->Destroy();
    }
    r.order.push_back(e);
    // The entity remembers its place in the list, so Destroy can unlink it without a search.
    e->slot_ = std::prev(r.order.end());
    e->registered_ = true;
    r.byId.emplace(e->id_, e->slot_);
    return e;
}

// With IDIndex at 0 this makes "GameEntity_0" and leaves 1 for the next call.
GameEntityPtr GameEntity::New() { return New("GameEntity_" + std::to_string(IDIndex++)); }

// A copy, so callers can destroy entities while walking it even though Destroy erases from the
// list.
std::vector<GameEntityPtr> GameEntity::GetAll() { return {Reg().order.begin(), Reg().order.end()}; }

GameEntityPtr GameEntity::Get(std::string_view id) {
    auto& r = Reg();
    auto it = r.byId.find(std::string(id));
    return it == r.byId.end() ? nullptr : *it->second;
}

GameEntityPtr GameEntity::GetOrNew(std::string_view id) {
    if (auto e = Get(id)) return e;
    return New(std::string(id));
}

// substr stops at the end of a shorter id, which then fails the comparison. An empty prefix
// matches every entity.
std::vector<GameEntityPtr> GameEntity::GetWithPrefix(std::string_view prefix) {
    std::vector<GameEntityPtr> out;
    for (auto& e : Reg().order)
        if (std::string_view(e->id_).substr(0, prefix.size()) == prefix) out.push_back(e);
    return out;
}

std::optional<std::vector<std::pair<std::string, GameEntityPtr>>> GameEntity::FindWithTag(std::string_view tag) {
    if (tag.empty()) return std::nullopt;
    auto& t = TagIndex();
    auto it = t.find(std::string(tag));
    if (it == t.end()) return std::nullopt;
    std::vector<std::pair<std::string, GameEntityPtr>> out;
    // live leaves out the empty slots, so this is the exact number of pairs.
    out.reserve(it->second.live);
    for (auto& e : it->second.slots)
        if (e) out.emplace_back(e->id_, e);
    return out;
}

// Works on a snapshot: an entity already destroyed by another's OnDestroy is skipped by its own
// flag, and one created during the loop is not visited.
void GameEntity::DestroyAll() {
    for (auto& e : GetAll()) e->Destroy();
}

void GameEntity::DestroyWithPrefix(std::string_view prefix) {
    for (auto& e : GetWithPrefix(prefix)) e->Destroy();
}

void GameEntity::DestroyExcept(const std::vector<std::string>& ids) {
    // Views into the caller's strings, so ids must stay unchanged until the loop ends. An empty
    // list keeps nothing.
    std::unordered_set<std::string_view> keep(ids.begin(), ids.end());
    for (auto& e : GetAll())
        if (!keep.count(e->id_)) e->Destroy();
}

size_t GameEntity::Count() noexcept { return Reg().order.size(); }

void GameEntity::ResetForTests() {
    // Goes first so that components still get OnDestroy and entities leave the tables in the usual
    // way.
    DestroyAll();
    Reg().order.clear();
    Reg().byId.clear();
    GameEntityTag::ResetForTests();
    IDIndex = 0;
}

// ---------------------------------------------------------------- components

ComRef GameEntity::GetCom(MonoClass* type) const {
    if (!type) return {};
    if (IL::ScriptRuntime::Get().IsScriptClass(type)) {
        const auto* ids = ScriptIds(type);
        // Only the class's own id is looked up. A derived component is found too, because Register
        // also filed it under its base ids.
        return ids ? Lookup(ids->front()) : ComRef{};
    }
    const ComType* t = ComType::Find(IL::Mono::ClassFullName(type));
    return t ? GetCom(*t) : ComRef{};
}

ComRef GameEntity::NewCom(const ComType& type) {
    // A component of a derived type counts as found: with a WalkCom based on MoveCom present,
    // asking for MoveCom returns the WalkCom. This precedes the destroyed check, so existing
    // components can still be reached from an OnDestroy.
    if (auto found = GetCom(type)) return found;
    if (destroyed_) {
        Log::Error("Cant create " + type.Name() + " for destoryed entity " + id_);
        return {};
    }
    ComRef ref;
    try {
        ref.host = type.Create();
        // A type without a factory, such as an abstract one, gives null; throwing sends it to the
        // same log and empty result as a failing constructor.
        if (!ref.host) throw Sys::Exception("The type cannot be made: " + type.FullName());
    } catch (...) {
        Log::ErrorCurrent("Create Com Error : " + type.FullName());
        return {};
    }
    bool madeMain = false;
    // Set before Register so that the first component already sees itself as MainCom() in its
    // OnInit. With AddCom the main component is set only after OnInit.
    if (!mainCom_) {
        mainCom_ = ref;
        madeMain = true;
    }
    if (!Register(ref, type.Ids(), true)) {
        // Undone only if this call set it; an earlier main component is left alone.
        if (madeMain) mainCom_ = {};
        return {};
    }
    return ref;
}

ComRef GameEntity::NewCom(MonoClass* type) {
    if (!type) return {};
    if (!IL::ScriptRuntime::Get().IsScriptClass(type)) {
        const ComType* t = ComType::Find(IL::Mono::ClassFullName(type));
        return t ? NewCom(*t) : ComRef{};
    }
    if (auto found = GetCom(type)) return found;
    if (destroyed_) {
        Log::Error(std::string("Cant create ") + mono_class_get_name(type) + " for destoryed entity " + id_);
        return {};
    }
    const auto* ids = ScriptIds(type);
    ComRef ref;
    try {
        ref.script = IL::MonoObjectRef::Strong(Utils::ScvUtils::CreateScvObject(type));
        // Missing ids must fail here, because ids is dereferenced below.
        if (!ref.script || !ids) throw Sys::Exception("The script type cannot be made");
    } catch (...) {
        Log::ErrorCurrent("Create Scv Com Error : " + IL::Mono::ClassFullName(type));
        return {};
    }
    bool madeMain = false;
    if (!mainCom_) {
        mainCom_ = ref;
        madeMain = true;
    }
    if (!Register(ref, *ids, true)) {
        if (madeMain) mainCom_ = {};
        return {};
    }
    return ref;
}

bool GameEntity::AddCom(const std::shared_ptr<IGameCom>& com) {
    if (!com) return false;
    if (destroyed_) {
        Log::Error("Cant add com for destoryed entity : " + id_);
        return false;
    }
    const IGameCom& c = *com;
    const ComType* t = ComType::Of(c);
    if (!t) {
        Log::Error("Add a bad GameCom : " + Engine::TypeName(typeid(c)));
        return false;
    }
    // Filed under the ids of the object's dynamic type, not those of the pointer the caller held.
    return Register(ComRef{com, nullptr}, t->Ids(), false);
}

bool GameEntity::AddCom(const std::shared_ptr<IL::MonoObjectRef>& com) {
    if (!com || !com->Target()) return false;
    if (destroyed_) {
        Log::Error("Cant add com for destoryed entity : " + id_);
        return false;
    }
    MonoClass* k = com->Class();
    const auto* ids = k && IL::ScriptRuntime::Get().IsScriptClass(k) ? ScriptIds(k) : nullptr;
    if (!ids) {
        Log::Error("Add a bad GameCom : " + (k ? IL::Mono::ClassFullName(k) : std::string("<null>")));
        return false;
    }
    return Register(ComRef{nullptr, com}, *ids, false);
}

// Order matters when types are related. MoveCom then WalkCom, derived from it: both are kept, and
// the MoveCom key stays with index 0. WalkCom then MoveCom: WalkCom already holds the MoveCom key,
// so the second is refused.
bool GameEntity::Register(const ComRef& com, const std::vector<ComKey>& ids, bool) {
    if (ids.empty()) return false;
    // A second component of the very same type is refused; a shared base id stays with
    // the component that took it first.
    if (Lookup(ids.front())) {
        Log::Error("Repeted com key " + com.TypeFullName() + " in GameEntity " + id_);
        return false;
    }
    // Taken before the push, so it is the new component's position. Single components are not
    // removed from coms_, so stored indices hold until Destroy clears both lists.
    auto index = static_cast<uint32_t>(coms_.size());
    coms_.push_back(com);
    for (ComKey k : ids)
        if (!Lookup(k)) comsMap_.emplace_back(k, index);
    // Runs after filing, so OnInit can find its own component through GetCom. A failing OnInit is
    // only logged: the component stays and the result is still true.
    InitCom(com);
    if (!mainCom_) mainCom_ = com;
    return true;
}

void GameEntity::InitCom(const ComRef& com) {
    // Holds the entity for the whole call, even if OnInit drops other references to it.
    auto self = shared_from_this();
    if (com.script) {
        MonoMethod* m = FindMethod(com.script->Class(), "OnInit", 1);
        // OnInit is optional for script classes.
        if (!m) return;
        try {
            MonoObject* arg = IL::HostObjects::Wrap(self);
            // For a reference-type parameter Mono expects the object pointer itself in the array,
            // not its address.
            void* args[] = {arg};
            InvokeScript(com.script, m, args);
        } catch (const Sys::Exception& ex) {
            IL::ScrivoEnv::PrintExcepution(ex, com.script->TypeFullName(), "OnInit");
        } catch (...) {
            Log::ErrorCurrent("Call " + com.script->TypeFullName() + ".OnInit() error");
        }
        return;
    }
    try {
        com.host->OnInit(self);
    } catch (...) {
        Log::ErrorCurrent("Call " + com.TypeFullName() + ".OnInit() error");
    }
}

void GameEntity::DestroyCom(const ComRef& com) {
    // Each component's end is guarded: one that fails does not keep the others alive.
    if (com.script) {
        MonoMethod* m = FindMethod(com.script->Class(), "OnDestroy", 0);
        if (!m) return;
        try {
            // OnDestroy was looked up with no parameters, so there is no argument array.
            InvokeScript(com.script, m, nullptr);
        } catch (const Sys::Exception& ex) {
            IL::ScrivoEnv::PrintExcepution(ex, com.script->TypeFullName(), "OnDestroy");
        } catch (...) {
            Log::ErrorCurrent("Call " + com.script->TypeFullName() + ".OnDestroy() error");
        }
        return;
    }
    if (!com.host) return;
    try {
        com.host->OnDestroy();
    } catch (...) {
        Log::ErrorCurrent("Call " + com.TypeFullName() + ".OnDestroy() error");
    }
}

// ---------------------------------------------------------------- tags

void GameEntity::AddTag(std::string_view tag) {
    if (destroyed_ || tag.empty() || HasTag(tag)) return;
    // tags_ and tagSlots_ run in parallel: entry i of one belongs to entry i of the other. Both
    // must grow before EnterTag fills the slot.
    tags_.emplace_back(tag);
    tagSlots_.emplace_back();
    EnterTag(tags_.size() - 1);
}

void GameEntity::RemoveTag(std::string_view tag) {
    if (tag.empty()) return;
    auto it = std::find(tags_.begin(), tags_.end(), tag);
    if (it == tags_.end()) return;
    size_t i = static_cast<size_t>(it - tags_.begin());
    // Must come before the erasures, which shift the later indices; both vectors then lose the
    // same position.
    LeaveTag(i);
    tags_.erase(it);
    tagSlots_.erase(tagSlots_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Reads the entity's own list, which Destroy keeps, so a destroyed entity still answers for its
// tags.
bool GameEntity::HasTag(std::string_view tag) const {
    if (tag.empty()) return false;
    return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

void GameEntity::EnterTag(size_t i) {
    auto& t = TagIndex()[tags_[i]];
    if (t.tag.empty()) t.tag = tags_[i];
    // The index is the size before the push: with two slots in the table, this entity gets index
    // 2.
    tagSlots_[i] = {&t, static_cast<uint32_t>(t.slots.size())};
    t.slots.push_back(shared_from_this());
    ++t.live;
}

void GameEntity::LeaveTag(size_t i) {
    TagSlot& s = tagSlots_[i];
    detail::TagTable* t = s.table;
    // Already out of the table, through an earlier leave or Release.
    if (!t) return;
    s.table = nullptr;
    GameEntityPtr keep = std::move(t->slots[s.index]);  // freed after the table is tidy
    --t->live;
    if (t->live == 0) {
        // A copy, because t->tag is destroyed together with the table being erased.
        std::string name = t->tag;
        TagIndex().erase(name);
    } else if (t->slots.size() > 32 && t->live * 2 < t->slots.size()) {
        // With 40 slots this happens at 19 live entities (38 < 40) but not at 20; tables of up to
        // 32 slots are left as they are.
        t->Pack();
    }
}

void GameEntityTag::Add(const GameEntityPtr& entity, std::string_view tag) {
    if (!entity || entity->IsDestroyed() || tag.empty()) return;
    entity->AddTag(tag);
}

void GameEntityTag::Remove(const GameEntityPtr& entity, std::string_view tag) {
    if (!entity || tag.empty()) return;
    entity->RemoveTag(tag);
}

// The key alone is enough, since LeaveTag erases a table when its last entity goes.
bool GameEntityTag::Has(std::string_view tag) { return !tag.empty() && TagIndex().count(std::string(tag)) > 0; }

// Uses find, as operator[] would create an empty table and make Has report the tag.
size_t GameEntityTag::Count(std::string_view tag) {
    auto it = TagIndex().find(std::string(tag));
    return it == TagIndex().end() ? 0 : it->second.live;
}

void GameEntityTag::ResetForTests() {
    // Must precede clear, while the tables that entities point at still exist.
    for (auto& [name, t] : TagIndex()) t.Release();
    TagIndex().clear();
}

// ---------------------------------------------------------------- destroy and text

void GameEntity::Destroy() {
    if (destroyed_) return;
    // Set before anything else, so a Destroy called from an OnDestroy returns at once and new
    // components and tags are refused meanwhile.
    destroyed_ = true;
    auto self = shared_from_this();  // alive to the end, whoever held it
    for (size_t i = 0; i < tags_.size(); ++i) LeaveTag(i);  // the tag set itself is kept
    // Only New registers; an entity constructed directly has no valid slot_ to erase.
    if (registered_) {
        auto& r = Reg();
        // Unregistered before the components end, so Get no longer finds this entity from an
        // OnDestroy and the id is free again.
        r.byId.erase(id_);
        r.order.erase(slot_);
        registered_ = false;
    }
    for (size_t i = 0; i < coms_.size(); ++i) {
        // A copy keeps the component alive through its own OnDestroy. The lists stay filled until
        // the loop ends, so components can still find each other.
        ComRef c = coms_[i];
        DestroyCom(c);
    }
    coms_.clear();
    comsMap_.clear();
    mainCom_ = {};
    CancelMsg();
    ClearAllListener();
}

// An entity "hero" with one MoveCom gives "Vantor.Kandu.Entity.GameEntity(hero,MoveCom)".
std::string GameEntity::ToString() const {
    std::string s(TypeFullName);
    s += "(";
    s += id_;
    for (auto& c : coms_) {
        if (!c) continue;
        s += ",";
        s += c.ClassName();
    }
    s += ")";
    return s;
}

}  // namespace Vantor::Kandu::Entity

// The per-frame object scheduler: calls registered objects on the frame beat, once a
// frame or after the wait that their last call asked for, for as long as they ask.
// Objects are held weakly; a collected or destroyed object simply drops out.
//
// Entries are keyed by object identity: a host object by its address together with its
// owner block, a script object by the runtime's identity (never by a hash code alone, so
// two objects whose hashes collide are two entries).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IOnFrame.h"
#include "core/ScriptObject.h"

namespace Engine {
class Behaviour;
}

namespace Vantor::Kandu::Core {

// One scheduled record.
class OnFrameItem {
public:
    virtual ~OnFrameItem() = default;

    // Seconds to wait before the next call; 0 or less: called on the next pass.
    float callTime = 0;
    // Seconds accumulated towards callTime.
    float passTime = 0;
    // Real seconds spent in the object's calls (development mode only).
    float executeTime = 0;

    virtual float Execute() { return -1.0f; }
    virtual std::optional<std::string> TypeName() const { return std::nullopt; }
    // "CallTime:c PassTime:p ExecTime:e", four decimals each.
    virtual std::string Detail() const;
    // The item's text form.
    virtual std::string ToString() const { return "OnFrameItem"; }
};

// A host IOnFrame object, held weakly.
class CLRItem : public OnFrameItem {
public:
    explicit CLRItem(const std::shared_ptr<IOnFrame>& target);
    // Gone: -1. An engine behaviour that is not active and enabled: 1. Else its OnFrame().
    float Execute() override;
    std::optional<std::string> TypeName() const override;
    std::string Detail() const override;
    std::string ToString() const override;

private:
    std::weak_ptr<IOnFrame> target_;
    std::weak_ptr<Engine::Behaviour> behaviour_;  // the same object when it is a behaviour
    bool isBehaviour_ = false;
};

// A script object, held weakly, with its OnFrame() method found once.
class ILItem : public OnFrameItem {
public:
    // `target` must be a weak reference (IScriptObject::Weak()).
    explicit ILItem(std::shared_ptr<IScriptObject> target);
    float Execute() override;
    std::optional<std::string> TypeName() const override;
    std::string Detail() const override;
    std::string ToString() const override;
    bool HasMethod() const noexcept { return static_cast<bool>(method_); }

private:
    std::shared_ptr<IScriptObject> target_;
    std::function<float()> method_;
    std::string typeName_;
};

class ObjectBus {
public:
    // Queues the object for the next pass (a script wrapper is unwrapped to its script object).
    static void Add(const std::shared_ptr<IOnFrame>& obj);
    static void Add(const std::shared_ptr<IScriptObject>& obj);
    // Queues the object's removal, registered or not.
    static void Remove(const std::shared_ptr<IOnFrame>& obj);
    static void Remove(const std::shared_ptr<IScriptObject>& obj);
    // Registered now (queued registrations do not count until a pass applies them).
    static bool Exist(const std::shared_ptr<IOnFrame>& obj);
    static bool Exist(const std::shared_ptr<IScriptObject>& obj);
    // The next call of a registered object comes after `time` seconds. Not unwrapped.
    static void Reset(const std::shared_ptr<IOnFrame>& obj, float time);
    static void Reset(const std::shared_ptr<IScriptObject>& obj, float time);
    // An object that is neither: logs "Unknow onFrame() type : " + its type name.
    static void AddUnknown(std::string_view typeName);

    // Type name to count over the registered items (items whose object is gone are left out).
    static std::map<std::string, int> CountObjectByType();
    // Registered items and queued changes.
    static size_t Count() noexcept;
    static size_t QueuedCount() noexcept;

    // One pass; subscribed to the frame beat on first use.
    static void OnFrame();

    // Tests: empty tables and no beat subscription (after VantorEngine::ResetForTests).
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Core

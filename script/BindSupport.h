// Helpers for the hand-written side of binding tables: engine objects wrapped as the
// proxy of their own class, System.Type arguments, and lists of host proxies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdint>
#include <optional>

#include "engine/Object.h"
#include "lite/MsgDispatcher.h"
#include "script/HostObjects.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL::BindSupport {

// The full name of a System.Type argument ("Engine.AudioClip"); "" for null.
std::string TypeName(MonoObject* systemType);
// The text form of any managed value (its ToString()); "" for null.
std::string ObjectText(MonoObject* obj);
// The proxy of an engine object of the most derived bound class (GameObject, AudioSource,
// TextAsset, Texture2D, AudioClip, Component, Object); null for null.
MonoObject* WrapEngineObject(const std::shared_ptr<Engine::Object>& obj);

// A bound result: the proxy of the result's registered class; engine objects and
// components as their most derived bound class.
template <class T>
MonoObject* WrapResult(const std::shared_ptr<T>& obj) {
    return HostObjects::Wrap(obj);
}
inline MonoObject* WrapResult(const std::shared_ptr<Engine::Object>& obj) { return WrapEngineObject(obj); }
inline MonoObject* WrapResult(const std::shared_ptr<Engine::Component>& obj) { return WrapEngineObject(obj); }

// A new System.Collections.Generic.List of the bound class `className` holding the
// proxies of `items`, in order.
MonoObject* NewProxyListRaw(const std::string& className, size_t n,
                            const std::function<MonoObject*(size_t)>& item);
template <class T>
MonoObject* NewProxyList(const std::string& className, const std::vector<std::shared_ptr<T>>& items) {
    return NewProxyListRaw(className, items.size(), [&](size_t i) { return HostObjects::Wrap(items[i]); });
}

// The bytes of a managed byte[]; none for null.
std::optional<std::vector<uint8_t>> BytesIn(MonoObject* arr);
// A new managed byte[] holding the bytes.
MonoObject* BytesOut(const uint8_t* p, size_t n);

// A message listener over a script delegate taking a message record. Its identity is the
// delegate's, so an equal delegate removes it. It is held until removed: a script
// object's life is the collector's, so a weak record of it would lapse at once.
Vantor::Msg::MsgHandler MsgHandlerOf(MonoObject* del);

}  // namespace Vantor::Kandu::IL::BindSupport

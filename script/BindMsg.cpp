// The C++ side of the bound message dispatcher: script delegates as listeners.
#include "BindingsGen.h"
#include "script/BindSupport.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using Vantor::Msg::MsgDataPtr;
using Vantor::Msg::MsgDispatcher;
using Vantor::Msg::MsgHandler;

namespace {
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

}  // namespace

std::shared_ptr<MsgDispatcher> MsgDispatcher_New() { return std::make_shared<MsgDispatcher>(); }
void MsgDispatcher_AddListener(MsgDispatcher& self, std::optional<std::string> name, MonoObject* handler, bool isWeak,
                               std::optional<std::string> info) {
    // A script object's life is the collector's: a script listener is held until it is
    // removed, also when it asks to be weak (a weak record of it would lapse at once).
    (void)isWeak;
    self.AddListener(Text(name), BindSupport::MsgHandlerOf(handler), false, std::move(info));
}
bool MsgDispatcher_HasListener(MsgDispatcher& self, std::optional<std::string> name, MonoObject* handler) {
    return handler && self.HasListener(Text(name), BindSupport::MsgHandlerOf(handler));
}
bool MsgDispatcher_HasListener_2(MsgDispatcher& self, std::optional<std::string> name) {
    return self.HasListener(Text(name));
}
int32_t MsgDispatcher_ListenerCount(MsgDispatcher& self, std::optional<std::string> name) {
    return self.ListenerCount(Text(name));
}
void MsgDispatcher_RemoveListener(MsgDispatcher& self, std::optional<std::string> name, MonoObject* handler) {
    self.RemoveListener(Text(name), BindSupport::MsgHandlerOf(handler));
}
void MsgDispatcher_SendMsg(MsgDispatcher& self, std::optional<std::string> name) { self.SendMsg(Text(name)); }
void MsgDispatcher_SendMsg_2(MsgDispatcher& self, std::shared_ptr<Vantor::Msg::MsgData> msg) { self.SendMsg(msg); }
void MsgDispatcher_CancelMsg(MsgDispatcher& self) { self.CancelMsg(); }
void MsgDispatcher_ClearAllListener(MsgDispatcher& self) { self.ClearAllListener(); }
std::optional<std::string> MsgDispatcher_ToDump(MsgDispatcher& self) { return self.ToDump(); }
void MsgDispatcher_Dispose(MsgDispatcher& self) { self.Dispose(); }

}  // namespace Vantor::Kandu::IL::Bind

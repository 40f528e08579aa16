// The C++ side of the bound gesture recognisers (input/bind/*.bind). A callback that a
// script sets holds its delegate until the callback is replaced or the recogniser goes.
#include "InputBindingsGen.h"

#include "script/BindSupport.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using namespace Vantor::Kandu::InputEvent;
using Mobile::DoubleClickEvent;
using Mobile::DoublePointEvent;
using Mobile::MultiPointActiveEvent;
using Mobile::ScaleEvent;
using Mobile::SinglePointEvent;
using Mouse::ButtonEvent;
using Mouse::LeftButtonEvent;
using Mouse::RightButtonEvent;
using Mouse::ScrollEvent;

namespace {
// The proxy of a recogniser, of its own class.
MonoObject* WrapEvent(const std::shared_ptr<IInputEvent>& e) {
    // The manager returns null for a type name it does not know, and the script then sees null
    // too.
    if (!e) return nullptr;
    // The first cast that fits decides the proxy's class. A class therefore has to be tested
    // before any class it derives from, or its objects would reach the script as the base class.
    if (auto p = std::dynamic_pointer_cast<LeftButtonEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<RightButtonEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<ButtonEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<SinglePointEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<DoubleClickEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<DoublePointEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<ScaleEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<MultiPointActiveEvent>(e)) return HostObjects::Wrap(p);
    if (auto p = std::dynamic_pointer_cast<ScrollEvent>(e)) return HostObjects::Wrap(p);
    // Reached by a recogniser that fits none of the casts above. A new recogniser class needs a
    // line here as well as an entry in the manager's type table, or GetOrNewEvent would create it
    // and then throw.
    throw Vantor::Sys::NotSupportedException("A recogniser without a script class");
}
}  // namespace

// ---- InputEventManager

std::shared_ptr<InputEventManager> InputEventManager_New() { return std::make_shared<InputEventManager>(); }
// The constructor has already started the manager, so a script needs this only after a Stop.
void InputEventManager_Start(InputEventManager& self) { self.Start(); }
void InputEventManager_Stop(InputEventManager& self) { self.Stop(); }
bool InputEventManager_get_IsActive(InputEventManager& self) { return self.IsActive(); }
// The script's type object is reduced to its name, which the manager looks up. The proxy takes the
// class of the recogniser found, which may be more specific than the one asked for: IInputEvent
// returns the first recogniser in the list, whatever its class.
MonoObject* InputEventManager_GetOrNewEvent(InputEventManager& self, MonoObject* type) {
    return WrapEvent(self.GetOrNewEvent(BindSupport::TypeName(type)));
}
// Empties the list but leaves the manager started; a later GetOrNewEvent adds to the same list.
void InputEventManager_Clear(InputEventManager& self) { self.Clear(); }
// Runs one polling pass at once, whether or not the manager is started. On a started manager this
// comes on top of the pass made by the pre-frame beat.
void InputEventManager_Beat(InputEventManager& self) { self.Beat(); }
int32_t InputEventManager_get_Count(InputEventManager& self) { return static_cast<int32_t>(self.events().size()); }

// ---- recognisers: constructors, polls, state, and the callback fields

#define VANTOR_CALLBACK(Cls, Field, ...)                                                             \
    MonoObject* Cls##_get_##Field(Cls& self) { return ScriptTarget(self.Field); }                  \
    void Cls##_set_##Field(Cls& self, MonoObject* value) { self.Field = HostDelegate<__VA_ARGS__>(value); }
// Shorthand for the callbacks that receive a position. Each use defines a getter and a setter:
// OnDrag of SinglePointEvent becomes SinglePointEvent_get_OnDrag and SinglePointEvent_set_OnDrag.
#define VANTOR_POS(Cls, Field) VANTOR_CALLBACK(Cls, Field, Engine::Vector2)

// This adds the new recogniser to no manager's list, so a script that makes one directly has to
// poll it through SinglePointEvent_Beat. The same goes for the other _New functions of the
// recognisers below.
std::shared_ptr<SinglePointEvent> SinglePointEvent_New() { return std::make_shared<SinglePointEvent>(); }
void SinglePointEvent_Beat(SinglePointEvent& self) { self.Beat(); }
VANTOR_POS(SinglePointEvent, OnPointDown)
VANTOR_POS(SinglePointEvent, OnPointUp)
VANTOR_POS(SinglePointEvent, OnDragStart)
VANTOR_POS(SinglePointEvent, OnDrag)
VANTOR_POS(SinglePointEvent, OnDragEnd)
VANTOR_POS(SinglePointEvent, OnClick)
SinglePointEvent::PointState SinglePointEvent_get_state(SinglePointEvent& self) { return self.state; }
int32_t SinglePointEvent_get_fingerId(SinglePointEvent& self) { return self.fingerId; }
bool SinglePointEvent_get_isDrag(SinglePointEvent& self) { return self.isDrag; }
// Takes no self because the value belongs to the class, not to one recogniser.
float SinglePointEvent_DragStartSize() { return SinglePointEvent::DragStartSize(); }

std::shared_ptr<DoubleClickEvent> DoubleClickEvent_New() { return std::make_shared<DoubleClickEvent>(); }
void DoubleClickEvent_Beat(DoubleClickEvent& self) { self.Beat(); }
VANTOR_POS(DoubleClickEvent, OnDoubleClick)
int32_t DoubleClickEvent_get_activeFinger(DoubleClickEvent& self) { return self.activeFinger; }

std::shared_ptr<DoublePointEvent> DoublePointEvent_New() { return std::make_shared<DoublePointEvent>(); }
void DoublePointEvent_Beat(DoublePointEvent& self) { self.Beat(); }
VANTOR_POS(DoublePointEvent, OnPointDown)
VANTOR_POS(DoublePointEvent, OnPointUp)
VANTOR_POS(DoublePointEvent, OnDrag)
VANTOR_POS(DoublePointEvent, OnDragEnd)
DoublePointEvent::PointState DoublePointEvent_get_state(DoublePointEvent& self) { return self.state; }

std::shared_ptr<ScaleEvent> ScaleEvent_New() { return std::make_shared<ScaleEvent>(); }
void ScaleEvent_Beat(ScaleEvent& self) { self.Beat(); }
// The callback receives a single float here, not a position, so the general macro is used with its
// argument type spelled out.
VANTOR_CALLBACK(ScaleEvent, OnScale, float)
float ScaleEvent_get_len(ScaleEvent& self) { return self.len; }

std::shared_ptr<MultiPointActiveEvent> MultiPointActiveEvent_New() { return std::make_shared<MultiPointActiveEvent>(); }
// The suffix _2 keeps this constructor apart from the one without arguments; the count is passed
// on unchecked.
std::shared_ptr<MultiPointActiveEvent> MultiPointActiveEvent_New_2(int32_t initialCount) {
    return std::make_shared<MultiPointActiveEvent>(initialCount);
}
void MultiPointActiveEvent_Beat(MultiPointActiveEvent& self) { self.Beat(); }
// The argument type must agree with the field's own delegate type, here a 32-bit integer.
VANTOR_CALLBACK(MultiPointActiveEvent, OnMultiPointChange, int32_t)
int32_t MultiPointActiveEvent_get_count(MultiPointActiveEvent& self) { return self.count; }

// The button number goes to the constructor as the script gave it, with no range check here.
std::shared_ptr<ButtonEvent> ButtonEvent_New(int32_t mouseButton) { return std::make_shared<ButtonEvent>(mouseButton); }
void ButtonEvent_Beat(ButtonEvent& self) { self.Beat(); }
VANTOR_POS(ButtonEvent, OnPointDown)
VANTOR_POS(ButtonEvent, OnPointUp)
VANTOR_POS(ButtonEvent, OnDragStart)
VANTOR_POS(ButtonEvent, OnDrag)
VANTOR_POS(ButtonEvent, OnDragEnd)
VANTOR_POS(ButtonEvent, OnClick)
VANTOR_POS(ButtonEvent, OnDoubleClick)
ButtonEvent::PointState ButtonEvent_get_state(ButtonEvent& self) { return self.state; }
int32_t ButtonEvent_get_button(ButtonEvent& self) { return self.button; }
bool ButtonEvent_get_isDrag(ButtonEvent& self) { return self.isDrag; }
float ButtonEvent_DoubleClickSize() { return ButtonEvent::DoubleClickSize(); }
float ButtonEvent_DragStartSize() { return ButtonEvent::DragStartSize(); }
// The left and right button classes get only constructors here; the polls, state and callbacks
// above are written for ButtonEvent.
std::shared_ptr<LeftButtonEvent> LeftButtonEvent_New() { return std::make_shared<LeftButtonEvent>(); }
std::shared_ptr<RightButtonEvent> RightButtonEvent_New() { return std::make_shared<RightButtonEvent>(); }

std::shared_ptr<ScrollEvent> ScrollEvent_New() { return std::make_shared<ScrollEvent>(); }
void ScrollEvent_Beat(ScrollEvent& self) { self.Beat(); }
VANTOR_CALLBACK(ScrollEvent, OnScroll, float)

#undef VANTOR_POS
#undef VANTOR_CALLBACK

}  // namespace Vantor::Kandu::IL::Bind

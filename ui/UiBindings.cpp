// The C++ side of the bound ui/ members.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include "UiBindingsGen.h"
#include "engine/Object.h"
#include "script/ScriptDelegates.h"
#include "ui/Effects.h"
#include "ui/RichText.h"
#include "lite/MsgDispatcher.h"
#include "script/BindSupport.h"
#include "script/HostObjects.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"
#include "script/ScvUtils.h"

namespace Vantor::Kandu::IL::Bind {

using Vantor::Kandu::I18n::I18nManager;
using Vantor::Kandu::SceneUI::SceneUIManager;
using Vantor::Kandu::UI::DialogRef;
using Vantor::Kandu::UI::UIManager;

namespace {

// Copies a managed string array into C++ strings; null gives an empty list. The cast and
// mono_array_get check no types, so the object passed has to be an array of strings.
std::vector<std::string> Texts(MonoObject* array) {
    std::vector<std::string> out;
    if (!array) return out;
    auto* a = reinterpret_cast<MonoArray*>(array);
    const uintptr_t n = mono_array_length(a);
    out.reserve(n);
    for (uintptr_t i = 0; i < n; ++i) out.push_back(Mono::ToString(mono_array_get(a, MonoString*, i)));
    return out;
}

// A dialog object handed in by a script: a script object, or the proxy of a host dialog.
DialogRef ToDialog(MonoObject* obj) {
    // Null becomes an empty ref, which UIManager takes as nothing to open or find, and as no
    // parent.
    if (!obj) return {};
    if (HostObjects::IsProxy(obj)) {
        HostBox* box = HostObjects::BoxOf(obj);
        // The lines below use box without a test, so they count on this call not returning for a
        // missing or destroyed box.
        if (!box || box->IsDestroyed()) HostObjects::Arg<void>(obj, true, "dialog");  // raises the null error
        // The order settles what an object with both interfaces counts as: a UI dialog. The static
        // cast does no checking, so it must name the same type as the typeid beside it.
        if (auto d = std::static_pointer_cast<UI::IDialog>(box->CastTo(typeid(UI::IDialog)))) return DialogRef::Of(d);
        if (auto s = std::static_pointer_cast<SceneUI::ISceneUI>(box->CastTo(typeid(SceneUI::ISceneUI))))
            return DialogRef::Of(s);
        return DialogRef::Other(box->CastTo(box->Type()), Vantor::Sys::TypeFullName(box->Type()));
    }
    // Looked up on the first script dialog and then kept, so the runtime must be up by then and
    // the class must stay loaded afterwards.
    static MonoClass* operation = ScriptRuntime::Get().BindingClass("Vantor.Kandu.SceneUI", "ISceneOperation");
    // The ref outlives this call, as UIManager::Open just queues it, hence the strong reference to
    // the script object. The second argument tells whether its class implements ISceneOperation.
    return DialogRef::Script(MonoObjectRef::Strong(obj), Utils::ScvUtils::HasInterface(obj, operation));
}

// The script object of a dialog (host dialogs are not handed back).
MonoObject* ToManaged(const DialogRef& d) { return d.script() ? TargetOf(d.script()) : nullptr; }

SceneUI::OwnerRef ToOwner(MonoObject* obj) {
    return HostObjects::Arg<Vantor::Msg::MsgDispatcher>(obj, false, "owner");
}

}  // namespace

// ---------------------------------------------------------------- I18nManager

std::shared_ptr<I18nManager> I18nManager_New(std::optional<std::string> lang,
                                             std::shared_ptr<Vantor::Data::CSVData> csv,
                                             std::shared_ptr<Vantor::Kandu::Res::ResManager> res) {
    return std::make_shared<I18nManager>(lang.value_or(""), *csv, std::move(res));
}
std::optional<std::string> I18nManager_get_Lang(I18nManager& self) { return self.Lang(); }
std::optional<std::string> I18nManager_GetString(I18nManager& self, std::optional<std::string> key) {
    return self.GetString(key);
}
std::optional<std::string> I18nManager_GetFormatString(I18nManager& self, std::optional<std::string> key) {
    return self.GetFormatString(key);
}
std::optional<std::string> I18nManager_GetStringWith(I18nManager& self, std::optional<std::string> key,
                                                     MonoObject* values) {
    auto texts = Texts(values);
    return self.GetString(key, texts);
}
std::optional<std::string> I18nManager_GetFormatStringWith(I18nManager& self, std::optional<std::string> key,
                                                           MonoObject* values) {
    auto texts = Texts(values);
    return self.GetFormatString(key, texts);
}
MonoObject* I18nManager_LangPairs(I18nManager& self) {
    const auto& langs = self.AllLangs();
    // The pairs are laid flat, so no pair type has to be shared with the scripts: pair i takes
    // slots 2i and 2i + 1. Three languages give six slots, with the second pair in 2 and 3.
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_string_class(), langs.size() * 2);
    for (size_t i = 0; i < langs.size(); ++i) {
        mono_array_setref(a, 2 * i, Mono::NewString(langs[i].first));
        mono_array_setref(a, 2 * i + 1, Mono::NewString(langs[i].second));
    }
    return reinterpret_cast<MonoObject*>(a);
}

// ---------------------------------------------------------------- UIComponent

std::optional<std::string> UIComponent_get_name(Pirel::UIComponent& self) { return self.name(); }
bool UIComponent_get_visible(Pirel::UIComponent& self) { return self.visible(); }
void UIComponent_set_visible(Pirel::UIComponent& self, bool value) { self.setVisible(value); }
bool UIComponent_get_touchable(Pirel::UIComponent& self) { return self.touchable(); }
bool UIComponent_get_isDisposed(Pirel::UIComponent& self) { return self.isDisposed(); }
int32_t UIComponent_get_numChildren(Pirel::UIComponent& self) { return self.numChildren(); }

// ---------------------------------------------------------------- UIManager

std::shared_ptr<UIManager> UIManager_New(std::shared_ptr<Pirel::UIComponent> parent, std::optional<std::string> package,
                                         std::optional<std::string> bgName, Engine::Rect rect) {
    // The manager calls shared_from_this when a command is queued, so it has to be made as a
    // shared_ptr. Null names become empty text, and the engine rectangle is copied field by field
    // into the UI one.
    return std::make_shared<UIManager>(parent, package.value_or(""), bgName.value_or(""),
                                       UI::UIRect{rect.x, rect.y, rect.width, rect.height});
}
void UIManager_Open(UIManager& self, MonoObject* dialog, bool needBg, bool isFixed, MonoObject* parentDialog) {
    // Returns before the dialog is open: the view is made and OnCreate runs in a later OnFrame, so
    // an exception from the hook surfaces there and not in the calling script.
    self.Open(ToDialog(dialog), needBg, isFixed, ToDialog(parentDialog));
}
void UIManager_Close(UIManager& self, MonoObject* dialog) { self.Close(ToDialog(dialog)); }
// The name must hold a value, as operator* on the optional does not test for one. The same rule
// applies to the other calls by type name.
void UIManager_CloseTypeName(UIManager& self, std::optional<std::string> typeName) { self.CloseType(*typeName); }
// Null has two meanings here: the dialog is not listed, or it is a host dialog, which is not
// handed back. IsOpen tells the two apart.
MonoObject* UIManager_Find(UIManager& self, MonoObject* dialog) { return ToManaged(self.Find(ToDialog(dialog))); }
MonoObject* UIManager_FindTypeName(UIManager& self, std::optional<std::string> typeName) {
    return ToManaged(self.FindType(*typeName));
}
bool UIManager_IsOpen(UIManager& self, MonoObject* dialog) { return self.IsOpen(ToDialog(dialog)); }
bool UIManager_IsOpenTypeName(UIManager& self, std::optional<std::string> typeName) {
    return self.IsOpenType(*typeName);
}
// Works at once, unlike Close, and leaves the command queue alone: an open still waiting there can
// run afterwards.
void UIManager_CloseAll(UIManager& self, bool keepFixed) { self.CloseAll(keepFixed); }
// The running command has already left the queue, so 0 can also mean that the last transition is
// still playing.
int32_t UIManager_get_CmdQueueCount(UIManager& self) { return self.CmdQueueCount(); }
std::shared_ptr<Pirel::UIComponent> UIManager_get_Root(UIManager& self) { return self.Root(); }
MonoObject* UIManager_DialogObjects(UIManager& self) {
    const auto& list = self.Dialogs();
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_object_class(), list.size());
    // Keeps the manager's order, bottom to top. A host dialog leaves a null slot, so the indexes
    // match those of Dialogs().
    for (size_t i = 0; i < list.size(); ++i) mono_array_setref(a, i, ToManaged(list[i]->Dialog()));
    return reinterpret_cast<MonoObject*>(a);
}

MonoObject* UIManager_get_Dialogs(UIManager& self) {
    // Hands out the records and not the dialog objects, so host dialogs can be seen here too, with
    // their type name and view, although their Dialog reads as null.
    return BindSupport::NewProxyList("Vantor.Kandu.UI.DialogInfo", self.Dialogs());
}
std::shared_ptr<Audio::AudioManager> UIManager_get_AudioPlayer(UIManager& self) { return self.AudioPlayer; }
// Null is allowed and turns the sounds off, since PlaySound tests both the player and the clip.
void UIManager_set_AudioPlayer(UIManager& self, std::shared_ptr<Audio::AudioManager> value) {
    self.AudioPlayer = std::move(value);
}
std::shared_ptr<Engine::AudioClip> UIManager_get_OpenDialogAudio(UIManager& self) { return self.OpenDialogAudio; }
void UIManager_set_OpenDialogAudio(UIManager& self, std::shared_ptr<Engine::AudioClip> value) {
    self.OpenDialogAudio = std::move(value);
}
std::shared_ptr<Engine::AudioClip> UIManager_get_CloseDialogAudio(UIManager& self) { return self.CloseDialogAudio; }
void UIManager_set_CloseDialogAudio(UIManager& self, std::shared_ptr<Engine::AudioClip> value) {
    self.CloseDialogAudio = std::move(value);
}

MonoObject* DialogInfo_get_Dialog(UI::DialogInfo& self) { return ToManaged(self.Dialog()); }
std::optional<std::string> DialogInfo_get_TypeName(UI::DialogInfo& self) { return self.TypeName(); }
std::shared_ptr<Pirel::UIComponent> DialogInfo_get_View(UI::DialogInfo& self) { return self.View; }
bool DialogInfo_get_NeedBg(UI::DialogInfo& self) { return self.NeedBg; }
bool DialogInfo_get_IsFixed(UI::DialogInfo& self) { return self.IsFixed; }
// Filled in when the open command runs; null if no parent was given or it was not listed at that
// time.
std::shared_ptr<UI::DialogInfo> DialogInfo_get_ParentDialog(UI::DialogInfo& self) { return self.ParentDialog; }

// ---------------------------------------------------------------- SceneUIManager

std::shared_ptr<SceneUIManager> SceneUIManager_New(std::optional<std::string> name, std::optional<std::string> package) {
    return SceneUIManager::Create(*name, *package);
}
MonoObject* SceneUIManager_Open(SceneUIManager& self, Engine::Vector3 gpos, float height, MonoObject* dialog,
                                MonoObject* owner, bool closeOther) {
    // Unlike UIManager_Open, this hands a dialog back to the caller, or null if it is a host
    // dialog.
    return ToManaged(self.Open(gpos, height, ToDialog(dialog), ToOwner(owner), closeOther));
}
void SceneUIManager_Close(SceneUIManager& self, MonoObject* dialog) { self.Close(ToDialog(dialog)); }
void SceneUIManager_CloseWithOwner(SceneUIManager& self, MonoObject* owner) { self.CloseWithOwner(ToOwner(owner)); }
bool SceneUIManager_CloseOperationDialog(SceneUIManager& self, MonoObject* entity) {
    return self.CloseOperationDialog(ToOwner(entity));
}
void SceneUIManager_CloseAll(SceneUIManager& self) { self.CloseAll(); }
MonoObject* SceneUIManager_get_CurrentOPDialog(SceneUIManager& self) { return ToManaged(self.CurrentOPDialog()); }
void SceneUIManager_set_Touchable(SceneUIManager& self, bool value) { self.SetTouchable(value); }
void SceneUIManager_set_Visible(SceneUIManager& self, bool value) { self.SetVisible(value); }

// ---------------------------------------------------------------- rich text

namespace {
namespace RT = Vantor::Kandu::UI::RichText;
using LinkHandler = ::Vantor::Delegate<void(std::shared_ptr<Engine::Transform>, std::string)>;
// The one script delegate scripts last stored into LINK_EVENT, as one listener of it.
LinkHandler& LinkSlot() {
    // One slot for the whole process, matching LINK_EVENT, which is static as well. It keeps the
    // handler last added so that the setter can later remove that same one.
    static LinkHandler h;
    return h;
}
}  // namespace

std::shared_ptr<RT::LinkParser> LinkParser_New(Engine::Color color, std::shared_ptr<Engine::Sprite> bgImage) {
    return std::make_shared<RT::LinkParser>(color, std::move(bgImage));
}
std::shared_ptr<RT::EmoticonParser> EmoticonParser_New() { return std::make_shared<RT::EmoticonParser>(); }
void EmoticonParser_AddImage(RT::EmoticonParser& self, std::optional<std::string> name,
                             std::shared_ptr<Engine::Sprite> image, int32_t width, int32_t height) {
    self.AddImage(*name, std::move(image), width, height);
}
std::shared_ptr<RT::RichTextCom> RichTextCom_New(std::shared_ptr<Engine::GameObject> go) {
    return go->AddComponent<RT::RichTextCom>();
}
std::optional<std::string> RichTextCom_get_text(RT::RichTextCom& self) { return self.text(); }
void RichTextCom_set_text(RT::RichTextCom& self, std::optional<std::string> value) {
    self.setText(value.value_or(std::string()));
}
int32_t RichTextCom_get_fontSize(RT::RichTextCom& self) { return self.fontSize(); }
void RichTextCom_set_fontSize(RT::RichTextCom& self, int32_t value) { self.setFontSize(value); }
void RichTextCom_AddParser(RT::RichTextCom& self, std::shared_ptr<RT::IRichTextParser> parser) {
    self.AddParser(std::move(parser));
}
MonoObject* RichTextCom_get_LINK_EVENT() {
    // The slot alone would not do: when the event has no listeners the answer is null, even if the
    // slot still holds a handler.
    return RT::RichTextCom::LINK_EVENT().Count() ? ScriptTarget(LinkSlot()) : nullptr;
}
void RichTextCom_set_LINK_EVENT(MonoObject* value) {
    // Replaces and does not add: after storing A and then B, just B is called. The old handler is
    // taken off while the slot still identifies it, then the slot is emptied, so storing null ends
    // with no script listener in place.
    auto& slot = LinkSlot();
    if (slot) RT::RichTextCom::LINK_EVENT().RemoveListener(slot);
    slot = nullptr;
    if (!value) return;
    // Two std::function objects cannot be compared, so the key goes into the handler beside the
    // function to give it an identity. The lambda holds the same key, which keeps it alive as long
    // as the function can be called.
    auto key = std::make_shared<const ScriptDelegateKey>(value);
    std::function<void(std::shared_ptr<Engine::Transform>, std::string)> fn =
        [key](std::shared_ptr<Engine::Transform> t, std::string link) {
            void* args[2] = {t ? HostObjects::Wrap(t) : nullptr, Mono::ToMonoString(link)};
            key->Call(args);
        };
    slot = LinkHandler(std::move(fn), key);
    RT::RichTextCom::LINK_EVENT().AddListener(slot);
}

// ---------------------------------------------------------------- effects

namespace {
// A null delegate gives an empty function, which the receiver can test for; wrapping it regardless
// would look like a real callback. The lambda holds its own copy of d, so the callback can come
// after the binding has returned.
std::function<void()> ActionOf(MonoObject* del) {
    auto d = HostDelegate<>(del);
    if (!d) return nullptr;
    return [d] { d(); };
}
std::shared_ptr<Engine::Graphic> GraphicOf(const std::shared_ptr<Engine::GameObject>& go) {
    return go ? go->GetComponent<Engine::Graphic>() : nullptr;
}
}  // namespace

std::shared_ptr<Vantor::Kandu::Effect::ImageFlashEffect> ImageFlashEffect_New(std::shared_ptr<Engine::GameObject> go) {
    return std::make_shared<Vantor::Kandu::Effect::ImageFlashEffect>(go);
}
std::shared_ptr<Vantor::Kandu::Effect::ImageFlashEffect> ImageFlashEffect_StartEffect(
    Vantor::Kandu::Effect::ImageFlashEffect& self) {
    self.StartEffect();
    // Works because ImageFlashEffect_New makes the effect as a shared_ptr. Handing back the same
    // effect lets a script start it and keep it in one expression.
    return self.shared_from_this();
}
void ImageFlashEffect_StopEffect(Vantor::Kandu::Effect::ImageFlashEffect& self) { self.StopEffect(); }

void ShaderUtils_SetUVFramesShader4Image(std::shared_ptr<Engine::GameObject> go, std::shared_ptr<Engine::Sprite> sprite,
                                         int32_t frameWidth, int32_t frameHeight, int32_t frameCount,
                                         float frameInterval, int32_t playTimes, MonoObject* callback) {
    Vantor::Kandu::Shader::ShaderUtils::SetUVFramesShader4Image(go, std::move(sprite), frameWidth, frameHeight,
                                                                 frameCount, frameInterval, playTimes,
                                                                 ActionOf(callback));
}
void ShaderUtils_SetUVFramesShader4RawImage(std::shared_ptr<Engine::GameObject> go,
                                            std::shared_ptr<Engine::Texture2D> texture, int32_t frameWidth,
                                            int32_t frameHeight, int32_t frameCount, float frameInterval,
                                            int32_t playTimes, MonoObject* callback) {
    Vantor::Kandu::Shader::ShaderUtils::SetUVFramesShader4RawImage(go, std::move(texture), frameWidth, frameHeight,
                                                                    frameCount, frameInterval, playTimes,
                                                                    ActionOf(callback));
}
void ShaderUtils_ReplayUVFrames(std::shared_ptr<Engine::GameObject> go, int32_t playTimes, MonoObject* callback) {
    // ReplayUVFrames takes the Graphic and not the game object, so it is looked up here; a null
    // object gives a null Graphic, which is passed on.
    Vantor::Kandu::Shader::ShaderUtils::ReplayUVFrames(GraphicOf(go), playTimes, ActionOf(callback));
}

}  // namespace Vantor::Kandu::IL::Bind

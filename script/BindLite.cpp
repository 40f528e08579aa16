// The C++ side of the bound foundation and engine members (MsgData, CSVData, Application,
// the dispatcher and the text, time and byte helpers).
#include "BindingsGen.h"
#include "script/BindSupport.h"
#include <cstring>

#include "script/HostObjects.h"
#include "lite/IOUtils.h"
#include "script/Marshal.h"
#include "script/Mono.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

namespace {
// The names and texts below are plain std::string on the host side, so null from a script is
// treated as "". Where null has a meaning of its own, the binding tests the optional before it
// gets here.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }
}  // namespace

std::shared_ptr<Vantor::Msg::MsgData> MsgData_New(std::optional<std::string> name) {
    return std::make_shared<Vantor::Msg::MsgData>(Text(name));
}
std::optional<std::string> MsgData_get_Name(Vantor::Msg::MsgData& self) { return self.Name(); }
bool MsgData_HasData(Vantor::Msg::MsgData& self, std::optional<std::string> propName) {
    return self.HasData(Text(propName));
}
std::optional<std::string> MsgData_GetString(Vantor::Msg::MsgData& self, std::optional<std::string> propName) {
    return self.GetString(Text(propName));
}
int32_t MsgData_GetInt(Vantor::Msg::MsgData& self, std::optional<std::string> propName) {
    return self.GetInt(Text(propName));
}
void MsgData_SetData(Vantor::Msg::MsgData& self, std::optional<std::string> propName, std::optional<std::string> value) {
    // Null is stored through the nullptr overload, so a property set to null stays distinct from
    // one set to "". Passing the value through Text would merge the two.
    if (value) self.SetData(Text(propName), *value);
    else self.SetData(Text(propName), nullptr);
}
void MsgData_SetData_2(Vantor::Msg::MsgData& self, std::optional<std::string> propName, int32_t value) {
    self.SetData(Text(propName), value);
}

std::shared_ptr<Vantor::Data::CSVData> CSVData_New(std::optional<std::string> str, int32_t startLine,
                                                    int32_t columnNameLine) {
    return std::make_shared<Vantor::Data::CSVData>(Text(str), startLine, columnNameLine);
}
int32_t CSVData_get_Length(Vantor::Data::CSVData& self) { return self.Length(); }
std::optional<std::string> CSVData_GetString(Vantor::Data::CSVData& self, int32_t x, std::optional<std::string> name) {
    return self.GetString(x, Text(name));
}
int32_t CSVData_GetInt(Vantor::Data::CSVData& self, int32_t x, std::optional<std::string> name) {
    return self.GetInt(x, Text(name));
}

void Application_Quit() { Engine::Application::Quit(); }
std::optional<std::string> Application_get_dataFolder() { return Engine::Application::dataFolder(); }

}  // namespace Vantor::Kandu::IL::Bind

namespace Vantor::Kandu::IL::Bind {

// ---- Text, column-letter, time and byte helpers

bool StringUtils_IsUnsignedInt(std::optional<std::string> value) {
    // Null is answered with false here, and the host check runs on real text alone.
    return value && Vantor::Utils::StringUtils::IsUnsignedInt(*value);
}
int32_t StringUtils_ToInt(std::optional<std::string> value, int32_t defaultValue) {
    // Null takes the same path as "", together with the caller's default value.
    return Vantor::Utils::StringUtils::ToInt(value.value_or(std::string()), defaultValue);
}
std::optional<std::string> LangUtils_NumToLetter(int32_t value) { return vantor::utils::LangUtils::NumToLetter(value); }
int32_t LangUtils_LetterToNum(std::optional<std::string> value) {
    return vantor::utils::LangUtils::LetterToNum(value.value_or(std::string()));
}
int64_t TimeUtils_GetMSTimeStamp() { return Vantor::Utils::TimeUtils::GetMSTimeStamp(); }
int32_t TimeUtils_GetTimeStamp() { return Vantor::Utils::TimeUtils::GetTimeStamp(); }
std::optional<std::string> TimeUtils_GetLocalTimeStr(std::optional<std::string> format, int32_t timeStamp) {
    return Vantor::Utils::TimeUtils::GetLocalTimeStr(format.value_or(std::string()), timeStamp);
}
std::optional<std::string> TimeUtils_GetTimeStr(std::optional<std::string> format, int32_t timeStamp) {
    return Vantor::Utils::TimeUtils::GetTimeStr(format.value_or(std::string()), timeStamp);
}
uint32_t DataUtils_WriteUintByte(uint32_t num, uint32_t pos, uint32_t value) {
    return Vantor::Utils::DataUtils::WriteUintByte(num, pos, value);
}
uint32_t DataUtils_ReadUintByte(uint32_t num, uint32_t pos) { return Vantor::Utils::DataUtils::ReadUintByte(num, pos); }

}  // namespace Vantor::Kandu::IL::Bind

// ---- Zip archives

namespace Vantor::Kandu::IL::Bind {

namespace {
// The vector is moved into shared storage that ScriptValue can carry, so the buffer is not copied
// on its way to ToManaged. This function has no null result: callers that can have no bytes at all
// must test for that first and return nullptr themselves.
MonoObject* BytesOut(std::vector<uint8_t> bytes) {
    return ToManaged(ScriptValue(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))));
}
// The script callback with the open archive; the script's handle reads as no archive
// once the callback has returned (or failed).
Vantor::Utils::ZipCallback ZipCallbackOf(MonoObject* del) {
    // A null delegate gives an empty callback, so the host sees that there is nothing to call.
    if (!del) return nullptr;
    // The lambda becomes a copyable callback, so the key is held by shared_ptr and the copies
    // share one key.
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    return [key](Vantor::Utils::ZipArchive* zip) {
        // A new handle is made for each call. The script's wrapper shares it, so clearing zip
        // through this pointer is seen by a script that kept the object.
        auto handle = std::make_shared<ZipHandle>(ZipHandle{zip});
        // The clearing sits in a destructor so that it also happens while an exception from
        // key->Call unwinds. The handle has no ownership of the archive, so a pointer left in it
        // could outlive what it points to.
        struct Close {
            ZipHandle& h;
            ~Close() { h.zip = nullptr; }
        } close{*handle};
        // The close guard is declared after handle and is therefore destroyed first, which keeps
        // its reference valid. An object argument is passed to the script as the object pointer
        // itself, in an array with one entry per parameter.
        void* args[1] = {HostObjects::Wrap(handle)};
        key->Call(args);
    };
}
// A null handle and a handle whose callback has ended both give nullptr, so the host functions
// below see one case, no archive.
Vantor::Utils::ZipArchive* ZipOf(const std::shared_ptr<ZipHandle>& h) { return h ? h->zip : nullptr; }
}  // namespace

MonoObject* ZipUtils_Create(MonoObject* data, MonoObject* callback) {
    // BytesIn keeps null apart from an empty array. Null data starts from the overload without
    // input, while an array of length 0 still goes to the overload that takes existing bytes.
    auto bytes = BindSupport::BytesIn(data);
    return BytesOut(bytes ? Vantor::Utils::ZipUtils::Create(*bytes, ZipCallbackOf(callback))
                          : Vantor::Utils::ZipUtils::Create(ZipCallbackOf(callback)));
}
MonoObject* ZipUtils_Create_2(MonoObject* callback) {
    // Gives the same result as ZipUtils_Create with null data.
    return BytesOut(Vantor::Utils::ZipUtils::Create(ZipCallbackOf(callback)));
}
void ZipUtils_Create_3(std::optional<std::string> filename, MonoObject* callback) {
    Vantor::Utils::ZipUtils::Create(filename.value_or(std::string()), ZipCallbackOf(callback));
}
MonoObject* ZipUtils_ReadBin(std::shared_ptr<ZipHandle> zip, std::optional<std::string> path) {
    auto bytes = Vantor::Utils::ZipUtils::ReadBin(ZipOf(zip), path.value_or(std::string()));
    // No result reaches the script as null, and a result of 0 bytes as an empty array, so a script
    // can tell the two apart.
    return bytes ? BytesOut(std::move(*bytes)) : nullptr;
}
void ZipUtils_AddFile(std::shared_ptr<ZipHandle> zip, std::optional<std::string> path, std::optional<std::string> filename) {
    Vantor::Utils::ZipUtils::AddFile(ZipOf(zip), path.value_or(std::string()), filename.value_or(std::string()));
}
void ZipUtils_AddDir(std::shared_ptr<ZipHandle> zip, std::optional<std::string> dir, std::optional<std::string> prefix) {
    Vantor::Utils::ZipUtils::AddDir(ZipOf(zip), dir.value_or(std::string()), prefix.value_or(std::string()));
}
void ZipUtils_Unzip(std::optional<std::string> filename, std::optional<std::string> targetPath) {
    Vantor::Utils::ZipUtils::Unzip(filename.value_or(std::string()), targetPath.value_or(std::string()));
}
void ZipUtils_Unzip_2(MonoObject* data, std::optional<std::string> targetPath) {
    // Unlike in ZipUtils_Create, null has no separate meaning here and is unpacked as zero bytes.
    auto bytes = BindSupport::BytesIn(data).value_or(std::vector<uint8_t>());
    Vantor::Utils::ZipUtils::Unzip(bytes, targetPath.value_or(std::string()));
}

}  // namespace Vantor::Kandu::IL::Bind

// ---- File-system facade

namespace Vantor::Kandu::IL::Bind {

namespace {
using Vantor::Utils::IOUtils;
// A null path or pattern is passed to the host as "", and the host function decides what that
// means.
std::string Path(const std::optional<std::string>& s) { return s.value_or(std::string()); }
// Builds a script string array with one element per entry in the same order. An empty vector gives
// an array of length 0, not null.
MonoObject* TextsOut(const std::vector<std::string>& v) {
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_string_class(), v.size());
    // References are stored with mono_array_setref because the collector has to be told about
    // them; a plain write into the array could hide a new string from it.
    for (size_t i = 0; i < v.size(); ++i) mono_array_setref(a, i, Mono::ToMonoString(v[i]));
    // A Mono array starts with the ordinary object header, which makes this cast valid.
    return reinterpret_cast<MonoObject*>(a);
}
}  // namespace

bool IOUtils_ExistFile(std::optional<std::string> filename) { return IOUtils::ExistFile(Path(filename)); }
bool IOUtils_ExistDir(std::optional<std::string> path) { return IOUtils::ExistDir(Path(path)); }
bool IOUtils_DeleteFile(std::optional<std::string> filename) { return IOUtils::DeleteFile(Path(filename)); }
bool IOUtils_CreateDir(std::optional<std::string> path) { return IOUtils::CreateDir(Path(path)); }
bool IOUtils_DeleteDir(std::optional<std::string> path) { return IOUtils::DeleteDir(Path(path)); }
MonoObject* IOUtils_FindFiles(std::optional<std::string> path, bool recursive, std::optional<std::string> pattern) {
    // FindFiles gives a list in every case, so a search without matches returns an empty array.
    return TextsOut(IOUtils::FindFiles(Path(path), recursive, Path(pattern)));
}
MonoObject* IOUtils_FindDirs(std::optional<std::string> path, bool recursive, std::optional<std::string> pattern) {
    auto dirs = IOUtils::FindDirs(Path(path), recursive, Path(pattern));
    // FindDirs can also give no list at all. That becomes null, while a list without entries
    // becomes an empty array.
    return dirs ? TextsOut(*dirs) : nullptr;
}
int64_t IOUtils_FileSize(std::optional<std::string> filename) { return IOUtils::FileSize(Path(filename)); }
std::optional<std::string> IOUtils_ReadTextFile(std::optional<std::string> filename, bool bom) {
    return IOUtils::ReadTextFile(Path(filename), bom);
}
MonoObject* IOUtils_ReadFile(std::optional<std::string> filename) {
    auto bytes = IOUtils::ReadFile(Path(filename));
    // An empty file that was read gives an array of length 0, and null is kept for a read that
    // gave nothing. IOUtils_ReadLZMAFile has no such null case.
    return bytes ? BytesOut(std::move(*bytes)) : nullptr;
}
MonoObject* IOUtils_ReadLZMAFile(std::optional<std::string> filename) { return BytesOut(IOUtils::ReadLZMAFile(Path(filename))); }
void IOUtils_WriteTextFile(std::optional<std::string> filename, std::optional<std::string> text, bool bom) {
    // The view points into the parameter text, which lives until the host call has returned. Null
    // text stays an empty optional, so the host can treat it differently from "".
    std::optional<std::string_view> t;
    if (text) t = *text;
    IOUtils::WriteTextFile(Path(filename), t, bom);
}
void IOUtils_WriteFile(std::optional<std::string> filename, MonoObject* data) {
    // Here null and an empty array are the same: both hand zero bytes to the host.
    // IOUtils_WriteTextFile, in contrast, passes null on as null.
    IOUtils::WriteFile(Path(filename), BindSupport::BytesIn(data).value_or(std::vector<uint8_t>()));
}
void IOUtils_WriteLZMAFile(std::optional<std::string> filename, MonoObject* data) {
    IOUtils::WriteLZMAFile(Path(filename), BindSupport::BytesIn(data).value_or(std::vector<uint8_t>()));
}
bool IOUtils_CopyFile(std::optional<std::string> srcFile, std::optional<std::string> dstFile, bool overwrite) {
    return IOUtils::CopyFile(Path(srcFile), Path(dstFile), overwrite);
}
bool IOUtils_MoveFile(std::optional<std::string> srcFile, std::optional<std::string> dstFile, bool overwrite) {
    return IOUtils::MoveFile(Path(srcFile), Path(dstFile), overwrite);
}
bool IOUtils_MoveDir(std::optional<std::string> srcPath, std::optional<std::string> dstPath, bool overwrite) {
    return IOUtils::MoveDir(Path(srcPath), Path(dstPath), overwrite);
}

}  // namespace Vantor::Kandu::IL::Bind

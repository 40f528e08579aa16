/*
 * Starts the managed runtime, loads the binding assembly into it and keeps the set of images that
 * count as script code. The first Get() runs the constructor, which goes in a fixed order: domain,
 * internal calls, binding assembly, helper methods; a missing domain, assembly or helper throws.
 * Script assemblies go through the same LoadAssembly, whose byte buffers are held in keep_ because
 * the runtime reads them in place. ScvDomain then marks its images with AddScriptImage, and that
 * is what IsScriptClass tests.
 */
#include "script/ScriptRuntime.h"

#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "BindingsGen.h"
#include "core/VantorEngine.h"
#include "lite/Log.h"
#include "lite/SystemClock.h"

#ifndef VANTOR_BINDINGS_DLL
#define VANTOR_BINDINGS_DLL "Vantor.Bindings.dll"
#endif

namespace Vantor::Kandu::IL {

namespace {
std::string& BindingsPath() {
    static std::string p;
    return p;
}
std::atomic<bool> g_started{false};
std::atomic<int32_t> g_mainThread{0};

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}
}  // namespace

void ScriptRuntime::SetBindingsPath(std::string path) { BindingsPath() = std::move(path); }
bool ScriptRuntime::Started() noexcept { return g_started.load(); }

// The static is built once, and re-entering its construction is undefined, so nothing the
// constructor calls may call Get().
ScriptRuntime& ScriptRuntime::Get() {
    static ScriptRuntime rt;
    return rt;
}

// Until the engine core is up, the thread that ran the constructor counts as main; before that no
// thread does. detail::OnMainThread differs: it answers true on any thread while the core isn't
// started.
bool ScriptRuntime::OnMainThread() noexcept {
    if (Core::VantorEngine::IsInited()) return Core::VantorEngine::IsMainThread();
    return g_started && Vantor::Sys::CurrentThreadId() == g_mainThread.load();
}

void ScriptRuntime::AddInternalCall(const char* name, const void* fn) { mono_add_internal_call(name, fn); }

ScriptRuntime::ScriptRuntime() {
    // On a native crash the runtime prints its report (native and managed stacks, the
    // threads) to the standard output, where the console log goes; without this it also
    // leaves report files in whatever folder the process works in.
    ::setenv("MONO_CRASH_NOFILE", "1", 1);
    mono_config_parse(nullptr);
    // Debug support comes before the domain, so that symbols can be attached to the images loaded
    // later.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    domain_ = mono_jit_init_version("Vantor", "v4.0.30319");
    if (!domain_) throw std::runtime_error("The script runtime did not start");
    g_started = true;
    g_mainThread = Vantor::Sys::CurrentThreadId();
    Bind::RegisterGeneratedBindings();

    std::string path = BindingsPath();
    if (path.empty()) {
        const char* env = std::getenv("VANTOR_BINDINGS_DLL");
        // A variable that is set but empty counts as unset.
        path = env && *env ? env : VANTOR_BINDINGS_DLL;
    }
    std::vector<uint8_t> dll, mdb;
    if (!ReadFile(path, dll)) throw std::runtime_error("Cannot read the binding assembly " + path);
    // Symbols are optional: for a/b.dll the file a/b.dll.mdb is tried, and without it the assembly
    // loads with no symbols.
    bool hasMdb = ReadFile(path + ".mdb", mdb);
    std::string error;
    binding_ = LoadAssembly(std::move(dll), hasMdb ? &mdb : nullptr, "Vantor.Bindings.dll", &error);
    if (!binding_) throw std::runtime_error("Cannot load the binding assembly " + path + ": " + error);

    MonoClass* host = BindingClass("Vantor.Kandu.IL", "ScriptHost");
    if (!host) throw std::runtime_error("The binding assembly lacks Vantor.Kandu.IL.ScriptHost");
    describe_ = mono_class_get_method_from_name(host, "Describe", 1);
    makeException_ = mono_class_get_method_from_name(host, "MakeException", 4);
    stackText_ = mono_class_get_method_from_name(host, "StackText", 0);
    objectText_ = mono_class_get_method_from_name(host, "ObjectText", 1);
    if (!describe_ || !makeException_ || !stackText_ || !objectText_)
        throw std::runtime_error("The binding assembly's ScriptHost is incomplete");
}

MonoClass* ScriptRuntime::BindingClass(const char* ns, const char* name) const {
    return binding_ ? mono_class_from_name(binding_, ns, name) : nullptr;
}

MonoImage* ScriptRuntime::LoadAssembly(std::vector<uint8_t> dll, const std::vector<uint8_t>* symbols,
                                       const std::string& name, std::string* error, std::span<const uint8_t> bytes) {
    if (bytes.empty()) bytes = dll;
    if (bytes.empty()) {
        if (error) *error = "empty assembly data";
        return nullptr;
    }
    // Only dll is kept alive, so a span reaching outside it could point to freed memory later.
    // With a 100-byte dll, offset 40 and size 60 pass, size 61 fails.
    if (bytes.data() < dll.data() || bytes.data() + bytes.size() > dll.data() + dll.size()) {
        if (error) *error = "assembly data outside its buffer";
        return nullptr;
    }
    // The open call takes a 32-bit length, and a larger size would be cut short by the cast.
    if (bytes.size() > UINT32_MAX) {
        if (error) *error = "assembly data too large";
        return nullptr;
    }
    // The image is read in place (no copy by the runtime): its bytes stay in keep_ (a
    // moved vector keeps its buffer, so `bytes` still points into it).
    keep_.push_back(std::move(dll));
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = mono_image_open_from_data_with_name(reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                                                           static_cast<uint32_t>(bytes.size()), 0, &status, 0,
                                                           name.c_str());
    if (!image || status != MONO_IMAGE_OK) {
        if (error) *error = mono_image_strerror(status);
        // The image goes before the bytes it reads from; the last entry of keep_ is still the one
        // pushed above.
        if (image) mono_image_close(image);
        keep_.pop_back();
        return nullptr;
    }
    if (symbols && !symbols->empty()) {
        keep_.push_back(*symbols);
        // Growth of keep_ moves the inner vectors but not their heap buffers, so sym.data() stays
        // valid after later pushes.
        std::vector<uint8_t>& sym = keep_.back();
        mono_debug_open_image_from_memory(image, sym.data(), static_cast<int>(sym.size()));
    }
    MonoAssembly* assembly = mono_assembly_load_from_full(image, name.c_str(), &status, 0);
    if (!assembly || status != MONO_IMAGE_OK) {
        if (error) *error = mono_image_strerror(status);
        mono_image_close(image);
        return nullptr;
    }
    return image;
}

void ScriptRuntime::AddScriptImage(MonoImage* image) { scriptImages_.insert(image); }
bool ScriptRuntime::IsScriptImage(MonoImage* image) const { return scriptImages_.count(image) != 0; }
bool ScriptRuntime::IsScriptClass(MonoClass* k) const { return k && IsScriptImage(mono_class_get_image(k)); }

}  // namespace Vantor::Kandu::IL

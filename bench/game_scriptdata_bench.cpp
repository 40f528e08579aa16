// Tables of script records from CSV data: 10,000 lines of 20 columns into a script class.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "lite/CSVData.h"
#include "lite/Log.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"

using namespace Vantor::Kandu::IL;

namespace Vantor::Kandu::IL::Bind {
MonoObject* GameUtils_MakeScriptData(std::shared_ptr<Vantor::Data::CSVData> csv, MonoObject* type, int32_t idIndex,
                                     MonoObject* idType);
}

namespace {

std::string BuildDir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/')) + "/../";
}

std::vector<uint8_t> Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

ScrivoEnv& Env() {
    static std::shared_ptr<ScrivoEnv> env = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        ScriptRuntime::SetBindingsPath(BuildDir() + "scripts/Vantor.Bindings.dll");
        auto e = ScrivoEnv::New();
        auto dll = Read(BuildDir() + "tests/game/ApiScripts.dll");
        e->Load(dll, nullptr);
        return e;
    }();
    return *env;
}

std::shared_ptr<Vantor::Data::CSVData> Table() {
    std::string text;
    for (int c = 0; c < 20; ++c) text += (c ? ",f" : "f") + std::to_string(c);
    text += '\n';
    for (int r = 0; r < 10000; ++r) {
        for (int c = 0; c < 20; ++c) {
            if (c) text += ',';
            text += c % 4 == 3 ? "name" + std::to_string(r) : std::to_string(r + c) + (c % 4 ? ".5" : "");
        }
        text += '\n';
    }
    return std::make_shared<Vantor::Data::CSVData>(text, 1, 0);
}

}  // namespace

static void BM_MakeScriptData10000x20(benchmark::State& state) {
    auto& env = Env();
    MonoDomain* d = ScriptRuntime::Get().Domain();
    MonoClass* k = env.Domain->FindType("Zelk.Tarvo.ApiTest.Rec20");
    if (!k) return state.SkipWithError("no record class");
    auto csv = Table();
    for (auto _ : state) {
        MonoObject* type = reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(k)));
        MonoObject* idType = reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(mono_get_int32_class())));
        benchmark::DoNotOptimize(Bind::GameUtils_MakeScriptData(csv, type, 0, idType));
    }
}
BENCHMARK(BM_MakeScriptData10000x20)->Unit(benchmark::kMillisecond);

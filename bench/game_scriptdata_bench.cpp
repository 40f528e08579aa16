// Tables of records from CSV data: 10,000 lines of 20 columns into a script class, into a
// host record type (host code's own path), and into host records handed to scripts.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "bench/BenchFiles.h"
#include "game/ScriptData.h"
#include "lite/CSVData.h"
#include "lite/Log.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"

using namespace Vantor::Kandu::IL;

namespace Zelk::Tarvo::Game {
// The same shape of CSV text, 10,000 rows of 20 columns, is turned into records in three ways, and
// the text is built and parsed before the timing starts. The two script paths first call Env,
// which sets up the script environment once per process, and only then ask the runtime for its
// domain and classes. The host path needs no script environment, only a record type that maps
// column names to members. In all three, column 0 is the integer id, and it differs in every row.
void RegisterHostBindings();
}

namespace Vantor::Kandu::IL::Bind {
// Declared by hand, so the parameter types must match the definition or the program will not link.
// A changed return type would not be noticed.
MonoObject* GameUtils_MakeScriptData(std::shared_ptr<Vantor::Data::CSVData> csv, MonoObject* type, int32_t idIndex,
                                     MonoObject* idType);
}

namespace {

using VantorBench::BuildDir;

using VantorBench::Read;

ScrivoEnv& Env() {
    // The lambda runs on the first call only, and later benchmarks share the result. Its order
    // matters: the bindings path is set before the environment is made, and the host bindings are
    // registered before the script assembly is loaded.
    static std::shared_ptr<ScrivoEnv> env = [] {
        Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
        ScriptRuntime::SetBindingsPath(BuildDir() + "scripts/Vantor.Bindings.dll");
        auto e = ScrivoEnv::New();
        Zelk::Tarvo::Game::RegisterHostBindings();
        auto dll = Read(BuildDir() + "tests/game/ApiScripts.dll");
        e->Load(dll, nullptr);
        return e;
    }();
    return *env;
}

// Columns f0..f19 (int, float, double, string in turn), or other header names.
std::shared_ptr<Vantor::Data::CSVData> Table(const std::vector<std::string>& names = {}) {
    std::string text;
    // When names are given there must be at least 20 of them, since they are indexed by column
    // without a check.
    for (int c = 0; c < 20; ++c)
        text += (c ? "," : "") + (names.empty() ? "f" + std::to_string(c) : names[static_cast<size_t>(c)]);
    text += '\n';
    for (int r = 0; r < 10000; ++r) {
        for (int c = 0; c < 20; ++c) {
            if (c) text += ',';
            // The column number modulo 4 picks the kind of text: 0 a whole number, 1 and 2 a
            // number ending in .5, 3 a name. Row 7 starts 7,8.5,9.5,name7,11.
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
    // This must come before the loop, as the class is used there without another check.
    if (!k) return state.SkipWithError("no record class");
    auto csv = Table();
    for (auto _ : state) {
        // Both type objects are fetched in every round, so this is part of the time, though little
        // beside 200,000 cells.
        MonoObject* type = reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(k)));
        MonoObject* idType = reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(mono_get_int32_class())));
        benchmark::DoNotOptimize(Bind::GameUtils_MakeScriptData(csv, type, 0, idType));
    }
}
BENCHMARK(BM_MakeScriptData10000x20)->Unit(benchmark::kMillisecond);

namespace {

// A host record of the same shape as the script class.
struct HostRec20 {
    // The members are grouped by type, not by column. The column number modulo 4 decides: f6 is a
    // double, and row 7 gives it 13.5.
    int32_t f0 = 0, f4 = 0, f8 = 0, f12 = 0, f16 = 0;
    float f1 = 0, f5 = 0, f9 = 0, f13 = 0, f17 = 0;
    double f2 = 0, f6 = 0, f10 = 0, f14 = 0, f18 = 0;
    std::string f3, f7, f11, f15, f19;
};

const Zelk::Tarvo::Utils::HostRecordType& HostRec20Type() {
    // The chain runs once, on the first call, and the static reference keeps its result. Each name
    // must be paired with its own member: a swap of two members of one type would still compile
    // and would fill the wrong one.
    static const auto& t = Zelk::Tarvo::Utils::HostRecordType::Register<HostRec20>("Bench.HostRec20")
                               .AddField("f0", &HostRec20::f0).AddField("f1", &HostRec20::f1)
                               .AddField("f2", &HostRec20::f2).AddField("f3", &HostRec20::f3)
                               .AddField("f4", &HostRec20::f4).AddField("f5", &HostRec20::f5)
                               .AddField("f6", &HostRec20::f6).AddField("f7", &HostRec20::f7)
                               .AddField("f8", &HostRec20::f8).AddField("f9", &HostRec20::f9)
                               .AddField("f10", &HostRec20::f10).AddField("f11", &HostRec20::f11)
                               .AddField("f12", &HostRec20::f12).AddField("f13", &HostRec20::f13)
                               .AddField("f14", &HostRec20::f14).AddField("f15", &HostRec20::f15)
                               .AddField("f16", &HostRec20::f16).AddField("f17", &HostRec20::f17)
                               .AddField("f18", &HostRec20::f18).AddField("f19", &HostRec20::f19);
    return t;
}

}  // namespace

// Host code's path: 10,000 host records of 20 fields.
static void BM_MakeHostData10000x20(benchmark::State& state) {
    // Env is not called on this path, so the log is silenced here too; the benchmark may be run on
    // its own.
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    const auto& type = HostRec20Type();
    auto csv = Table();
    for (auto _ : state)
        benchmark::DoNotOptimize(Zelk::Tarvo::Utils::MakeHostData(csv.get(), &type, 0, Zelk::Tarvo::Utils::DataCell::Int));
}
BENCHMARK(BM_MakeHostData10000x20)->Unit(benchmark::kMillisecond);

// The scripts' path into a host type (the version record: ten of the twenty columns are
// its fields, the others are logged as missing), the records handed out as proxies.
static void BM_MakeScriptDataHostRecords10000x20(benchmark::State& state) {
    // Called only for its effect: the runtime must be set up before the lines below use it.
    Env();
    MonoDomain* d = ScriptRuntime::Get().Domain();
    MonoClass* k = ScriptRuntime::Get().BindingClass("Zelk.Tarvo.Data", "VerInfo");
    if (!k) return state.SkipWithError("no host record class");
    std::vector<std::string> names{"BuildVersion", "Name", "GameName", "GameID", "Target", "Company", "InitURL",
                                   "Version", "TimeStamp", "IsRelease"};
    // Ten filler names bring the list to the 20 that Table needs. The cell text follows the column
    // number, not the name, so GameID, in column 3, reads name0 in the first row.
    for (int c = 10; c < 20; ++c) names.push_back("x" + std::to_string(c));
    auto csv = Table(names);
    for (auto _ : state) {
        MonoObject* type = reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(k)));
        MonoObject* idType = reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(mono_get_int32_class())));
        benchmark::DoNotOptimize(Bind::GameUtils_MakeScriptData(csv, type, 0, idType));
    }
}
BENCHMARK(BM_MakeScriptDataHostRecords10000x20)->Unit(benchmark::kMillisecond);

// Localisation lookup: building a manager over a large table, and one lookup.
#include <benchmark/benchmark.h>

#include <string>

#include "lite/CSVData.h"
#include "lite/Log.h"
#include "ui/I18nManager.h"

namespace {

// 50,000 keys × 12 languages, the first data row naming the languages.
const Vantor::Data::CSVData& BigTable() {
    // Built once, on the first call, and shared by both I18n benchmarks. Each calls this before
    // its timed loop, so generating and parsing the text is not measured.
    static const Vantor::Data::CSVData table = [] {
        std::string text = "key";
        for (int l = 0; l < 12; ++l) text += ",l" + std::to_string(l);
        text += "\nlang";
        for (int l = 0; l < 12; ++l) text += ",Language " + std::to_string(l);
        text += '\n';
        for (int r = 0; r < 50000; ++r) {
            text += "ui_text_key_" + std::to_string(r);
            for (int l = 0; l < 12; ++l) text += ",Some localised text " + std::to_string(r) + " in " + std::to_string(l);
            text += '\n';
        }
        return Vantor::Data::CSVData(std::string_view(text), 1, 0);
    }();
    return table;
}

void BM_I18nBuild50kx12(benchmark::State& state) {
    const auto& table = BigTable();
    for (auto _ : state) {
        // The manager is built and destroyed inside the timed body, so each iteration measures
        // both. l7 is one of the header's columns l0 to l11.
        Vantor::Kandu::I18n::I18nManager m("l7", table, nullptr);
        benchmark::DoNotOptimize(m.Count());
    }
    state.SetLabel("50,000 rows x 12 languages");
}
BENCHMARK(BM_I18nBuild50kx12)->Unit(benchmark::kMillisecond);

void BM_I18nGetString(benchmark::State& state) {
    Vantor::Kandu::I18n::I18nManager m("l7", BigTable(), nullptr);
    std::vector<std::string> keys;
    // 7919 shares no factor with 50000, so the 1,024 keys are distinct: i = 1 gives row 7919, i =
    // 7 gives 55433 % 50000 = 5433. Making them here keeps string building out of the timed loop.
    for (int i = 0; i < 1024; ++i) keys.push_back("ui_text_key_" + std::to_string((i * 7919) % 50000));
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index after 1,024 lookups, which works only because the key count is
        // a power of two.
        benchmark::DoNotOptimize(m.GetString(keys[i++ & 1023]));
    }
}
BENCHMARK(BM_I18nGetString);

}  // namespace

// ---------------------------------------------------------------- dialogs and scene views

#include <utility>

#include "platform/PirelUI.h"
#include "ui/SceneUIManager.h"
#include "ui/UIManager.h"

namespace {

// N is unused in the body; it makes each instantiation a separate type, so 100 values give 100
// dialog types.
template <int N>
struct BenchDialog : Vantor::Kandu::UI::IDialog {
    void OnCreate(const std::shared_ptr<Pirel::UIComponent>&) override {}
    void OnDestroy() override {}
};

template <int... N>
std::vector<Vantor::Kandu::UI::DialogRef> MakeDialogs(std::integer_sequence<int, N...>) {
    return {Vantor::Kandu::UI::DialogRef::Of(std::make_shared<BenchDialog<N>>())...};
}

// 100 opens and 100 closes of distinct dialog types, one command a frame: the manager's
// own work per frame.
void BM_DialogQueuePerFrame(benchmark::State& state) {
    Vantor::Sys::Log::LogLevel = Vantor::Sys::LogType::Error;
    Pirel::UIRoot::Reset();
    std::string pkg = R"({"name":"Game","components":[{"name":"Bg","children":[{"name":"bg"}]})";
    auto dialogs = MakeDialogs(std::make_integer_sequence<int, 100>());
    // Adds one component per dialog, named by its type. The leading comma is valid because Bg is
    // already in the list.
    for (auto& d : dialogs) pkg += R"(,{"name":")" + d.TypeName() + R"("})";
    pkg += "]}";
    Pirel::UIPackage::AddPackageFromText(pkg);
    auto parent = Pirel::UIComponent::Create("layer");
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto uim = std::make_shared<Vantor::Kandu::UI::UIManager>(parent, "Game", "Bg",
                                                                  Vantor::Kandu::UI::UIRect{0, 0, 1080, 1920});
        // All 200 commands are issued with the clock paused, so the loop on OnFrame below times
        // only the frames that work through them, until it returns a negative value.
        for (auto& d : dialogs) uim->Open(d);
        for (auto& d : dialogs) uim->Close(d);
        state.ResumeTiming();
        while (uim->OnFrame() >= 0) ++frames;
        state.PauseTiming();
        uim->Root()->Dispose();
        state.ResumeTiming();
    }
    // Time per iteration divided by this gives the manager's work per frame.
    state.counters["frames_per_iteration"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DialogQueuePerFrame)->Unit(benchmark::kMillisecond);

struct BenchView : Vantor::Kandu::SceneUI::ISceneUI {
    void OnInit(const std::shared_ptr<Pirel::UIComponent>&) override {}
    void OnDestroy() override {}
};

// Sorting 1,000 scene views, child indices included.
void BM_SceneViewSort1000(benchmark::State& state) {
    Pirel::UIRoot::Reset();
    Pirel::UIPackage::AddPackageFromText(R"({"name":"Scene","components":[{"name":"BenchView"}]})");
    auto sm = std::make_shared<Vantor::Kandu::SceneUI::SceneUIManager>("bench", "Scene");
    uint32_t seed = 7;
    for (int i = 0; i < 1000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Both coordinates fall in 0 to 49, so views can share a position. The fixed seed repeats
        // the same layout in each run: the first step gives seed 1025555898, hence x = 48 and y =
        // 27.
        float x = static_cast<float>(seed % 50), y = static_cast<float>((seed >> 8) % 50);
        sm->Open(Engine::Vector3(x, y, 0), 0, Vantor::Kandu::UI::DialogRef::Of(std::make_shared<BenchView>()), nullptr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Scramble the order again so that each sort has real work.
        auto& c = sm->Panel()->container();
        // GetChildAt(i) reads the order left by the earlier moves, and the target stays within 0
        // to 999: i = 2 goes to 15838 % 1000 = 838.
        for (int i = 0; i < 1000; ++i) c->SetChildIndex(c->GetChildAt(i), (i * 7919) % 1000);
        sm->Open(Engine::Vector3(1, 1, 0), 0, Vantor::Kandu::UI::DialogRef::Of(std::make_shared<BenchView>()), nullptr);
        state.ResumeTiming();
        sm->OnFrame();
        state.PauseTiming();
        // Balances the Open above, so the number of views does not grow from one iteration to the
        // next.
        sm->Close(sm->Dialogs().back()->Dialog);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SceneViewSort1000)->Unit(benchmark::kMicrosecond);

}  // namespace

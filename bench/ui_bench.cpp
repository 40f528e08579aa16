// Localisation lookup: building a manager over a large table, and one lookup.
#include <benchmark/benchmark.h>

#include <string>

#include "lite/CSVData.h"
#include "lite/Log.h"
#include "ui/I18nManager.h"

namespace {

// 50,000 keys × 12 languages, the first data row naming the languages.
const Vantor::Data::CSVData& BigTable() {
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
        Vantor::Kandu::I18n::I18nManager m("l7", table, nullptr);
        benchmark::DoNotOptimize(m.Count());
    }
    state.SetLabel("50,000 rows x 12 languages");
}
BENCHMARK(BM_I18nBuild50kx12)->Unit(benchmark::kMillisecond);

void BM_I18nGetString(benchmark::State& state) {
    Vantor::Kandu::I18n::I18nManager m("l7", BigTable(), nullptr);
    std::vector<std::string> keys;
    for (int i = 0; i < 1024; ++i) keys.push_back("ui_text_key_" + std::to_string((i * 7919) % 50000));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.GetString(keys[i++ & 1023]));
    }
}
BENCHMARK(BM_I18nGetString);

}  // namespace

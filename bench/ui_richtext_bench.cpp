// Rich text: parse and mesh build of a long chat text with many links and emoticons.
#include <benchmark/benchmark.h>

#include "engine/Object.h"
#include "engine/Player.h"
#include "engine/Transform.h"
#include "ui/RichText.h"

using namespace Vantor::Kandu::UI::RichText;

namespace {

// About `chars` UTF-16 units with `elements` pieces of markup (links and emoticons alternating).
std::string ChatText(size_t chars, int elements) {
    std::string s;
    const size_t plain = chars / static_cast<size_t>(elements);
    for (int i = 0; i < elements; ++i) {
        while (s.size() < plain * static_cast<size_t>(i)) s += "word ";
        if (i % 2 == 0) s += "<a href=item" + std::to_string(i) + ">Sword</a> ";
        else s += "{smile} ";
    }
    while (s.size() < chars) s += "word ";
    return s;
}

void BM_RichTextParseAndMesh(benchmark::State& state) {
    auto go = Engine::GameObject::Create("chat");
    auto com = go->AddComponent<RichTextCom>();
    com->rectTransform()->setSize(Engine::Vector2(600, 4000));
    auto emo = std::make_shared<EmoticonParser>();
    emo->AddImage("smile", nullptr, 40, 32);
    com->AddParsers({std::make_shared<LinkParser>(Engine::Color(0, 0, 1, 1)), emo});
    const std::string a = ChatText(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string b = a + " ";
    bool flip = false;
    for (auto _ : state) {
        com->setText(flip ? a : b);  // a new text: parsed again
        flip = !flip;
        com->Rebuild();
        benchmark::DoNotOptimize(com->vertices().data());
    }
    state.counters["elements"] = static_cast<double>(com->Elements().size());
    state.counters["vertices"] = static_cast<double>(com->vertices().size());
    Engine::Player::Reset();
}
BENCHMARK(BM_RichTextParseAndMesh)->Args({10000, 500})->Unit(benchmark::kMicrosecond);

}  // namespace

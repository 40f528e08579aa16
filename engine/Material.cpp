/*
 * Keeps shaders by name, and the numbers and passes of materials. Shader::Find creates a shader on
 * the first request and gives the same one for that name afterwards. Material notes which setter
 * wrote a property so either getter can answer, and holds passes in a list indexed by pass number.
 */
#include "engine/Material.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace Engine {

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<Shader>> shaders;
    // The map is shared by all callers, and its entries keep shaders alive after their last user
    // lets go.
    std::lock_guard<std::mutex> g(lock);
    std::string key(name);
    auto& s = shaders[key];
    if (!s) {
        s = std::make_shared<Shader>();
        s->setName(key);
    }
    return s;
}

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
    setName(shader_ ? shader_->name() : std::string());
}

void Material::setShader(std::shared_ptr<Shader> s) { shader_ = std::move(s); }

void Material::SetFloat(std::string_view name, float value) {
    auto it = props_.find(name);
    if (it == props_.end()) it = props_.emplace(std::string(name), Value{}).first;
    it->second = Value{false, 0, value};
}

void Material::SetInt(std::string_view name, int32_t value) {
    auto it = props_.find(name);
    if (it == props_.end()) it = props_.emplace(std::string(name), Value{}).first;
    // The exact integer is kept beside the float, which rounds large values: 16777217 reads as
    // 16777216 through GetFloat.
    it->second = Value{true, value, static_cast<float>(value)};
}

float Material::GetFloat(std::string_view name) const {
    auto it = props_.find(name);
    return it == props_.end() ? 0.0f : it->second.f;
}

int32_t Material::GetInt(std::string_view name) const {
    auto it = props_.find(name);
    if (it == props_.end()) return 0;
    if (it->second.isInt) return it->second.i;
    float f = it->second.f;
    if (std::isnan(f)) return 0;
    // Casting a float outside the int32 range is undefined, so such values are clamped; others
    // lose their fraction, 2.9 to 2 and -2.9 to -2.
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

bool Material::HasProperty(std::string_view name) const { return props_.find(name) != props_.end(); }

}  // namespace Engine

void Engine::Material::SetPass(int index, PassFn pass) {
    if (index < 0) return;
    // Setting pass 2 first makes three entries; 0 and 1 stay empty, and GetPass gives null for
    // them.
    if (static_cast<size_t>(index) >= passes_.size()) passes_.resize(static_cast<size_t>(index) + 1);
    passes_[static_cast<size_t>(index)] = std::move(pass);
}

const Engine::Material::PassFn* Engine::Material::GetPass(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= passes_.size() || !passes_[static_cast<size_t>(index)]) return nullptr;
    // Points into the list, so a later SetPass that grows it can leave the pointer dangling.
    return &passes_[static_cast<size_t>(index)];
}

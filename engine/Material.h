// Shaders by name and materials: a shader, a main texture and named int and float
// properties. Nothing is drawn headless; the values are kept for whoever reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Object.h"

namespace Engine {

class RenderTexture;

class Shader : public Object {
public:
    // The shader of that name, one object per name for the whole run; none for "".
    static std::shared_ptr<Shader> Find(std::string_view name);
};

class Material : public Object {
public:
    explicit Material(std::shared_ptr<Shader> shader);

    const std::shared_ptr<Shader>& shader() const noexcept { return shader_; }
    void setShader(std::shared_ptr<Shader> s);
    // Any texture object (none by default).
    const std::shared_ptr<Object>& mainTexture() const noexcept { return mainTexture_; }
    void setMainTexture(std::shared_ptr<Object> t) { mainTexture_ = std::move(t); }

    void SetFloat(std::string_view name, float value);
    void SetInt(std::string_view name, int32_t value);
    // 0 for a property never set. An int property reads as its float value and a
    // float property as its value truncated toward zero (clamped to the int range).
    float GetFloat(std::string_view name) const;
    int32_t GetInt(std::string_view name) const;
    bool HasProperty(std::string_view name) const;

    // The shader's passes, as functions (headless): what drawing through pass i does.
    using PassFn = std::function<void(const Material&, const RenderTexture& src, RenderTexture& dst)>;
    void SetPass(int index, PassFn pass);
    const PassFn* GetPass(int index) const;
    int passCount() const noexcept { return static_cast<int>(passes_.size()); }

private:
    struct Value {
        bool isInt = false;
        int32_t i = 0;
        float f = 0;
    };
    std::shared_ptr<Shader> shader_;
    std::shared_ptr<Object> mainTexture_;
    std::map<std::string, Value, std::less<>> props_;
    std::vector<PassFn> passes_;
};

}  // namespace Engine

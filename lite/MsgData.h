// A message record: its name and named values of any kind, with typed getters.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vantor::Msg {

// One value of a message. Keeps the exact kind it was given (a 64-bit integer is not a
// 32-bit one); texts given as character pointers or views are stored as std::string,
// and nullptr (or a default MsgValue) is the null value.
class MsgValue {
public:
    MsgValue() = default;
    MsgValue(std::nullptr_t) {}
    MsgValue(const char* s) { if (s) v_ = std::string(s); }
    MsgValue(std::string_view s) : v_(std::string(s)) {}
    MsgValue(std::string s) : v_(std::move(s)) {}
    MsgValue(std::any v) : v_(std::move(v)) {}
    template <class T, class D = std::decay_t<T>,
              class = std::enable_if_t<!std::is_same_v<D, MsgValue> && !std::is_same_v<D, std::any> &&
                                       !std::is_convertible_v<D, std::string_view> &&
                                       !std::is_same_v<D, std::nullptr_t>>>
    MsgValue(T&& v) : v_(std::forward<T>(v)) {}

    std::any& Value() & noexcept { return v_; }
    const std::any& Value() const& noexcept { return v_; }
    std::any&& Value() && noexcept { return std::move(v_); }

private:
    std::any v_;
};

class MsgData {
public:
    explicit MsgData(std::string name) : name_(std::move(name)) {}
    // The first pair is always stored; each later pair only when its key is given.
    MsgData(std::string name, std::string_view k1, MsgValue v1, std::optional<std::string_view> k2 = std::nullopt,
            MsgValue v2 = {}, std::optional<std::string_view> k3 = std::nullopt, MsgValue v3 = {},
            std::optional<std::string_view> k4 = std::nullopt, MsgValue v4 = {},
            std::optional<std::string_view> k5 = std::nullopt, MsgValue v5 = {});
    virtual ~MsgData() = default;
    MsgData(const MsgData&) = default;
    MsgData& operator=(const MsgData&) = default;

    const std::string& Name() const noexcept { return name_; }

    // Sets or replaces the value of the key; gives the record for chaining.
    MsgData& SetData(std::string_view propName, MsgValue value);
    // The stored value (empty for a stored null). An absent key logs
    // "Cannot find property \"key\" in <name> message data" and gives the empty value.
    const std::any& GetData(std::string_view propName) const;
    bool HasData(std::string_view propName) const;

    // Exact-kind getters: null gives 0 (the empty text) silently; another kind logs and gives 0.
    int32_t GetInt(std::string_view propName) const;
    float GetFloat(std::string_view propName) const;
    double GetDouble(std::string_view propName) const;
    std::string GetString(std::string_view propName) const;
    // The value as T when it holds exactly a T, else nullptr (no message).
    template <class T>
    const T* Get(std::string_view propName) const {
        const std::any* v = Find(propName);
        return v ? std::any_cast<T>(v) : nullptr;
    }

    // The entries in the order they were first set.
    const std::vector<std::pair<std::string, std::any>>& Entries() const noexcept { return props_; }

    // "[Msg]name(k=v,k=v)".
    virtual std::string ToString() const;

    // The text of one value as the text form prints it (empty for null).
    static std::string ValueText(const std::any& v);

    // Set by listeners to stop the message from travelling further (the dispatcher leaves it alone).
    bool IsCanceled = false;

private:
    const std::any* Find(std::string_view key) const;
    template <class T>
    T GetKind(std::string_view propName, const char* phrase, T zero) const;

    std::string name_;
    // Empty until the first SetData; small, so searched in order.
    std::vector<std::pair<std::string, std::any>> props_;
};

using MsgDataPtr = std::shared_ptr<MsgData>;

}  // namespace Vantor::Msg

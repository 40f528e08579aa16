// Callbacks with an identity, so that a listener can be found and removed again,
// and the ordered multicast list that the beats and events are built on.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Vantor {

// What makes two delegates equal. Copies of one delegate share their key.
class DelegateKey {
public:
    virtual ~DelegateKey() = default;
    virtual bool Equals(const DelegateKey& other) const { return this == &other; }
    // Equal keys hash alike, so that listener tables can find a key without a scan. A key
    // of its own identity hashes its address; a kind of key with its own Equals gives its
    // own Hash (without one all its keys hash to 0: still correct, only slower to find).
    virtual std::size_t Hash() const noexcept {
        return typeid(*this) == typeid(DelegateKey) ? std::hash<const void*>{}(this) : 0;
    }
};

namespace detail {
template <class T, class M>
class MemberKey final : public DelegateKey {
public:
    MemberKey(const T* obj, M m) : obj_(obj), m_(m) {}
    bool Equals(const DelegateKey& other) const override {
        auto* o = dynamic_cast<const MemberKey*>(&other);
        return o && o->obj_ == obj_ && o->m_ == m_;
    }
    std::size_t Hash() const noexcept override { return std::hash<const void*>{}(obj_); }
private:
    const T* obj_;
    M m_;
};
}  // namespace detail

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}
    // A callable of its own identity: equal only to its copies.
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                       std::is_invocable_r_v<R, F&, A...>>>
    Delegate(F f) : fn_(std::move(f)), key_(std::make_shared<DelegateKey>()) {
        if (!fn_) key_.reset();
    }
    // The same member of the same object is always the same delegate.
    template <class T>
    Delegate(T* obj, R (T::*m)(A...))
        : fn_([obj, m](A... a) -> R { return (obj->*m)(std::forward<A>(a)...); }),
          key_(std::make_shared<detail::MemberKey<T, R (T::*)(A...)>>(obj, m)) {}
    // A callable with an identity given by the caller (script delegates compare by the runtime's rule).
    Delegate(std::function<R(A...)> fn, std::shared_ptr<const DelegateKey> key)
        : fn_(std::move(fn)), key_(std::move(key)) {}

    R operator()(A... a) const { return fn_(std::forward<A>(a)...); }
    explicit operator bool() const noexcept { return static_cast<bool>(fn_); }
    const std::shared_ptr<const DelegateKey>& Key() const noexcept { return key_; }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (!a.key_ || !b.key_) return !a.key_ && !b.key_;
        return a.key_ == b.key_ || a.key_->Equals(*b.key_);
    }

private:
    std::function<R(A...)> fn_;
    std::shared_ptr<const DelegateKey> key_;
};

using Action = Delegate<void()>;

// An ordered list of delegates called in the order they were added. A call walks the
// list as it stood when the call began, so adding or removing during a call is safe.
template <class... A>
class Multicast {
public:
    using Handler = Delegate<void(A...)>;

    void Add(Handler h) {
        if (!h) return;
        auto next = list_ ? std::make_shared<std::vector<Handler>>(*list_) : std::make_shared<std::vector<Handler>>();
        next->push_back(std::move(h));
        list_ = std::move(next);
    }
    // Removes the last handler equal to `h`.
    void Remove(const Handler& h) {
        if (!list_ || !h) return;
        for (size_t i = list_->size(); i-- > 0;) {
            if ((*list_)[i] == h) {
                auto next = std::make_shared<std::vector<Handler>>(*list_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                if (next->empty()) list_.reset(); else list_ = std::move(next);
                return;
            }
        }
    }
    void Clear() { list_.reset(); }
    bool Empty() const noexcept { return !list_; }
    size_t Count() const noexcept { return list_ ? list_->size() : 0; }

    Multicast& operator+=(Handler h) { Add(std::move(h)); return *this; }
    Multicast& operator-=(const Handler& h) { Remove(h); return *this; }

    void Invoke(A... a) const {
        if (!list_) return;
        std::shared_ptr<const std::vector<Handler>> snapshot = list_;
        for (const Handler& h : *snapshot) h(a...);
    }
    void operator()(A... a) const { Invoke(a...); }

private:
    std::shared_ptr<const std::vector<Handler>> list_;
};

}  // namespace Vantor

// Comparer objects made from comparison functions, so that a script can hand its own
// ordering to host sorting and ordered collections, and the vertical-position comparer
// of UI toolkit components.
//
// A comparison function from outside may be inconsistent (say an item comes before
// itself, or not be transitive); std::sort must never see one. Host code sorts with
// ComparerSupport::Sort, a merge sort that gives a permutation of the input for any
// comparison results and the stable order for a consistent comparer.
#pragma once

#include <any>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vantor::Kandu::IL {

template <class T>
class ComparerWarpper {
public:
    using Fun = std::function<int32_t(const T&, const T&)>;
    Fun fun;

    explicit ComparerWarpper(Fun f) : fun(std::move(f)) {}
    // fun(x, y), passed through (a failing function's error goes to the caller).
    int32_t Compare(const T& x, const T& y) const { return fun(x, y); }
};

class StringComparerWarpper : public ComparerWarpper<std::string> {
public:
    using ComparerWarpper::ComparerWarpper;
};

// Objects of any type (script objects, host objects) as the caller holds them.
class ObjectComparerWarpper : public ComparerWarpper<std::any> {
public:
    using ComparerWarpper::ComparerWarpper;
};

// The platform's untyped comparer.
class IComparerWarpper : public ComparerWarpper<std::any> {
public:
    using ComparerWarpper::ComparerWarpper;
};

class ComparerSupport {
public:
    static std::shared_ptr<StringComparerWarpper> StringComparer(StringComparerWarpper::Fun fun) {
        return std::make_shared<StringComparerWarpper>(std::move(fun));
    }
    static std::shared_ptr<ObjectComparerWarpper> ObjectComparer(ObjectComparerWarpper::Fun fun) {
        return std::make_shared<ObjectComparerWarpper>(std::move(fun));
    }
    static std::shared_ptr<IComparerWarpper> IComparer(IComparerWarpper::Fun fun) {
        return std::make_shared<IComparerWarpper>(std::move(fun));
    }

    // Sorts `items` by compare(a, b) < 0 ("a before b"), stable, safe for any results.
    template <class T, class Compare>
        requires std::is_invocable_r_v<int32_t, Compare&, const T&, const T&>
    static void Sort(std::vector<T>& items, Compare&& compare) {
        if (items.size() < 2) return;
        std::vector<T> buffer(items.size());
        MergeSort(items, buffer, 0, items.size(), compare);
    }
    template <class T>
    static void Sort(std::vector<T>& items, const ComparerWarpper<T>& comparer) {
        Sort(items, [&comparer](const T& a, const T& b) { return comparer.Compare(a, b); });
    }

private:
    // Every index stays within [lo, hi) whatever `compare` answers.
    template <class T, class Compare>
    static void MergeSort(std::vector<T>& a, std::vector<T>& buf, size_t lo, size_t hi, Compare& compare) {
        if (hi - lo < 2) return;
        size_t mid = lo + (hi - lo) / 2;
        MergeSort(a, buf, lo, mid, compare);
        MergeSort(a, buf, mid, hi, compare);
        size_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) {
            // Take the right item only when it comes strictly before the left one (stable).
            if (compare(a[j], a[i]) < 0) buf[k++] = std::move(a[j++]);
            else buf[k++] = std::move(a[i++]);
        }
        while (i < mid) buf[k++] = std::move(a[i++]);
        while (j < hi) buf[k++] = std::move(a[j++]);
        for (size_t n = lo; n < hi; ++n) a[n] = std::move(buf[n]);
    }
};

}  // namespace Vantor::Kandu::IL

namespace Vantor::Kandu::Comparer {

// Orders UI toolkit components top to bottom by their y position (y grows downwards),
// missing components last. Compare gives (x.y − y.y) × 1000 truncated toward zero, so
// positions closer than 1/1000 compare equal; two missing components compare equal and
// differences beyond the int range are clamped. For sorting use the call operator: a
// strict weak ordering on the y positions in whole thousandths, which keeps every order
// that Compare states and never contradicts itself.
class QuarnalComparer {
public:
    template <class P>
    int32_t Compare(const P& x, const P& y) const {
        if (!x) return y ? 1 : 0;
        if (!y) return -1;
        return CompareY(static_cast<float>(x->y()), static_cast<float>(y->y()));
    }
    template <class P>
    bool operator()(const P& x, const P& y) const {
        if (!x) return false;
        if (!y) return true;
        return Key(static_cast<float>(x->y())) < Key(static_cast<float>(y->y()));
    }

    static int32_t CompareY(float xy, float yy) {
        float d = (xy - yy) * 1000.0f;
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
        if (d <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }

private:
    static double Key(float y) {
        double k = std::floor(static_cast<double>(y) * 1000.0);
        return std::isnan(k) ? std::numeric_limits<double>::infinity() : k;
    }
};

}  // namespace Vantor::Kandu::Comparer

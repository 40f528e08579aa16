/*
 * Draws item names from weighted tables and gathers the draws of several tables into one list.
 * Text such as "a|b" with weights "3|1" is parsed once into options; an execution then picks a
 * number of draws and, for each, an option by weight. DropTableSet runs its tables in the order
 * they were added and hands each the names collected so far, so a FillDropTable can top the list
 * up to a total. Tables written in scripts join through IDropTableWrapper. DropTableA is a
 * separate table that draws shared options by float rates.
 */
#include "game/DropTable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/Random.h"
#include "lite/Log.h"

namespace Zelk::Tarvo::Data::Drop {

using Vantor::Sys::Log;
namespace IL = Vantor::Kandu::IL;

namespace {

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Empty pieces are kept, so positions in the items and the weights stay paired: "a||b" gives three
// pieces, the middle one empty. The pieces are views into s and must not outlive it.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

// A decimal integer with optional blanks around and an optional sign.
std::optional<int32_t> ParseInt(std::string_view text) {
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Both tests are needed: ec catches text without a number and values beyond int32, ptr catches
    // trailing text. So " +12 " gives 12, while "12x" and "3000000000" give none.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string FloatText(float f) { return fmt::format("{}", f); }

float PositiveTotal(const std::vector<DropOption>& options) {
    float total = 0;
    for (const DropOption& o : options)
        if (o.Power > 0) total += o.Power;
    return total;
}

void AppendUnique(Names& out, std::unordered_set<std::string>& seen, const Names& items) {
    for (const std::string& i : items)
        if (seen.insert(i).second) out.push_back(i);
}

}  // namespace

std::string DropOption::ToString() const {
    return fmt::format("DropOption, Item={}, Count={}, Power={}", Item, Count, FloatText(Power));
}

// Items and weights pair by position. For "a|b|c" and "5|x", a gets 5, b gets 0 with an error
// logged, and c, which has no entry, gets 1. Weights beyond the last item are ignored.
std::vector<DropOption> DropTable::ParseOptions(std::string_view dropItemStr, std::string_view dropRandomStr) {
    std::vector<DropOption> out;
    if (dropItemStr.empty()) return out;
    const auto items = Split(dropItemStr, '|');
    std::vector<std::string_view> weights;
    if (!dropRandomStr.empty()) weights = Split(dropRandomStr, '|');
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        int32_t w = 1;
        if (i < weights.size()) {
            if (auto v = ParseInt(weights[i])) {
                w = *v;
            } else {
                Log::Error("Bad drop random value : " + std::string(weights[i]));
                w = 0;
            }
        }
        out.emplace_back(std::string(Trim(items[i])), 1, static_cast<float>(w));
    }
    return out;
}

void DropTable::SetTimes(int32_t min, int32_t max) {
    minTimes = min;
    maxTimes = max;
    // Keeps minTimes <= maxTimes for Execute. The message is written before the change so that it
    // shows the maximum as given: 5 and 3 are logged, then become 5 and 5.
    if (maxTimes < minTimes) {
        Log::Error(fmt::format("Drop times {}-{}: the maximum is below the minimum, drawing {} times", minTimes,
                               maxTimes, minTimes));
        maxTimes = minTimes;
    }
}

DropTable::DropTable(std::string_view dropItemStr, std::string_view dropRandomStr, std::string_view timesStr) {
    *options = ParseOptions(dropItemStr, dropRandomStr);
    if (timesStr.empty()) return;
    const size_t semi = timesStr.find(';');
    // "2;5" draws 2 to 5 times and "3" draws 3 times; a number that cannot be read counts as 0,
    // and parts after the second are ignored.
    if (semi != std::string_view::npos && semi > 0) {
        const auto parts = Split(timesStr, ';');
        SetTimes(ParseInt(parts[0]).value_or(0), ParseInt(parts[1]).value_or(0));
    } else {
        const int32_t n = ParseInt(timesStr).value_or(0);
        SetTimes(n, n);
    }
}

DropTable::DropTable(std::string_view dropItemStr, std::string_view dropRandomStr, int32_t min, int32_t max) {
    *options = ParseOptions(dropItemStr, dropRandomStr);
    SetTimes(min, max < 0 ? min : max);
}

DropTable::DropTable(std::shared_ptr<std::vector<DropOption>> opts, int32_t min, int32_t max) {
    // The vector is shared, not copied. A null pointer is replaced by an empty vector because the
    // other methods dereference options without a test.
    options = opts ? std::move(opts) : std::make_shared<std::vector<DropOption>>();
    SetTimes(min, max < 0 ? min : max);
}

// Takes the weights off r in order until nothing is left. With weights 2, 0, 3 and total 5, r =
// 1.5 stops at index 0; r = 4 leaves 2, passes index 1 and stops at index 2. total must be the
// PositiveTotal of opts.
int32_t DropTable::Draw(const std::vector<DropOption>& opts, float total) {
    if (opts.empty()) return -1;
    // Every weight <= 0: the first option, as a walk from r = 0 gives it.
    if (!(total > 0)) return 0;
    float r = Engine::Random::Range(0.0f, total);
    int32_t last = -1;
    for (size_t i = 0; i < opts.size(); ++i) {
        const float p = opts[i].Power;
        // Without this skip, a leading option of weight 0 would win when r is exactly 0.
        if (!(p > 0)) continue;
        last = static_cast<int32_t>(i);
        r -= p;
        if (r <= 0) return last;
    }
    // Rounding in the subtractions can leave r slightly above 0 at the end; the last positive
    // option then takes the draw.
    return last;
}

namespace {

// The walk of Draw as a lookup, for many draws from one table. After the j-th positive
// weight the walk has stopped for exactly the draws r <= t_j, where t_j is the largest
// float in [0, total] that the subtractions so far take to 0 or below: float subtraction
// is monotone in r, so each stop condition holds on a prefix of [0, total]. The walk
// therefore ends at the first j whose running maximum of t reaches r, and the result is
// bit for bit the walk's (a draw beyond every threshold takes the last positive option).
class DrawTable {
public:
    // Needs at least one positive weight, since Pick reads a threshold without a test; DrawTimes
    // makes sure by requiring total > 0. Weights 2, 0, 3 give the thresholds 2 and 5, with 0 and 2
    // in index_.
    DrawTable(const std::vector<DropOption>& opts, float total) {
        std::vector<float> powers;
        for (size_t i = 0; i < opts.size(); ++i)
            if (opts[i].Power > 0) {
                powers.push_back(opts[i].Power);
                index_.push_back(static_cast<int32_t>(i));
            }
        float reach = 0;
        for (size_t j = 0; j < powers.size(); ++j) {
            // The running maximum keeps the thresholds ascending even where rounding would lower
            // one, and the binary search in Pick relies on that order.
            reach = std::max(reach, LargestStopping(powers, j + 1, total));
            thresholds_.push_back(reach);
        }
    }
    // The first threshold >= r (a lower bound without branches on the draw, which no
    // predictor can guess); past the last one, the last positive option.
    int32_t Pick(float r) const {
        const float* base = thresholds_.data();
        size_t len = thresholds_.size();
        while (len > 1) {
            const size_t half = len / 2;
            base += static_cast<size_t>(base[half - 1] < r) * half;
            len -= half;
        }
        // The added 1 occurs only when r is above the last threshold; i is then one past the end,
        // and std::min on the next line brings it back.
        const size_t i = static_cast<size_t>(base - thresholds_.data()) + (*base < r ? 1 : 0);
        return index_[std::min(i, index_.size() - 1)];
    }

private:
    // Subtracts one weight at a time, in the order Draw does. Subtracting a sum instead could
    // round differently and make the table disagree with the walk.
    static bool Stops(const std::vector<float>& powers, size_t count, float r) {
        for (size_t i = 0; i < count; ++i) r -= powers[i];
        return r <= 0;
    }
    // The largest r in [0, total] for which the first `count` subtractions reach <= 0
    // (a binary search over the bit patterns of non-negative floats, which order as they do).
    static float LargestStopping(const std::vector<float>& powers, size_t count, float total) {
        // Settles the case where total itself stops, because the search needs an upper end that
        // does not. The lower end 0 does stop, as every stored power is positive.
        if (Stops(powers, count, total)) return total;
        uint32_t lo = 0, hi = std::bit_cast<uint32_t>(total);  // Stops(lo), !Stops(hi)
        // Ends when lo and hi are neighbouring floats, so lo is the exact limit.
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            (Stops(powers, count, std::bit_cast<float>(mid)) ? lo : hi) = mid;
        }
        return std::bit_cast<float>(lo);
    }
    std::vector<float> thresholds_;
    std::vector<int32_t> index_;
};

}  // namespace

DropResults DropTable::DrawTimes(int32_t n) {
    DropResults out;
    const auto& opts = *options;
    // A negative n must leave here, because the cast to size_t for reserve would turn it into a
    // huge size.
    if (opts.empty() || n <= 0) return out;
    const float total = PositiveTotal(opts);
    out.reserve(static_cast<size_t>(n));
    // Few draws walk the options; many look the walk's result up.
    if (n < 64 || !(total > 0)) {
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = Draw(opts, total);
            if (i >= 0) out.emplace_back(opts[static_cast<size_t>(i)].Item, opts[static_cast<size_t>(i)].Count);
        }
        return out;
    }
    const DrawTable table(opts, total);
    Engine::IRandomSource& random = Engine::Random::Source();
    for (int32_t k = 0; k < n; ++k) {
        const DropOption& o = opts[static_cast<size_t>(table.Pick(random.Range(0.0f, total)))];
        DropResult& r = out.emplace_back();
        r.Item = o.Item;
        r.Count = o.Count;
    }
    return out;
}

DropResults DropTable::Execute(const Names*) {
    if (options->empty()) return {};
    int32_t n = minTimes;
    if (minTimes != maxTimes && maxTimes > minTimes) {
        // Computed in 64 bits, as maxTimes - minTimes can exceed int32. The integer Range excludes
        // its upper bound, hence the + 1: for 2 to 5, span is 3, Range(0, 4) gives 0 to 3, and n
        // is 2 to 5.
        const int64_t span = int64_t{maxTimes} - minTimes;
        n = static_cast<int32_t>(minTimes + Engine::Random::Range(0, static_cast<int32_t>(std::min<int64_t>(span + 1, INT32_MAX))));
    }
    return DrawTimes(n);
}

Names DropTable::ItemList() {
    Names out;
    std::unordered_set<std::string> seen;
    for (const DropOption& o : *options)
        if (seen.insert(o.Item).second) out.push_back(o.Item);
    return out;
}

std::string DropTable::ToString() const {
    std::string s = fmt::format("DropTable, times={}-{}, options=[", minTimes, maxTimes);
    for (size_t i = 0; i < options->size(); ++i) {
        if (i) s += ",";
        s += (*options)[i].ToString();
    }
    return s + "]";
}

FillDropTable::FillDropTable(std::string_view dropItemStr, std::string_view dropRandomStr, int32_t total_)
    : DropTable(dropItemStr, dropRandomStr, 1, 1), total(total_) {}

DropResults FillDropTable::Execute(const Names* dropList) {
    if (total <= 0) return {};
    const int64_t have = dropList ? static_cast<int64_t>(dropList->size()) : 0;
    // With total 10, a list of 7 names gives 3 draws and a list of 12 gives none. A null list
    // counts as empty.
    const int32_t n = static_cast<int32_t>(std::max<int64_t>(int64_t{total} - have, 0));
    minTimes = maxTimes = n;
    if (options->empty()) return {};
    return DrawTimes(n);
}

// ---- results and sets

std::optional<std::vector<int32_t>> DropTableSetResult::Result(
    const std::function<int32_t(const std::string&)>& convertor) const {
    if (!result) return std::nullopt;
    std::vector<int32_t> out;
    out.reserve(result->size());
    for (const std::string& n : *result) out.push_back(convertor(n));
    return out;
}

// Pairs apply one after the other, so a later key also matches text put in by an earlier pair: a
// to b, then b to c, turns "a" into "c". Within one pair the inserted value is not searched again.
DropTableSetResult& DropTableSetResult::Replace(const std::vector<std::pair<std::string, std::string>>* map) {
    if (!map || !result) return *this;
    for (const auto& [key, value] : *map) {
        // An empty key matches at every position without moving start, so the search loop would
        // never end.
        if (key.empty()) {
            Log::Error("DropTableSetResult.Replace: an empty key is skipped");
            continue;
        }
        for (std::string& name : *result) {
            std::string out;
            size_t start = 0;
            for (size_t p; (p = name.find(key, start)) != std::string::npos; start = p + key.size()) {
                out.append(name, start, p - start);
                out += value;
            }
            if (start == 0) continue;
            out.append(name, start, std::string::npos);
            name = std::move(out);
        }
    }
    return *this;
}

DropTableSetResult& DropTableSetResult::Convert(const std::function<std::string(const std::string&)>& convertor) {
    if (!result) return *this;
    for (std::string& n : *result) n = convertor(n);
    return *this;
}

DropTableSet& DropTableSet::Add(std::shared_ptr<IDropTable> table) {
    if (table) DropTables.push_back(std::move(table));
    return *this;
}

DropTableSet& DropTableSet::Add(std::string_view items, std::string_view weights, std::string_view timesStr) {
    return Add(std::make_shared<DropTable>(items, weights, timesStr));
}

DropTableSet& DropTableSet::Add(std::string_view items, std::string_view weights, int32_t times) {
    return Add(std::make_shared<DropTable>(items, weights, times, times));
}

DropTableSet& DropTableSet::AddFill(std::string_view items, std::string_view weights, int32_t total) {
    return Add(std::make_shared<FillDropTable>(items, weights, total));
}

// Each table sees the names collected before it: when the first gives 3 names, a fill table with
// total 5 draws 2. A result with Count 3 is entered as 3 names, one with Count 0 or less as none.
DropTableSetResult DropTableSet::Execute() {
    Names list;
    for (const auto& t : DropTables) {
        if (!t) continue;
        for (const DropResult& r : t->Execute(&list))
            for (int32_t k = 0; k < r.Count; ++k) list.push_back(r.Item);
    }
    return DropTableSetResult(std::move(list));
}

DropTableSetResult DropTableSet::ItemList() {
    Names out;
    std::unordered_set<std::string> seen;
    for (const auto& t : DropTables)
        if (t) AppendUnique(out, seen, t->ItemList());
    return DropTableSetResult(std::move(out));
}

// ---- script tables

std::vector<IL::ScriptValue> IDropTableWrapper::Elements(const IL::ScriptValue& list, const char* what) const {
    auto* obj = std::get_if<std::shared_ptr<Vantor::Kandu::Core::IScriptObject>>(&list);
    if (!obj || !*obj) throw IL::InvalidCastException(std::string(what) + "() gave " + IL::KindName(list) + ", not a list");
    auto count = appdomain->FindMethod(**obj, "get_Count", 0);
    auto item = appdomain->FindMethod(**obj, "get_Item", 1);
    if (!count || !item) throw IL::InvalidCastException(std::string(what) + "() gave " + (*obj)->TypeFullName() + ", not a list");
    const int32_t n = IL::ToInt32(appdomain->Invoke(count, **obj, {}));
    std::vector<IL::ScriptValue> out;
    out.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        IL::ScriptValue idx = i;
        out.push_back(appdomain->Invoke(item, **obj, std::span<const IL::ScriptValue>(&idx, 1)));
    }
    return out;
}

DropResults IDropTableWrapper::Execute(const Names* dropList) {
    if (!instance || !appdomain) throw Vantor::Sys::NullReferenceException("The wrapper has no script object");
    auto m = appdomain->FindMethod(*instance, "Execute", 1);
    if (!m) throw MissingMethodException("Cannot find Execute(1) in " + instance->TypeFullName());
    IL::ScriptValue arg;
    if (dropList && MakeNameList) arg = MakeNameList(*dropList);
    IL::ScriptValue v = appdomain->Invoke(m, *instance, std::span<const IL::ScriptValue>(&arg, 1));
    DropResults out;
    for (const IL::ScriptValue& e : Elements(v, "Execute")) {
        if (IL::IsNone(e)) continue;
        auto* h = std::get_if<IL::HostValue>(&e);
        // The pointer is untyped, so the exact type must match before the cast; a type derived
        // from DropResult is refused too.
        if (!h || !h->type || *h->type != typeid(DropResult) || !h->ptr)
            throw IL::InvalidCastException("Execute() gave a list holding " + IL::KindName(e) + ", not DropResult");
        out.push_back(*std::static_pointer_cast<DropResult>(h->ptr));
    }
    return out;
}

Names IDropTableWrapper::ItemList() {
    if (!instance || !appdomain) throw Vantor::Sys::NullReferenceException("The wrapper has no script object");
    auto m = appdomain->FindMethod(*instance, "ItemList", 0);
    if (!m) throw MissingMethodException("Cannot find ItemList(0) in " + instance->TypeFullName());
    IL::ScriptValue v = appdomain->Invoke(m, *instance, {});
    Names out;
    for (const IL::ScriptValue& e : Elements(v, "ItemList")) {
        if (IL::IsNone(e)) continue;
        auto* s = std::get_if<std::string>(&e);
        if (!s) throw IL::InvalidCastException("ItemList() gave a list holding " + IL::KindName(e) + ", not String");
        out.push_back(*s);
    }
    return out;
}

IL::Adaptor::AdaptorInfo IDropTableAdaptor() {
    return IL::Adaptor::AdaptorInfo{
        "Zelk.Tarvo.Data.Drop.IDropTable", "Zelk.Tarvo.Data.Drop.IDropTableWrapper", &typeid(IDropTable),
        [](IL::Adaptor::RuntimeRef d, IL::Adaptor::ScriptRef o) -> std::shared_ptr<void> {
            // The conversion to IDropTable comes first so that the untyped pointer holds the
            // address of that interface, the type named in the registration; a pointer taken
            // straight from the wrapper could differ.
            std::shared_ptr<IDropTable> w = std::make_shared<IDropTableWrapper>(std::move(d), std::move(o));
            return std::shared_ptr<void>(w);
        }};
}

}  // namespace Zelk::Tarvo::Data::Drop

namespace Zelk::Tarvo::Data {

using Vantor::Sys::Log;

DropTableA::DropTableA(std::vector<std::shared_ptr<DropOptionA>> options) : dropOptions(std::move(options)) {
    AccountDropRate();
}

// Execute draws from this stored sum, so a Rate changed later alters the range only after another
// call.
void DropTableA::AccountDropRate() {
    dropCount = 0;
    for (const auto& o : dropOptions)
        if (o) dropCount += o->Rate;
}

std::shared_ptr<DropOptionA> DropTableA::Execute() {
    bool anyPositive = false;
    for (const auto& o : dropOptions) anyPositive = anyPositive || (o && o->Rate > 0);
    // With rates 0, 3 and 1, dropCount is 4; r = 3.5 skips the first option, leaves 0.5 after the
    // second and picks the third. When the rates are all 0, r is 0 and the first non-null option
    // wins.
    float r = Engine::Random::Range(0.0f, dropCount);
    for (const auto& o : dropOptions) {
        if (!o) continue;
        // A zero-rate option never wins while another option has a rate.
        if (anyPositive && !(o->Rate > 0)) continue;
        r -= o->Rate;
        if (r <= 0) return o;
    }
    Log::Error("DropTable Execute Fail!!");
    // Reached when rounding leaves r above 0 or there is no option to walk. The first entry is
    // returned as it stands, so the result can be null.
    return dropOptions.empty() ? nullptr : dropOptions.front();
}

std::optional<std::vector<std::shared_ptr<DropOptionA>>> DropTableA::MultipleExecute(int32_t minTimes, int32_t maxTimes) {
    if (minTimes < 0) {
        Log::Error("Input MinTimes Error!");
        return std::nullopt;
    }
    if (maxTimes == -1 || maxTimes < minTimes) maxTimes = minTimes;
    // The + 1 makes maxTimes reachable: 2 and 4 call Range(2, 5). At INT32_MAX the addition would
    // overflow, so it is left out.
    const int32_t n = Engine::Random::Range(minTimes, maxTimes == INT32_MAX ? INT32_MAX : maxTimes + 1);
    std::vector<std::shared_ptr<DropOptionA>> out;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out.push_back(Execute());
    return out;
}

}  // namespace Zelk::Tarvo::Data

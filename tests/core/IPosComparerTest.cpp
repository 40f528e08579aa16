// Integer point and rectangle, comparer wrappers and the vertical-position comparer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ComparerSupport.h"
#include "core/IPos.h"
#include "engine/MathTypes.h"

using namespace Vantor::Kandu;
using Core::IPos;
using Core::IRect;

namespace {
// Stands for a UI toolkit component: only its y position matters here.
struct Item {
    float yPos;
    int tag;
    float y() const { return yPos; }
};
using ItemPtr = std::shared_ptr<Item>;
// The tag identifies an item after sorting, where y values may be almost equal.
ItemPtr At(float y, int tag = 0) { return std::make_shared<Item>(Item{y, tag}); }
}  // namespace

TEST(IPos, TextEqualityAndHash) {
    IPos p(3, -1);
    EXPECT_EQ(p.ToString(), "Pos(x:3,y:-1)");
    // The any may hold the point itself or a shared pointer to one; both compare by coordinates.
    EXPECT_TRUE(p.Equals(std::any(IPos(3, -1))));
    EXPECT_TRUE(p.Equals(std::any(std::make_shared<IPos>(3, -1))));
    EXPECT_FALSE(p.Equals(std::any(IPos(3, 1))));
    EXPECT_FALSE(p.Equals(std::any(IRect(3, -1, 0, 0))));
    // Equal coordinates are not enough, the stored type has to match as well.
    EXPECT_FALSE(p.Equals(std::any(Engine::Vector2(3, -1))));
    EXPECT_FALSE(p.Equals(std::any()));
    // A null pointer inside the any compares unequal and must not be dereferenced.
    EXPECT_FALSE(p.Equals(std::any(std::shared_ptr<IPos>())));
    EXPECT_EQ(p.GetHashCode(), IPos(3, -1).GetHashCode());
    std::unordered_set<IPos> cells{{0, 0}, {1, 0}, {0, 1}, {0, 0}};
    // The repeated (0, 0) is dropped, which needs hash and equality to agree.
    EXPECT_EQ(cells.size(), 3u);
    IPos extreme(INT32_MIN, INT32_MAX);  // hashing wraps, never overflows
    EXPECT_EQ(extreme.GetHashCode(), IPos(INT32_MIN, INT32_MAX).GetHashCode());
    IRect r(1, 2, 3, 4);
    EXPECT_EQ(r.x + r.y + r.width + r.height, 10);
}

TEST(ComparerSupport, WrappersPassTheFunctionThrough) {
    // The sizes are cast before subtracting because they are unsigned: 1 - 2 would wrap to a huge
    // value instead of giving -1.
    auto byLength = IL::ComparerSupport::StringComparer(
        [](const std::string& a, const std::string& b) { return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size()); });
    std::vector<std::string> words{"ccc", "a", "bb", "dddd", "e"};
    IL::ComparerSupport::Sort(words, *byLength);
    EXPECT_EQ(words, (std::vector<std::string>{"a", "e", "bb", "ccc", "dddd"}));  // stable
    EXPECT_EQ(byLength->Compare("xx", "y"), 1);

    auto byInt = IL::ComparerSupport::ObjectComparer(
        [](const std::any& a, const std::any& b) { return std::any_cast<int>(a) - std::any_cast<int>(b); });
    std::vector<std::any> objs{3, 1, 2};
    IL::ComparerSupport::Sort(objs, *byInt);
    EXPECT_EQ(std::any_cast<int>(objs[0]), 1);
    EXPECT_EQ(std::any_cast<int>(objs[2]), 3);
    // The 7 comes back unchanged, so wrappers do not reduce results to -1, 0 or 1.
    auto untyped = IL::ComparerSupport::IComparer([](const std::any&, const std::any&) { return 7; });
    EXPECT_EQ(untyped->Compare(1, 2), 7);

    // A failing function's error reaches the caller.
    std::vector<std::any> mixed{std::string("x"), 1};
    // The wrapped function casts both values to int, and the string makes that cast throw.
    EXPECT_THROW(IL::ComparerSupport::Sort(mixed, *byInt), std::bad_any_cast);
}

TEST(ComparerSupport, InconsistentComparersStillGiveAPermutation) {
    std::mt19937 rng(7);
    std::vector<int> items(500);
    for (int i = 0; i < 500; ++i) items[i] = i;
    auto sorted = items;
    // Says every item comes before every other, itself included; then random answers.
    IL::ComparerSupport::Sort(sorted, [](int, int) { return -1; });
    // The remainder is 0 to 2, so answers range from -1 to 1. The cast comes first because the
    // generator's values are unsigned.
    IL::ComparerSupport::Sort(sorted, [&rng](int, int) { return static_cast<int32_t>(rng() % 3) - 1; });
    // The order reached above is arbitrary. Sorting properly brings back 0 to 499 only if each
    // number is still there exactly once.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, items);
}

TEST(QuarnalComparer, ComparesByTruncatedThousandths) {
    Comparer::QuarnalComparer q;
    struct Case {
        ItemPtr x, y;
        int32_t expected;
    };
    // Results are differences in thousandths: 1 against 1.5 gives -500. Half a thousandth is cut
    // to 0. A missing item ranks after a present one. For 3e9 against -3e9 the difference is 6e12
    // thousandths, far beyond int32_t.
    const Case cases[] = {
        {At(1), At(1.5f), -500}, {At(1.5f), At(1), 500}, {At(2), At(2.0005f), 0}, {nullptr, At(1), 1},
        {At(1), nullptr, -1},    {nullptr, nullptr, 0},  // both missing: equal, not "after"
        {At(3e9f), At(-3e9f), INT32_MAX},                 // beyond the int range: clamped
        {At(-3e9f), At(3e9f), INT32_MIN},
    };
    for (auto& k : cases) EXPECT_EQ(q.Compare(k.x, k.y), k.expected);
}

TEST(QuarnalComparer, SortsTopToBottomWithMissingLast) {
    Comparer::QuarnalComparer q;
    std::vector<ItemPtr> items{At(5, 0), nullptr, At(1, 1), At(2.0004f, 2), At(2, 3), nullptr, At(1.5f, 4)};
    // Several passes over shuffled copies: std::sort must always see a strict weak ordering.
    std::mt19937 rng(3);
    // The fixed seed makes the shuffles repeatable.
    for (int pass = 0; pass < 20; ++pass) {
        auto v = items;
        std::shuffle(v.begin(), v.end(), rng);
        // Here the comparer object serves as a less-than predicate, unlike the three-way Compare.
        std::stable_sort(v.begin(), v.end(), q);
        std::sort(v.begin(), v.end(), q);
        ASSERT_EQ(v[0]->tag, 1);
        ASSERT_EQ(v[1]->tag, 4);
        // 2.0004 and 2 are less than a thousandth apart, so either order is accepted.
        EXPECT_TRUE((v[2]->tag == 2 && v[3]->tag == 3) || (v[2]->tag == 3 && v[3]->tag == 2));
        EXPECT_EQ(v[4]->tag, 0);
        EXPECT_EQ(v[5], nullptr);
        EXPECT_EQ(v[6], nullptr);
    }
    // Irreflexive, and it never contradicts Compare for items a thousandth or more apart.
    for (auto& a : items) {
        // This includes the null entries: a missing item does not come before itself.
        EXPECT_FALSE(q(a, a));
        for (auto& b : items)
            if (q.Compare(a, b) < 0) {
                EXPECT_TRUE(q(a, b));
            }
    }
}

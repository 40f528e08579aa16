/*
 * Checks how delegates compare and how a multicast list behaves when it is invoked, shortened or
 * changed by its own handlers. The handlers push numbers into a shared vector, so each expected
 * vector shows both which handlers ran and in what order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lite/Delegate.h"

using Vantor::Delegate;
using Vantor::Multicast;

namespace {
struct Target {
    void Hit() { ++hits; }
    int hits = 0;
};
}  // namespace

TEST(DelegateTest, IdentityRules) {
    Target t, u;
    Delegate<void()> a(&t, &Target::Hit), b(&t, &Target::Hit), c(&u, &Target::Hit);
    EXPECT_TRUE(a == b);  // same member of the same object
    EXPECT_FALSE(a == c);
    // Two lambdas with the same empty body still compare unequal; a copied delegate equals its
    // source.
    Delegate<void()> l1([] {}), l2([] {});
    Delegate<void()> l1copy = l1;
    EXPECT_TRUE(l1 == l1copy);
    EXPECT_FALSE(l1 == l2);
    EXPECT_TRUE(Delegate<void()>() == Delegate<void()>(nullptr));
    EXPECT_FALSE(static_cast<bool>(Delegate<void()>()));
}

TEST(DelegateTest, MulticastOrderRemoveLastEqualAndChangesDuringInvoke) {
    std::vector<int> order;
    Multicast<> m;
    Delegate<void()> one([&] { order.push_back(1); });
    Delegate<void()> two([&] { order.push_back(2); });
    m += one;
    m += two;
    m += one;
    m.Invoke();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    // From {one, two, one}, removing the first match would leave 2, 1; the expected 1, 2 proves
    // the search runs from the end.
    m -= one;  // the last equal entry goes
    order.clear();
    m.Invoke();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // A handler that removes everything and adds another: this call still walks the old list.
    Multicast<> n;
    Delegate<void()> late([&] { order.push_back(9); });
    Delegate<void()> first;
    first = Delegate<void()>([&] {
        order.push_back(3);
        n.Clear();
        n.Add(late);
    });
    n += first;
    n += two;
    order.clear();
    n.Invoke();
    // `two` still runs after Clear, and `late` waits for the next call.
    EXPECT_EQ(order, (std::vector<int>{3, 2}));
    order.clear();
    n.Invoke();
    EXPECT_EQ(order, (std::vector<int>{9}));
    m.Clear();
    EXPECT_TRUE(m.Empty());
}

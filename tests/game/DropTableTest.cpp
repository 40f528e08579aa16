#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <random>

#include "engine/Random.h"
#include "game/DropTable.h"
#include "support/LogCapture.h"

using namespace Zelk::Tarvo::Data::Drop;
using Zelk::Tarvo::Data::DropOptionA;
using Zelk::Tarvo::Data::DropTableA;

namespace {

// Draws chosen by the test: floats as fractions of the range (0 gives min, 1 max),
// integers as offsets from min.
class ScriptedRandom : public Engine::IRandomSource {
public:
    std::deque<float> floats;
    std::deque<int32_t> ints;
    int32_t Range(int32_t min, int32_t max) override {
        int32_t off = ints.empty() ? 0 : ints.front();
        if (!ints.empty()) ints.pop_front();
        return std::min(min + off, max - 1);
    }
    float Range(float min, float max) override {
        float t = floats.empty() ? 0 : floats.front();
        if (!floats.empty()) floats.pop_front();
        return t == 1 ? max : min + (max - min) * t;
    }
};

// Floats given as they are (the draw r itself).
class ExactRandom : public Engine::IRandomSource {
public:
    std::deque<float> floats;
    int32_t Range(int32_t min, int32_t) override { return min; }
    float Range(float, float) override {
        const float r = floats.front();
        floats.pop_front();
        return r;
    }
};

struct RandomScope {
    std::shared_ptr<ScriptedRandom> r = std::make_shared<ScriptedRandom>();
    RandomScope() { Engine::Random::SetSource(r); }
    ~RandomScope() { Engine::Random::SetSource(nullptr); }
};

Names Items(const DropResults& rs) {
    Names out;
    for (auto& r : rs) out.push_back(r.Item);
    return out;
}

}  // namespace

TEST(DropTable, ParsesTextsAsTheTablesWriteThem) {
    VantorTest::LogCapture log;
    struct Case {
        const char* items;
        const char* weights;
        const char* times;
        std::vector<float> powers;
        int32_t min, max;
        size_t errors;
    };
    const std::vector<Case> cases = {
        {"a|b|c", "1|2", "", {1, 2, 1}, 1, 1, 0},            // a missing weight is 1
        {" a | b |c", "4|x|2", "2;4", {4, 0, 2}, 2, 4, 1},   // a bad weight is 0 and logged
        {"a", "", "7", {1}, 7, 7, 0},                          // one number: exactly that often
        {"a", "3", ";5", {3}, 0, 0, 0},                        // ";" first: no number, no draws
        {"a", "3", "3;", {3}, 3, 3, 1},                        // maximum below minimum: clamped, logged
        {"", "3", "", {}, 1, 1, 0},                            // no items
        {"a", " 5 ", "x;y", {5}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        log.Clear();
        DropTable t(c.items, c.weights, c.times);
        std::vector<float> powers;
        for (auto& o : *t.options) powers.push_back(o.Power);
        EXPECT_EQ(powers, c.powers) << c.items << " / " << c.weights;
        EXPECT_EQ(t.minTimes, c.min) << c.times;
        EXPECT_EQ(t.maxTimes, c.max) << c.times;
        EXPECT_EQ(log.Errors().size(), c.errors) << c.items << " / " << c.times;
    }
    log.Clear();
    DropTable bad("a|b|c", "1|zz|1", "");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Bad drop random value : zz");
    EXPECT_EQ((*bad.options)[0].Item, "a");
    EXPECT_EQ(bad.ToString(),
              "DropTable, times=1-1, options=[DropOption, Item=a, Count=1, Power=1,DropOption, Item=b, Count=1, "
              "Power=0,DropOption, Item=c, Count=1, Power=1]");
}

TEST(DropTable, DrawsWalkTheWeightsInOrder) {
    RandomScope rs;
    DropTable t("a|b|c", "1|2|1", "");
    // total 4: r = 0 -> a, r = 1 -> a (1 - 1 = 0), r = 1.2 -> b, r = 4 -> c.
    rs.r->floats = {0, 0.25f, 0.3f, 1};
    Names got;
    for (int i = 0; i < 4; ++i) got.push_back(t.Execute()[0].Item);
    EXPECT_EQ(got, (Names{"a", "a", "b", "c"}));
    // Draw counts between the bounds, both included.
    DropTable range("a", "", "2;4");
    rs.r->ints = {0, 2};
    EXPECT_EQ(range.Execute().size(), 2u);
    EXPECT_EQ(range.Execute().size(), 4u);
    EXPECT_TRUE(DropTable("a", "", ";5").Execute().empty());
    EXPECT_EQ(DropTable("a", "", "").Execute().size(), 1u);
    EXPECT_TRUE(DropTable().Execute().empty());
}

TEST(DropTable, ZeroWeightsAndRoundingNeverLoseOrMisplaceADraw) {
    RandomScope rs;
    // A zero-weight first option does not win at r = 0.
    DropTable zeroFirst("never|b", "0|3", "");
    rs.r->floats = {0};
    EXPECT_EQ(Items(zeroFirst.Execute()), Names{"b"});
    // All weights 0: every draw yields the first option.
    DropTable allZero("a|b", "0|0", "5");
    EXPECT_EQ(Items(allZero.Execute()), (Names{"a", "a", "a", "a", "a"}));
    // The middle option of bad weight can never drop.
    DropTable bad("a|b|c", "1|x|1", "");
    {
        VantorTest::LogCapture quiet;
        bad = DropTable("a|b|c", "1|x|1", "");
    }
    rs.r->floats = {0.5f};
    EXPECT_EQ(Items(bad.Execute()), Names{"a"});
    // Float residue: weights whose float sum exceeds what the walk subtracts back to 0.
    auto opts = std::make_shared<std::vector<DropOption>>();
    for (int i = 0; i < 10; ++i) opts->emplace_back("o" + std::to_string(i), 1, 0.1f);
    opts->emplace_back("zero", 1, 0);
    DropTable residue(opts, 1);
    rs.r->floats = {1};
    auto r = residue.Execute();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Item, "o9");
}

// Many draws from one table look the walk's result up; for every r, on and beside each
// weight boundary too, the lookup gives what the walk gives.
TEST(DropTable, ManyDrawsGiveWhatTheWalkGives) {
    auto source = std::make_shared<ExactRandom>();
    Engine::Random::SetSource(source);
    std::mt19937 rng(17);
    const float weights[] = {0, 1e-7f, 0.1f, 0.3f, 1, 3.3f, 7, 1e6f};
    for (int t = 0; t < 40; ++t) {
        auto opts = std::make_shared<std::vector<DropOption>>();
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) opts->emplace_back("o" + std::to_string(i), 1, weights[rng() % 8]);
        float total = 0, sum = 0;
        for (auto& o : *opts) total += o.Power > 0 ? o.Power : 0;
        std::vector<float> rs{0, total, std::nextafter(total, 0.0f)};
        for (auto& o : *opts) {
            sum += o.Power > 0 ? o.Power : 0;
            for (float r : {std::nextafter(sum, 0.0f), sum, std::nextafter(sum, 2 * sum + 1)})
                if (r >= 0 && r <= total) rs.push_back(r);
        }
        while (rs.size() < 200) rs.push_back(std::uniform_real_distribution<float>(0, total)(rng));
        Names walked;
        for (float r : rs) {
            source->floats = {r};
            const int32_t i = DropTable::Draw(*opts, total);
            walked.push_back(i < 0 ? "" : (*opts)[static_cast<size_t>(i)].Item);
        }
        source->floats.assign(rs.begin(), rs.end());
        DropTable table(opts, static_cast<int32_t>(rs.size()));
        EXPECT_EQ(Items(table.Execute()), walked) << "table " << t;
    }
    Engine::Random::SetSource(nullptr);
}

TEST(DropTable, SeededDrawsFollowTheWeights) {
    Engine::Random::InitState(1234);
    DropTable t("a|b", "1|3", "100000");
    auto rs = t.Execute();
    double b = 0;
    for (auto& r : rs) b += r.Item == "b";
    // Chi-square with one degree of freedom, well inside 10.83 (p = 0.001).
    const double n = 100000, eb = n * 0.75, ea = n * 0.25;
    const double chi = (b - eb) * (b - eb) / eb + ((n - b) - ea) * ((n - b) - ea) / ea;
    EXPECT_LT(chi, 10.83);
    Engine::Random::InitState(99);
    const Names first = Items(DropTable("a|b|c", "1|3|2", "50").Execute());
    Engine::Random::InitState(99);
    EXPECT_EQ(Items(DropTable("a|b|c", "1|3|2", "50").Execute()), first);
}

TEST(DropTableSet, SharesOneListAndFillsItUp) {
    RandomScope rs;
    // One draw, then a fill to 5.
    auto set = std::make_shared<DropTableSet>();
    set->Add("a", "", 1).AddFill("x|y", "1|1", 5);
    auto names = set->Execute().Result();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->size(), 5u);
    EXPECT_EQ((*names)[0], "a");
    // A first option of Count 3: the fill adds 2.
    auto opts = std::make_shared<std::vector<DropOption>>();
    opts->emplace_back("triple", 3, 1);
    DropTableSet set2;
    set2.Add(std::make_shared<DropTable>(opts, 1)).AddFill("x", "", 5).Add(nullptr);
    EXPECT_EQ(*set2.Execute().Result(), (Names{"triple", "triple", "triple", "x", "x"}));
    // Fill with nothing missing adds nothing; a fill of 0 adds nothing.
    DropTableSet set3;
    set3.Add("a", "", 3).AddFill("x", "", 2).AddFill("y", "", 0);
    EXPECT_EQ(*set3.Execute().Result(), (Names{"a", "a", "a"}));
    // ItemList: first appearance kept.
    DropTableSet both;
    both.Add("a|b|a", "", "").Add("c|b", "", "");
    EXPECT_EQ(*both.ItemList().Result(), (Names{"a", "b", "c"}));
}

TEST(DropTableSetResult, ReplaceResultAndConvert) {
    DropTableSetResult r(Names{"item1", "item10", "other"});
    std::vector<std::pair<std::string, std::string>> map{{"item1", "gold"}, {"gold0", "gem"}, {"", "z"}};
    {
        VantorTest::LogCapture log;
        r.Replace(&map);
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    // Substring replacement: "item10" becomes "gold0" and then, by the later pair, "gem".
    EXPECT_EQ(*r.Result(), (Names{"gold", "gem", "other"}));
    r.Replace(nullptr);
    EXPECT_EQ(*r.Result([](const std::string& s) { return static_cast<int32_t>(s.size()); }),
              (std::vector<int32_t>{4, 3, 5}));
    r.Convert([](const std::string& s) { return s + "!"; });
    EXPECT_EQ(r.ListResult()->front(), "gold!");
    DropTableSetResult none;
    EXPECT_FALSE(none.Result());
    EXPECT_FALSE(none.Replace(&map).Result([](const std::string&) { return 0; }));
}

TEST(DropTableA, DrawsFailsAndMultiple) {
    VantorTest::LogCapture log;
    RandomScope rs;
    auto a = std::make_shared<DropOptionA>("a", 1, 0.5f), b = std::make_shared<DropOptionA>("b", 1, 1.5f);
    DropTableA t({a, b});
    EXPECT_FLOAT_EQ(t.dropCount, 2.0f);
    rs.r->floats = {0.2f, 0.3f};
    EXPECT_EQ(t.Execute(), a);
    EXPECT_EQ(t.Execute(), b);
    // A draw that reaches nothing: logged, first option.
    t.dropCount = 5;
    rs.r->floats = {1};
    EXPECT_EQ(t.Execute(), a);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"DropTable Execute Fail!!"});
    log.Clear();
    EXPECT_EQ(DropTableA({}).Execute(), nullptr);
    EXPECT_FALSE(t.MultipleExecute(-1));
    EXPECT_EQ(log.Errors().back(), "Input MinTimes Error!");
    t.AccountDropRate();
    rs.r->ints = {2};
    EXPECT_EQ(t.MultipleExecute(1, 3)->size(), 3u);
    EXPECT_EQ(t.MultipleExecute(2)->size(), 2u);
}

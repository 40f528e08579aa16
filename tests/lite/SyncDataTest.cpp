// The data-change sync log: record bytes, proxies in front of data objects, and replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "lite/SyncData.h"
#include "support/LogCapture.h"

using namespace Vantor::Data;
using namespace Vantor::Data::Sync;

namespace {

// Two hex digits make one byte. A single digit left over at the end is dropped by the loop
// condition, so the literals need an even length.
std::vector<uint8_t> FromHex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Keeps a null class apart from an empty one, which prints as nothing. The key test needs this to
// show that an empty class is replayed as null.
std::string Cls(ClassName c) { return c ? std::string(*c) : "<null>"; }

// Writes every call as one line of text.
class Recorder : public SyncDataParser {
public:
    // In call order. The kind word in each Modify line shows which overload ran, so an int 5 and a
    // long 5 give different lines.
    std::vector<std::string> calls;
    void StartBatch() override { calls.push_back("Start"); }
    void EndBatch(int32_t count) override { calls.push_back("End(" + std::to_string(count) + ")"); }
    void Create(ClassName c, std::string_view id) override { calls.push_back("Create(" + Cls(c) + "," + std::string(id) + ")"); }
    void Remove(ClassName c, std::string_view id) override { calls.push_back("Remove(" + Cls(c) + "," + std::string(id) + ")"); }
    void Modify(ClassName c, std::string_view id, std::string_view p, int32_t v) override { Put(c, id, p, "int", std::to_string(v)); }
    void Modify(ClassName c, std::string_view id, std::string_view p, int64_t v) override { Put(c, id, p, "long", std::to_string(v)); }
    void Modify(ClassName c, std::string_view id, std::string_view p, float v) override { Put(c, id, p, "float", Num(v)); }
    void Modify(ClassName c, std::string_view id, std::string_view p, double v) override { Put(c, id, p, "double", Num(v)); }
    void Modify(ClassName c, std::string_view id, std::string_view p, std::string_view v) override { Put(c, id, p, "text", std::string(v)); }
    void Modify(ClassName c, std::string_view id, std::string_view p, bool v) override { Put(c, id, p, "bool", v ? "true" : "false"); }
    // to_string promotes the byte to int and prints 200 as digits, where a stream would print it
    // as a character.
    void Modify(ClassName c, std::string_view id, std::string_view p, uint8_t v) override { Put(c, id, p, "byte", std::to_string(v)); }

private:
    template <class T>
    static std::string Num(T v) {
        // A stream prints 1.5 as it is, while std::to_string would give 1.500000. Its default of
        // six significant digits is enough for the values used here.
        std::ostringstream s;
        s << v;
        return s.str();
    }
    void Put(ClassName c, std::string_view id, std::string_view p, const char* kind, const std::string& v) {
        calls.push_back("Modify(" + Cls(c) + "," + std::string(id) + "," + std::string(p) + "," + kind + ":" + v + ")");
    }
};

// A bare data object to hang a handler on. It keeps the id and the handler but never calls the
// handler itself, so the tests make changes through DataHandler().
class Item : public IDBObj {
public:
    std::string Id() const override { return id_; }
    void SetId(std::string id) override { id_ = std::move(id); }
    std::shared_ptr<IDataHandler> DataHandler() const override { return handler_; }
    void SetDataHandler(std::shared_ptr<IDataHandler> h) override { handler_ = std::move(h); }

private:
    std::string id_;
    std::shared_ptr<IDataHandler> handler_;
};

// Every change kind of object Item.42, as Python's struct.pack writes them:
// Create, Modify b/i/l/f/d/t/s (byte 200, int -5, long -2^40, float 1.5, double -0.25, true, "hé"), Remove.
constexpr std::string_view kAllKinds =
    "070000004974656d2e343201070000004974656d2e343202010000006201c8070000004974656d2e343202010000006902fbffffff07"
    "0000004974656d2e343202010000006c030000000000ffffff070000004974656d2e3432020100000066040000c03f07000000497465"
    "6d2e343202010000006405000000000000d0bf070000004974656d2e34320201000000740601070000004974656d2e34320201000000"
    "73070300000068c3a9070000004974656d2e343203";

// The calls behind kAllKinds, one by one.
const std::vector<std::function<void(IDataHandler&)>> kAllKindsCalls = {
    [](IDataHandler& h) { h.Create("Item", "42"); },
    [](IDataHandler& h) { h.Modify("Item", "42", "b", uint8_t{200}); },
    [](IDataHandler& h) { h.Modify("Item", "42", "i", -5); },
    [](IDataHandler& h) { h.Modify("Item", "42", "l", int64_t{-(int64_t{1} << 40)}); },
    [](IDataHandler& h) { h.Modify("Item", "42", "f", 1.5f); },
    [](IDataHandler& h) { h.Modify("Item", "42", "d", -0.25); },
    [](IDataHandler& h) { h.Modify("Item", "42", "t", true); },
    [](IDataHandler& h) { h.Modify("Item", "42", "s", "h\xC3\xA9"); },  // a C string is a text, not a boolean
    [](IDataHandler& h) { h.Remove("Item", "42"); },
};

void WriteAllKinds(IDataHandler& h) {
    for (const auto& call : kAllKindsCalls) call(h);
}

// Entry 0 is Start and entry n is the call of the nth record, so the first 1 + n entries are what
// n whole records replay. The test that cuts the log relies on this order. End carries the number
// of records, nine here.
const std::vector<std::string> kAllKindsReplayed = {
    "Start",
    "Create(Item,42)",
    "Modify(Item,42,b,byte:200)",
    "Modify(Item,42,i,int:-5)",
    "Modify(Item,42,l,long:-1099511627776)",
    "Modify(Item,42,f,float:1.5)",
    "Modify(Item,42,d,double:-0.25)",
    "Modify(Item,42,t,bool:true)",
    "Modify(Item,42,s,text:h\xC3\xA9)",
    "Remove(Item,42)",
    "End(9)",
};

}  // namespace

TEST(SyncDataTest, ProxyWritesTheRecordThenForwards) {
    SyncDataBuilder builder;
    auto upstream = std::make_shared<Recorder>();
    SyncDataProxy proxy(builder, upstream);
    // A plain 5 is an int and picks the 32-bit overload; the record and the forwarded call must
    // both keep that type.
    proxy.Modify("Item", "42", "count", 5);
    EXPECT_EQ(builder.ToBytes(), FromHex("070000004974656d2e34320205000000636f756e74020500000" "0"));
    EXPECT_EQ(upstream->calls, std::vector<std::string>{"Modify(Item,42,count,int:5)"});
    Recorder replay;
    replay.Parse(builder.ToBytes());
    EXPECT_EQ(replay.calls, (std::vector<std::string>{"Start", "Modify(Item,42,count,int:5)", "End(1)"}));

    // Clear empties the log alone. The proxy stays tied to the builder and upstream keeps its
    // earlier calls, which is why only its last one is checked below.
    builder.Clear();
    EXPECT_EQ(builder.Size(), 0);
    proxy.Remove("Item", "42");  // a proxy made before Clear writes into the new log
    EXPECT_EQ(builder.ToBytes(), FromHex("070000004974656d2e343203"));
    EXPECT_EQ(upstream->calls.back(), "Remove(Item,42)");
}

TEST(SyncDataTest, EveryValueKindMatchesTheReferenceBytesAndReplays) {
    SyncDataBuilder builder;
    // With no upstream the proxy just writes records and has nothing to forward to.
    SyncDataProxy proxy(builder, nullptr);
    WriteAllKinds(proxy);
    EXPECT_EQ(builder.ToBytes(), FromHex(kAllKinds));
    EXPECT_EQ(builder.Size(), static_cast<int64_t>(kAllKinds.size() / 2));
    Recorder r;
    // Replays the reference bytes rather than the builder's output, so a mistake shared by writer
    // and reader cannot cancel itself out.
    r.Parse(FromHex(kAllKinds));
    EXPECT_EQ(r.calls, kAllKindsReplayed);
    // The builder's own create and remove records are the proxy's.
    SyncDataBuilder b2;
    b2.AddCreateRecord("Item", "42");
    b2.AddRemoveRecord("Item", "42");
    EXPECT_EQ(b2.ToBytes(), FromHex("070000004974656d2e343201070000004974656d2e343203"));
}

TEST(SyncDataTest, KeysSplitAtTheirFirstDot) {
    struct Case {
        ClassName cls;
        const char* id;
        const char* replayed;
    };
    const Case cases[] = {
        {"Item", "42", "Create(Item,42)"},
        {std::nullopt, "42", "Create(<null>,.42)"},  // written ".42": a leading dot means no class
        {"", "42", "Create(<null>,.42)"},
        {"a", "b.c", "Create(a,b.c)"},  // dotted ids keep all their parts
        {"Item", "", "Create(Item,)"},
    };
    // A key is class, dot and id, so ("a", "b.c") is written a.b.c and splits into a and b.c. A
    // class name therefore must not hold a dot itself, or its tail would move into the id. A dot
    // in first place does not separate: .42 comes back as the id .42, not 42.
    for (const auto& c : cases) {
        SyncDataBuilder b;
        b.AddCreateRecord(c.cls, c.id);
        Recorder r;
        r.Parse(b.ToBytes());
        ASSERT_EQ(r.calls.size(), 3u);
        EXPECT_EQ(r.calls[1], c.replayed);
    }
    // A key without any dot is all id.
    Recorder r;
    r.Parse(FromHex("020000003432" "01"));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"Start", "Create(<null>,42)", "End(1)"}));
}

TEST(SyncDataTest, ALogCutShortReplaysWhatItHoldsAndNeverEnds) {
    const auto full = FromHex(kAllKinds);
    // Where each record ends.
    std::vector<size_t> ends;
    // This builder grows by one call at a time, so its size after each call is the offset at which
    // that record ends.
    SyncDataBuilder b;
    SyncDataProxy p(b, nullptr);
    for (const auto& call : kAllKindsCalls) {
        call(p);
        ends.push_back(b.ToBytes().size());
    }
    // The offsets hold for full only if both logs are the same bytes, so a mismatch ends the test
    // here.
    ASSERT_EQ(b.ToBytes(), full);
    // Starts at 1 because an empty log does not even give Start; that case is checked at the end.
    for (size_t cut = 1; cut < full.size(); ++cut) {
        Recorder r;
        r.Parse(std::span<const uint8_t>(full.data(), cut));
        // Counts the records that end at or before the cut. The first record is 12 bytes long: a
        // cut at 11 replays Start only, at 12 Start, Create and End(1), at 13 Start and Create.
        const size_t whole = static_cast<size_t>(std::count_if(ends.begin(), ends.end(), [&](size_t e) { return e <= cut; }));
        // Start and the whole records; End only when the cut falls between two records,
        // which leaves a complete shorter log.
        const bool boundary = std::count(ends.begin(), ends.end(), cut) > 0;
        // An ASSERT, because the comparison after it reads 1 + whole entries of r.calls and would
        // run past a shorter list.
        ASSERT_EQ(r.calls.size(), 1 + whole + (boundary ? 1 : 0)) << "cut at " << cut;
        EXPECT_TRUE(std::equal(r.calls.begin(), r.calls.begin() + 1 + whole, kAllKindsReplayed.begin())) << cut;
        if (boundary) {
            EXPECT_EQ(r.calls.back(), "End(" + std::to_string(whole) + ")");
        }
    }
    Recorder none;
    none.Parse({});
    EXPECT_TRUE(none.calls.empty());
}

TEST(SyncDataTest, UnknownTagsAndOperationsStopTheReplay) {
    struct Case {
        const char* hex;
        const char* error;
    };
    // Some value types are reported by name, such as ArrayType, and others by number, such as 200.
    // An operation is reported by number in both cases here.
    const Case cases[] = {
        {"01000000780201000000700800000000", "Unknow type : ArrayType"},
        {"01000000780201000000700000000000", "Unknow type : NullType"},
        {"0100000078020100000070c8", "Unknow type : 200"},
        {"010000007809", "Unknow operation type : 9"},
        {"010000007800", "Unknow operation type : 0"},
    };
    for (const auto& c : cases) {
        VantorTest::LogCapture log;
        // One good record first: it is replayed, then the replay stops without EndBatch.
        auto data = FromHex("010000007801");
        auto bad = FromHex(c.hex);
        data.insert(data.end(), bad.begin(), bad.end());
        Recorder r;
        r.Parse(data);
        // The bad record leaves no call of its own and no End follows, so a receiver can tell a
        // broken replay by the missing End. The class is null because the key x has no dot.
        EXPECT_EQ(r.calls, (std::vector<std::string>{"Start", "Create(<null>,x)"})) << c.hex;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.error});
    }
}

TEST(SyncDataTest, AddDataObjNeverStacksProxies) {
    auto item = std::make_shared<Item>();
    auto handler = std::make_shared<Recorder>();
    item->SetDataHandler(handler);
    SyncDataBuilder mine, other;
    // Puts a proxy of other in front of the Recorder. The two calls on mine must look past the
    // proxy they find and set one that leads straight to the Recorder; stacked proxies would write
    // a change into more than one log or twice into the same.
    other.AddDataObj(item);
    mine.AddDataObj(item);
    mine.AddDataObj(item);
    auto proxy = std::dynamic_pointer_cast<SyncDataProxy>(item->DataHandler());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->Upstream(), handler);  // in front of the first handler that is no proxy
    item->DataHandler()->Modify("Item", "1", "n", 7);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"Modify(Item,1,n,int:7)"});
    Recorder r;
    r.Parse(mine.ToBytes());
    EXPECT_EQ(r.calls, (std::vector<std::string>{"Start", "Modify(Item,1,n,int:7)", "End(1)"}));
    // The proxy of other was replaced before the change was made, so its log stays empty: the
    // builder that added the object last gets the records.
    EXPECT_EQ(other.Size(), 0);
    // An object without a handler gets a proxy with none upstream.
    auto lone = std::make_shared<Item>();
    mine.AddDataObj(lone);
    lone->DataHandler()->Create("Item", "2");
    Recorder r2;
    r2.Parse(mine.ToBytes());
    // One builder logs both objects, in the order of the calls, so End counts 2.
    EXPECT_EQ(r2.calls, (std::vector<std::string>{"Start", "Modify(Item,1,n,int:7)", "Create(Item,2)", "End(2)"}));
}

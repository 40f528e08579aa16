#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SaveFixture.h"
#include "core/VantorEngine.h"
#include "lite/Exception.h"
#include "persist/GameDataSource.h"
#include "persist/JsonSaveData.h"
#include "persist/JsonSaveDataSet.h"
#include "persist/SaveCompletedTrigger.h"

using namespace Vantor::Kandu::Persist;
using VantorTest::SaveFixture;

namespace {

// A native record with its own text form.
class Note : public ISaveObj {
public:
    void FromSaveData(const std::optional<std::string>& str) override { text = str; }
    std::optional<std::string> ToSaveData() override {
        ++calls;
        if (fail) throw Vantor::Sys::InvalidOperationException("cannot write " + text.value_or(""));
        if (giveNull) return std::nullopt;
        return text;
    }
    std::optional<std::string> text;
    bool fail = false;
    bool giveNull = false;
    int calls = 0;
};

// A plain host record, saved by the JSON object mapper.
struct Level {
    std::string name;
    int32_t stars = 0;
};
void to_json(nlohmann::json& j, const Level& l) { j = {{"name", l.name}, {"stars", l.stars}}; }
void from_json(const nlohmann::json& j, Level& l) {
    l.name = j.value("name", "");
    l.stars = j.value("stars", 0);
}

// A store whose Update of one name fails.
class FailingStore : public Vantor::Persist::Source::ATextSource {
public:
    void Create(std::string_view name, std::optional<std::string> text) override { cache_[std::string(name)] = *text; }
    void Update(std::string_view name, std::optional<std::string> text) override {
        if (name == "bad") throw Vantor::Sys::IOException("disk full");
        cache_[std::string(name)] = *text;
    }
    void Delete(std::string_view name) override { cache_.erase(std::string(name)); }
};

class SaveDataTest : public SaveFixture {};

}  // namespace

// The merge rules of one frame, over a real store reopened from disk. Requests: C create,
// U update, D delete, N update with no object (a delete); each carries the text "v<i>".
TEST_F(SaveDataTest, RequestsOfOneFrameMergeAndReachTheDisk) {
    struct Case {
        const char* name;
        bool stored;  // the key holds "old" before the frame
        const char* requests;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"update", true, "U", "v0"},
        {"update_of_missing_is_ignored", false, "U", std::nullopt},
        {"create", false, "C", "v0"},
        {"create_existing", true, "C", "v0"},
        {"update_then_create", true, "UC", "v1"},
        {"create_then_update_creates_newer", false, "CU", "v1"},
        {"create_then_delete", false, "CD", std::nullopt},
        {"update_then_delete", true, "UD", std::nullopt},
        {"delete_then_create", true, "DC", "v1"},
        {"delete_then_update", true, "DU", "v1"},
        {"delete_create_delete", true, "DCD", std::nullopt},
        {"create_delete_create_update", false, "CDCU", "v3"},
        {"none_object_deletes", true, "N", std::nullopt},
        {"many_updates_write_last", true, "UUUU", "v3"},
    };
    for (const Case& c : cases)
        if (c.stored) store->Create(c.name, "old");
    WaitSaved();
    store = Reopen();

    auto src = GameDataSource::New(store);
    for (const Case& c : cases) {
        for (size_t i = 0; c.requests[i]; ++i) {
            std::string v = "v" + std::to_string(i);
            switch (c.requests[i]) {
                case 'C': src->Create(c.name, v); break;
                case 'U': src->Update(c.name, v); break;
                case 'D': src->Delete(c.name); break;
                case 'N': src->Update(c.name, nullptr); break;
            }
        }
    }
    EXPECT_EQ(src->QueuedCount(), std::size(cases));
    // Nothing is written before the post-frame beat.
    for (const Case& c : cases) EXPECT_EQ(store->Get(c.name), c.stored ? std::optional<std::string>("old") : std::nullopt) << c.name;
    Frames(1);
    EXPECT_EQ(src->QueuedCount(), 0u);

    auto disk = Reopen();
    for (const Case& c : cases) EXPECT_EQ(disk->Get(c.name), c.after) << c.name;
    // A record created again after a delete keeps being saved on later frames.
    src->Update("delete_then_create", "later");
    Frames(1);
    EXPECT_EQ(Reopen()->Get("delete_then_create"), "later");
}

TEST_F(SaveDataTest, QueuedNamesKeepTheirFirstPlace) {
    auto src = GameDataSource::New(store);
    src->Update("b", "1");
    src->Create("a", "1");
    src->Delete("b");
    ASSERT_NE(src->Queued("b"), nullptr);
    EXPECT_EQ(src->Queued("b")->Type(), DataPersistType::Delete);
    EXPECT_EQ(src->Queued("a")->Type(), DataPersistType::Create);
    src->Update("a", "2");
    EXPECT_EQ(src->Queued("a")->Type(), DataPersistType::Create);
    EXPECT_EQ(*src->Queued("a")->Obj().Text(), "2");
}

// One failing record never costs the others their write, and a failed or empty text
// leaves the stored record as it was.
TEST_F(SaveDataTest, EachRecordIsGuarded) {
    store->Create("throws", "kept1");
    store->Create("null", "kept2");
    auto src = GameDataSource::New(store);
    auto throwing = std::make_shared<Note>();
    throwing->text = "x";
    throwing->fail = true;
    auto empty = std::make_shared<Note>();
    empty->giveNull = true;
    auto good = std::make_shared<Note>();
    good->text = "fine";
    src->Update("throws", throwing);
    src->Update("null", empty);
    src->Create("good", good);
    src->Create("record", SaveValue::Record(std::make_shared<Level>(Level{"forest", 3})));
    good->text = "fine later";  // the text is taken when the frame ends
    Frames(1);
    auto disk = Reopen();
    EXPECT_EQ(disk->Get("throws"), "kept1");
    EXPECT_EQ(disk->Get("null"), "kept2");
    EXPECT_EQ(disk->Get("good"), "fine later");
    EXPECT_EQ(disk->Get("record"), R"({"name":"forest","stars":3})");
    EXPECT_TRUE(log.Contains("Execute ToSaveData() error: "));
    EXPECT_TRUE(log.Contains("gave null, record null is kept"));

    // A store failure for one name: logged, and the batch goes on.
    auto failing = std::make_shared<FailingStore>();
    failing->Create("bad", "0");
    failing->Create("next", "0");
    auto src2 = GameDataSource::New(failing);
    src2->Update("bad", "1");
    src2->Update("next", "1");
    log.Clear();
    Frames(1);
    EXPECT_EQ(failing->Get("next"), "1");
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Save objects error"});
}

// A source dropped with requests still queued writes them; the bus forgets it.
TEST_F(SaveDataTest, DroppedSourceWritesWhatItQueued) {
    auto src = GameDataSource::New(store);
    EXPECT_EQ(GameSaveBus::Msg().ListenerCount(GameSaveBus::MSG_Save), 1);
    src->Create("left", "behind");
    src.reset();
    EXPECT_EQ(Reopen()->Get("left"), "behind");
    Frames(1);
    EXPECT_EQ(GameSaveBus::Msg().ListenerCount(GameSaveBus::MSG_Save), 0);
}

TEST_F(SaveDataTest, ReadsBuildObjectsFromStoredText) {
    store->Create("lv_1", R"({"name":"a","stars":1})");
    store->Create("lv_2", R"({"name":"b","stars":2})");
    store->Create("note", "hello");
    auto src = GameDataSource::New(store);
    Note n;
    src->Get("note", &n);
    EXPECT_EQ(n.text, "hello");
    src->Get("missing", &n);
    EXPECT_EQ(n.text, std::nullopt);

    EXPECT_EQ(*src->Get("note", SaveType::Of<Note>()).As<Note>()->text, "hello");
    EXPECT_TRUE(src->Get("missing", SaveType::Of<Note>()).IsNone());
    EXPECT_TRUE(src->Get("note", SaveType()).IsNone());

    auto levels = src->FindWithPrefix(SaveType::Of<Level>(), "lv_");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels["lv_2"].As<Level>()->stars, 2);
}

// GetOrNew of a name without stored text queues its creation; on the next frame the
// same call builds the object from the written text.
TEST_F(SaveDataTest, GetOrNewCreatesOnceAndReadsBack) {
    auto src = GameDataSource::New(store);
    auto first = src->GetOrNew(SaveType::Of<JsonSaveData>(), "profile").As<JsonSaveData>();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Unsaved());
    first->SetInt("coins", 5);  // no source: changes stay in the object
    EXPECT_EQ(src->Queued("profile")->Type(), DataPersistType::Create);
    Frames(1);
    EXPECT_EQ(store->Get("profile"), R"({"coins":5})");
    auto second = src->GetOrNew(SaveType::Of<JsonSaveData>(), "profile").As<JsonSaveData>();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->Unsaved());
    EXPECT_EQ(second->GetInt("coins"), 5);
    EXPECT_EQ(src->QueuedCount(), 0u);
}

TEST_F(SaveDataTest, JsonRecordQueuesOnlyRealChanges) {
    auto src = GameDataSource::New(store);
    auto rec = JsonSaveData::New(src, "rec");
    EXPECT_TRUE(rec->Unsaved());
    // Values equal to what the getters give for a missing key change nothing.
    rec->SetInt("n", 0);
    rec->SetBool("b", false);
    rec->SetString("s", std::nullopt);
    rec->SetIntArray("a", std::nullopt);
    EXPECT_EQ(src->QueuedCount(), 0u);
    rec->Create();
    EXPECT_FALSE(rec->Unsaved());
    rec->SetInt("n", 3);
    rec->SetInt("n", 4);
    rec->SetFloat("f", 1.92f);
    rec->SetString("s", "");
    EXPECT_EQ(src->QueuedCount(), 1u);
    EXPECT_EQ(src->Queued("rec")->Type(), DataPersistType::Create);
    Frames(1);
    auto disk = Reopen();
    auto back = JsonSaveData::New(GameDataSource::New(disk), "rec");
    EXPECT_EQ(back->GetInt("n"), 4);
    EXPECT_EQ(back->GetFloat("f"), 1.92f);
    EXPECT_EQ(back->GetString("s"), "");
    rec->SetInt("n", 4);
    EXPECT_EQ(src->QueuedCount(), 0u);
    rec->SetInt("n", 5);
    EXPECT_EQ(src->Queued("rec")->Type(), DataPersistType::Update);
    Frames(1);  // written; the queue no longer holds the record (which holds its source)
    EXPECT_EQ(src->QueuedCount(), 0u);
    EXPECT_EQ(JsonSaveData::New(GameDataSource::New(Reopen()), "rec")->GetInt("n"), 5);
}

// Arrays: JSON arrays are written (a "," inside a string survives); the older joined
// text still reads.
TEST_F(SaveDataTest, JsonRecordArrays) {
    auto rec = JsonSaveData::New(nullptr, "a",
                                 std::string(R"({"old":"1,2,-3","oldf":"0.5,2","olds":"x,y","empty":"","nul":null})"));
    EXPECT_EQ(rec->GetIntArray("old"), (std::vector<int32_t>{1, 2, -3}));
    EXPECT_EQ(rec->GetFloatArray("oldf"), (std::vector<float>{0.5f, 2.0f}));
    EXPECT_EQ(rec->GetStringArray("olds"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(rec->GetIntArray("empty"), std::vector<int32_t>{});
    EXPECT_EQ(rec->GetIntArray("missing"), std::nullopt);
    EXPECT_EQ(rec->GetIntArray("nul"), std::nullopt);

    rec->SetStringArray("names", std::vector<std::string>{"a,b", "c"});
    rec->SetFloatArray("fs", std::vector<float>{0.1f, 1e-7f});
    rec->SetDoubleArray("ds", std::vector<double>{0.1, 1.0 / 3});
    auto back = JsonSaveData::New(nullptr, "b", rec->ToSaveData());
    EXPECT_EQ(back->GetStringArray("names"), (std::vector<std::string>{"a,b", "c"}));
    EXPECT_EQ(back->GetFloatArray("fs"), (std::vector<float>{0.1f, 1e-7f}));
    EXPECT_EQ(back->GetDoubleArray("ds"), (std::vector<double>{0.1, 1.0 / 3}));
    back->SetIntArray("old", std::nullopt);
    EXPECT_TRUE(back->json()["old"].is_null());

    auto bad = JsonSaveData::New(nullptr, "c", std::string("[1,2]"));
    EXPECT_FALSE(bad->Unsaved());
    EXPECT_TRUE(bad->json().empty());
    EXPECT_TRUE(log.Contains("Bad save data of c"));
}

// Stored text is outside data: a record nested past any the game writes reads as an
// empty record, its error quoting only the start of the text (never the whole of it).
TEST_F(SaveDataTest, AJsonRecordNestedTooDeepReadsEmpty) {
    const std::string deep = R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto rec = JsonSaveData::New(nullptr, "d", deep);
    EXPECT_TRUE(rec->json().empty());
    EXPECT_EQ(rec->GetString("a"), std::nullopt);
    EXPECT_EQ(rec->ToSaveData(), "{}");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_LT(log.Errors()[0].size(), 200u);
    EXPECT_TRUE(log.Contains("(200006 bytes)"));

    // Numbers a float cannot hold read as 0, as out-of-range ints do.
    auto wide = JsonSaveData::New(nullptr, "w", std::string(R"({"f":1e300,"fs":[1e300,-2.5,"-1e39"],"i":1e300})"));
    EXPECT_EQ(wide->GetFloat("f"), 0.0f);
    EXPECT_EQ(wide->GetDouble("f"), 1e300);
    EXPECT_EQ(wide->GetFloatArray("fs"), (std::vector<float>{0.0f, -2.5f, 0.0f}));
    EXPECT_EQ(wide->GetInt("i"), 0);
}

TEST_F(SaveDataTest, JsonRecordWithoutSource) {
    JsonSaveData rec;
    rec.Create();
    rec.Delete();
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Source is empty", "Source is empty"}));
    rec.SetInt("x", 1);  // Update without a source does nothing
    EXPECT_EQ(rec.ToSaveData(), R"({"x":1})");
}

TEST_F(SaveDataTest, RecordSetServesItsPrefix) {
    store->Create("hero_1", R"({"hp":10})");
    store->Create("hero_2", R"({"hp":20})");
    store->Create("item_1", R"({})");
    auto src = GameDataSource::New(store);
    auto set = JsonSaveDataSet::New(src, "hero_");
    EXPECT_EQ(set->Count(), 2);
    EXPECT_TRUE(set->Has("hero_2"));
    EXPECT_FALSE(set->Has("item_1"));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{R"(Record name "item_1" not starts with "hero_")"});

    auto h1 = set->GetOrNew("hero_1");
    EXPECT_EQ(h1->GetInt("hp"), 10);
    h1->SetInt("hp", 11);
    auto h3 = set->GetOrNew("hero_3");
    EXPECT_EQ(set->Count(), 3);
    h3->SetInt("hp", 30);

    // Misuse is refused.
    log.Clear();
    set->Update("hero_1", std::string("text"));
    set->Update("hero_2", h1);
    set->Create("hero_2", h1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "Bad data format, System.String != Vantor.Kandu.Persist.JsonSaveData",
                                "Diff data object, JsonSaveData(hero_1) != JsonSaveData(hero_2)",
                                "Diff data object, JsonSaveData(hero_1) != JsonSaveData(hero_2)"}));

    // Deleted and made again in the same frame: the new record is written.
    set->Delete("hero_2");
    auto again = set->GetOrNew("hero_2");
    again->SetInt("hp", 99);
    Frames(1);
    auto disk = Reopen();
    EXPECT_EQ(disk->Get("hero_1"), R"({"hp":11})");
    EXPECT_EQ(disk->Get("hero_2"), R"({"hp":99})");
    EXPECT_EQ(disk->Get("hero_3"), R"({"hp":30})");

    // A record outlives its set and still saves through the set's source.
    set.reset();
    h1->SetInt("hp", 12);
    Frames(1);
    EXPECT_EQ(Reopen()->Get("hero_1"), R"({"hp":12})");
}

TEST_F(SaveDataTest, CompletedTriggerWaitsThreeFramesAndTheSaveThread) {
    using Assets::Libs::Vantor::Persist::SaveCompletedTrigger;
    Frames(1);
    int calls = 0;
    SaveCompletedTrigger::Execute([&] { ++calls; });
    Frames(2);
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(calls, 1);
    Frames(3);
    EXPECT_EQ(calls, 1);

    SaveCompletedTrigger::Execute([] { throw Vantor::Sys::InvalidOperationException("boom"); });
    Frames(4);
    EXPECT_TRUE(log.Contains("Save completed trigger error : boom"));
}

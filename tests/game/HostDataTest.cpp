#include <gtest/gtest.h>

#include "game/ScriptData.h"
#include "game/VerInfo.h"
#include "support/LogCapture.h"

using Vantor::Data::CSVData;
using namespace Zelk::Tarvo::Utils;

namespace {

struct Monster {
    int32_t id = -1;
    std::optional<std::string> name = "unset";
    float speed = 0;
    double weight = 0;
    bool boss = true;  // not read from a table: keeps its default
    int64_t big = 7;
};

const HostRecordType& MonsterType() {
    static const HostRecordType& t = HostRecordType::Register<Monster>("Test.Monster")
                                         .AddField("id", &Monster::id)
                                         .AddField("name", &Monster::name)
                                         .AddField("speed", &Monster::speed)
                                         .AddField("weight", &Monster::weight)
                                         .AddField("boss", &Monster::boss)
                                         .AddField("big", &Monster::big);
    return t;
}

}  // namespace

// Columns fill the fields of their names, by the fields' types; a column without a field is
// logged once; a repeated id replaces the record in its place; lines without id are dropped.
TEST(HostDataTest, HostRecordsFromCsvLinesWithTheTableLogTexts) {
    VantorTest::LogCapture log;
    const auto& type = MonsterType();
    CSVData csv(std::string_view("id,name,speed,weight,boss,big,extra\n"
                                 "3,orc,1.5,80.25,0,9,x\n"
                                 "5,,2,0.1,1,9,y\n"
                                 "3,troll,0.5,300,0,9,z\n"
                                 ",ghost,9,9,0,9,w\n"),
                1, 0);
    auto t = MakeHostData(&csv, &type, 0, DataCell::Int);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ(std::get<int32_t>(t->entries()[0].first), 3);  // first seen, place kept
    EXPECT_EQ(std::get<int32_t>(t->entries()[1].first), 5);
    EXPECT_EQ(std::get<int32_t>(t->entries()[2].first), 0);  // an empty int id reads 0
    auto troll = t->Get<Monster>(DataId(3));
    ASSERT_NE(troll, nullptr);
    EXPECT_EQ(troll->name, "troll");
    EXPECT_EQ(troll->speed, 0.5f);
    EXPECT_EQ(troll->weight, 300.0);
    EXPECT_TRUE(troll->boss);
    EXPECT_EQ(troll->big, 7);
    EXPECT_EQ(t->Get<Monster>(DataId(5))->name, "");
    EXPECT_EQ(t->Get<Monster>(DataId(5))->weight, 0.1);
    EXPECT_EQ(t->Find(DataId(std::string("3"))), nullptr);  // ids keep their kind
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find field extra in ILType : Test.Monster",
                                                      "Repeated Test.Monster ID : 3 at line 2"}));

    // String ids; lines without id text (a column no line has) are dropped, at debug level.
    auto byName = MakeHostData(&csv, &type, 1, DataCell::String);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->size(), 4u);
    EXPECT_EQ(byName->Get<Monster>(DataId(std::string("ghost")))->speed, 9.0f);
    EXPECT_EQ(MakeHostData(&csv, &type, 9, DataCell::String)->size(), 0u);
    auto debug = log.Messages(Vantor::Sys::LogType::Debug);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Test.Monster ID is null at line : 3"), debug.end());
    // Float ids are shown in their shortest form; an id type of none of the four drops all.
    auto bySpeed = MakeHostData(&csv, &type, 2, DataCell::Float);
    ASSERT_TRUE(bySpeed);
    EXPECT_EQ(bySpeed->size(), 4u);
    EXPECT_EQ(DataIdText(DataId(1.5f)), "1.5");
    EXPECT_EQ(DataIdText(DataId(0.1)), "0.1");
    EXPECT_EQ(MakeHostData(&csv, &type, 0, DataCell::None)->size(), 0u);

    EXPECT_FALSE(MakeHostData(&csv, nullptr, 0, DataCell::Int));
    EXPECT_FALSE(MakeHostData(nullptr, &type, 0, DataCell::Int));
    EXPECT_TRUE(log.Contains("Data type is null"));
    EXPECT_TRUE(log.Contains("Data table is null"));
}

// The game's own host records are registered under the names their scripts see.
TEST(HostDataTest, VersionRecordsAreRegistered) {
    VantorTest::LogCapture log;
    const auto* ver = HostRecordType::Find("Zelk.Tarvo.Data.VerInfo");
    ASSERT_NE(ver, nullptr);
    EXPECT_EQ(ver->type(), typeid(Zelk::Tarvo::Data::VerInfo));
    CSVData csv(std::string_view("GameID,Version,BuildVersion,IsRelease\nmerge,1.2,42,1\n"), 1, 0);
    auto t = MakeHostData(&csv, ver, 0, DataCell::String);
    ASSERT_TRUE(t);
    auto v = t->Get<Zelk::Tarvo::Data::VerInfo>(DataId(std::string("merge")));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Version, "1.2");
    EXPECT_EQ(v->BuildVersion, 42);
    EXPECT_FALSE(v->IsRelease);  // a bool field is found but not read
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_NE(HostRecordType::Find("Zelk.Tarvo.Data.InitInfo"), nullptr);
    EXPECT_EQ(HostRecordType::Find("Zelk.Tarvo.Data.Nothing"), nullptr);
}

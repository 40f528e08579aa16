/*
 * Checks naming, interface tests, component ids and the binary record reader against script
 * classes in a Mono domain. Every test calls Env() before it looks up a class. Where a LogCapture
 * is in place, the logged errors are part of the expected result, and Clear() starts a new span of
 * them. For the reader, PutInt builds a byte buffer, DataUtilsExt walks it through a position
 * passed by reference, and Len, At and ValueOf look into the managed result through its GcHandle.
 * A position of -1 afterwards means that the read failed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <mono/metadata/mono-gc.h>

#include "ScriptEnv.h"
#include "lite/MsgData.h"
#include "script/HostObjects.h"
#include "script/ScvUtils.h"
#include "support/LogCapture.h"

using namespace Vantor::Kandu::IL;
using namespace Vantor::Kandu::Utils;
using VantorTest::Env;

namespace {
// Takes the full name, namespace included. The result is also compared by pointer with the class
// of a read record, so repeated lookups must give the same MonoClass.
MonoClass* T(const char* n) { return Env().Domain->FindType(n); }
// Copies the bytes in the machine's own order: on a little-endian machine 11 becomes 0B 00 00 00.
// The expected values hold only while the reader takes the same order.
void PutInt(std::vector<uint8_t>& d, int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    d.insert(d.end(), b, b + 4);
}
size_t Len(const GcHandle& list) { return mono_array_length(reinterpret_cast<MonoArray*>(list.Target())); }
// mono_array_get does not check the index, so assert Len() before calling this. The result is a
// raw pointer, null for an empty slot.
MonoObject* At(const GcHandle& list, size_t i) {
    return mono_array_get(reinterpret_cast<MonoArray*>(list.Target()), MonoObject*, i);
}
// The object must not be null, and its "value" field must be a 32-bit integer, because
// mono_field_get_value copies the raw field into v.
int32_t ValueOf(MonoObject* o) {
    int32_t v = 0;
    mono_field_get_value(o, mono_class_get_field_from_name(mono_object_get_class(o), "value"), &v);
    return v;
}
}  // namespace

TEST(ScvUtils, FieldsInterfacesNamesAndIds) {
    Env();
    VantorTest::LogCapture log;
    MonoObject* f = ScvUtils::CreateScvObject(T("Zelk.Tarvo.Fields"));
    ScvUtils::SetFieldValue(f, "count", int32_t(5));
    ScvUtils::SetFieldValue(f, "name", std::string("n"));
    ScvUtils::SetFieldValue(f, "missing", int32_t(1));
    EXPECT_THROW(ScvUtils::SetFieldValue(f, "count", std::string("x")), InvalidCastException);
    // The list has exactly one entry: the unknown field was logged and skipped, while the wrong
    // value type was reported by the exception alone.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find field missing in ILType Zelk.Tarvo.Fields"});
    EXPECT_EQ(ScvUtils::CreateScvObject(nullptr), nullptr);

    MonoClass* onFrame = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Core", "IOnFrame");
    EXPECT_TRUE(ScvUtils::HasInterface(T("Zelk.Tarvo.ChildTicker"), onFrame));  // declared on the base
    EXPECT_FALSE(ScvUtils::HasInterface(T("Zelk.Tarvo.Fields"), onFrame));
    EXPECT_EQ(ScvUtils::GetTypeName(f), std::optional<std::string>("Fields"));
    EXPECT_EQ(ScvUtils::GetTypeFullName(f), std::optional<std::string>("Zelk.Tarvo.Fields"));

    auto* ids = ComUtils::GetComIds(T("Zelk.Tarvo.MyThing"));
    ASSERT_NE(ids, nullptr);
    // The ids run from the class itself up through its bases and end at the host component class.
    EXPECT_EQ(*ids, (std::vector<std::string>{"Zelk.Tarvo.MyThing", "Zelk.Tarvo.BaseCom", "Vantor.Kandu.Entity.Com.AEntityCom"}));
    EXPECT_EQ(ComUtils::GetComIds(T("Zelk.Tarvo.Fields"))->size(), 1u);

    log.Clear();
    MonoObject* text = ScvUtils::CreateScvObject(T("Zelk.Tarvo.Text"));
    EXPECT_EQ(ScvUtils::ToString(*Env().Domain, text), "text!");
    std::string noText = ScvUtils::ToString(*Env().Domain, f);
    // rfind with position 0 can match only at the start, so this is a prefix test; the text after
    // the @ is left open.
    EXPECT_EQ(noText.rfind("Zelk.Tarvo.Fields@", 0), 0u);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannto find ToString() in Zelk.Tarvo.Fields"});
    EXPECT_EQ(ScvUtils::ToString(*Env().Domain, nullptr), "<null>");
}

// A reflection type answers for the type it names, a host proxy for its host type, and
// ComUtils follows the same rules with full names and its own text form.
TEST(ScvUtils, ReflectionTypesAndHostObjects) {
    Env();
    VantorTest::LogCapture log;
    MonoDomain* d = ScriptRuntime::Get().Domain();
    // Turns a class into its reflection object, so that the calls below can be handed a type where
    // they otherwise get an instance.
    auto typeObject = [&](MonoClass* k) { return reinterpret_cast<MonoObject*>(mono_type_get_object(d, mono_class_get_type(k))); };
    MonoClass* onFrame = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Core", "IOnFrame");
    MonoClass* hostBase = ScriptRuntime::Get().BindingClass("Vantor.Kandu.IL", "HostObject");
    MonoClass* gameCom = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Entity", "IGameCom");
    MonoClass* entityCom = ScriptRuntime::Get().BindingClass("Vantor.Kandu.Entity.Com", "AEntityCom");

    // Handles hold these objects because each later creation may start a collection. Target() is
    // asked again at every use instead of keeping raw pointers.
    GcHandle ticker(typeObject(T("Zelk.Tarvo.ChildTicker")), false);
    GcHandle thing(typeObject(T("Zelk.Tarvo.MyThing")), false);
    GcHandle hostType(typeObject(entityCom), false);
    GcHandle msg(HostObjects::Wrap(std::make_shared<Vantor::Msg::MsgData>("Hit@Test")), false);
    GcHandle text(ScvUtils::CreateScvObject(T("Zelk.Tarvo.Text")), false);
    GcHandle derived(ScvUtils::CreateScvObject(T("Zelk.Tarvo.DerivedText")), false);
    GcHandle nullText(ScvUtils::CreateScvObject(T("Zelk.Tarvo.NullText")), false);
    GcHandle fields(ScvUtils::CreateScvObject(T("Zelk.Tarvo.Fields")), false);
    GcHandle thingObj(ScvUtils::CreateScvObject(T("Zelk.Tarvo.MyThing")), false);

    EXPECT_EQ(ScvUtils::GetTypeName(ticker.Target()), std::optional<std::string>("ChildTicker"));
    EXPECT_EQ(ScvUtils::GetTypeFullName(ticker.Target()), std::optional<std::string>("Zelk.Tarvo.ChildTicker"));
    EXPECT_EQ(ScvUtils::GetTypeName(hostType.Target()), std::optional<std::string>("AEntityCom"));
    EXPECT_EQ(ScvUtils::GetTypeName(msg.Target()), std::optional<std::string>("MsgData"));
    EXPECT_EQ(ScvUtils::GetTypeFullName(msg.Target()), std::optional<std::string>("Vantor.Msg.MsgData"));
    // A script type is printed inside Type(...), a host type as its bare full name.
    EXPECT_EQ(ScvUtils::ToString(*Env().Domain, ticker.Target()), "Type(Zelk.Tarvo.ChildTicker)");
    EXPECT_EQ(ScvUtils::ToString(*Env().Domain, hostType.Target()), "Vantor.Kandu.Entity.Com.AEntityCom");

    // Script types: only the declared interfaces count; host types: any base or interface.
    EXPECT_TRUE(ScvUtils::HasInterface(ticker.Target(), onFrame));
    EXPECT_FALSE(ScvUtils::HasInterface(ticker.Target(), hostBase));
    EXPECT_TRUE(ScvUtils::HasInterface(msg.Target(), hostBase));
    EXPECT_TRUE(ScvUtils::HasInterface(msg.Target(), mono_object_get_class(msg.Target())));
    EXPECT_FALSE(ScvUtils::HasInterface(msg.Target(), onFrame));
    EXPECT_TRUE(ScvUtils::HasInterface(entityCom, gameCom));
    EXPECT_TRUE(ScvUtils::HasInterface(thing.Target(), gameCom));  // declared by the host base
    // The cast picks the object overload; a bare nullptr would fit the MonoClass* one equally
    // well.
    EXPECT_FALSE(ScvUtils::HasInterface(static_cast<MonoObject*>(nullptr), gameCom));

    const std::vector<std::string> thingIds{"Zelk.Tarvo.MyThing", "Zelk.Tarvo.BaseCom", "Vantor.Kandu.Entity.Com.AEntityCom"};
    ASSERT_NE(ComUtils::GetComIdsForType(thing.Target()), nullptr);
    EXPECT_EQ(*ComUtils::GetComIdsForType(thing.Target()), thingIds);
    EXPECT_EQ(*ComUtils::GetComIdsForObject(thingObj.Target()), thingIds);
    // The walk includes the host component class and stops there, so asking for that class itself
    // gives only the last entry of thingIds.
    EXPECT_EQ(*ComUtils::GetComIdsForType(hostType.Target()), std::vector<std::string>{"Vantor.Kandu.Entity.Com.AEntityCom"});
    EXPECT_EQ(ComUtils::GetComIdsForType(thingObj.Target()), nullptr);  // an object is no type
    EXPECT_EQ(ComUtils::GetComIdsForObject(thing.Target()), nullptr);   // a type is no component
    EXPECT_EQ(ComUtils::GetComIdsForObject(msg.Target()), nullptr);     // a host object that is no component
    EXPECT_EQ(ComUtils::GetComIdsForObject(nullptr), nullptr);

    EXPECT_EQ(ComUtils::GetTypeName(thing.Target()), std::optional<std::string>("Zelk.Tarvo.MyThing"));
    EXPECT_EQ(ComUtils::GetTypeName(fields.Target()), std::optional<std::string>("Zelk.Tarvo.Fields"));
    EXPECT_EQ(ComUtils::GetTypeName(msg.Target()), std::optional<std::string>("Vantor.Msg.MsgData"));
    EXPECT_EQ(ComUtils::GetTypeName(nullptr), std::nullopt);
    EXPECT_EQ(ComUtils::ToString(text.Target()), std::optional<std::string>("text!"));
    EXPECT_EQ(ComUtils::ToString(derived.Target()), std::optional<std::string>("text!"));  // found on a script base
    EXPECT_EQ(ComUtils::ToString(nullText.Target()), std::nullopt);
    EXPECT_EQ(ComUtils::ToString(fields.Target()), std::nullopt);  // none of its own: no text, no message
    EXPECT_EQ(ComUtils::ToString(hostType.Target()), std::optional<std::string>("Vantor.Kandu.Entity.Com.AEntityCom"));
    EXPECT_EQ(ComUtils::ToString(nullptr), std::nullopt);
    // Nothing above may log, not even the null and mismatched inputs. The streamed part is
    // evaluated only on failure, so Errors()[0] is not read from an empty list.
    EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];
}

TEST(DataUtilsExt, RecordReads) {
    Env();
    VantorTest::LogCapture log;
    MonoClass* rec = T("Zelk.Tarvo.Rec");
    // count 3: a record, a null record, a failing record
    std::vector<uint8_t> d;
    // An array is a count followed by its records; a record is a leading 1 and its body, or a lone
    // 0 for null. These 24 bytes move the position from 0 to 4 after the count, 12 after the first
    // record and 16 after the null one; then the body -5 makes the read fail.
    PutInt(d, 3);
    PutInt(d, 1); PutInt(d, 11);
    PutInt(d, 0);
    PutInt(d, 1); PutInt(d, -5);
    int32_t pos = 0;
    auto list = DataUtilsExt::ReadILArray(rec, d, pos);
    ASSERT_EQ(Len(list), 3u);
    EXPECT_EQ(ValueOf(At(list, 0)), 11);
    EXPECT_EQ(At(list, 1), nullptr);
    EXPECT_EQ(At(list, 2), nullptr);
    // Slots 1 and 2 are both null, so only the position tells a failed record from one that was
    // written as null.
    EXPECT_EQ(pos, -1);
    auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "ReadFromBytes Error : Zelk.Tarvo.Rec");
    // The record reader names the type first, then the array reader adds the zero-based index: 2
    // is the third record.
    EXPECT_EQ(errors[1], "Read IL array error : 2");

    // No ReadFromBytes: the read fails instead of parsing the body as the next record.
    log.Clear();
    std::vector<uint8_t> n;
    PutInt(n, 1); PutInt(n, 7);
    pos = 0;
    EXPECT_EQ(DataUtilsExt::ReadILObject(T("Zelk.Tarvo.NoRead"), n, pos), nullptr);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(log.Errors()[0], "Cannot find ReadFromBytes() : Zelk.Tarvo.NoRead");
    // At the very end: -1; version 0: null, 4 bytes on.
    pos = 8;
    // The buffer holds two integers, 8 bytes, so position 8 leaves nothing to read.
    EXPECT_EQ(DataUtilsExt::ReadILObject(rec, n, pos), nullptr);
    EXPECT_EQ(pos, -1);
    std::vector<uint8_t> z;
    PutInt(z, 0);
    pos = 0;
    EXPECT_EQ(DataUtilsExt::ReadILObject(rec, z, pos), nullptr);
    EXPECT_EQ(pos, 4);

    // A map with a repeated key keeps the later record.
    std::vector<uint8_t> m;
    PutInt(m, 2);
    for (int v : {1, 2}) {
        // An entry is the key's length, its bytes without padding, then a record: 4 + 1 + 4 + 4 =
        // 13 bytes here. The integers after the key are therefore not aligned to 4 bytes.
        PutInt(m, 1); m.push_back('k');
        PutInt(m, 1); PutInt(m, v);
    }
    pos = 0;
    auto map = DataUtilsExt::ReadILMap(rec, m, pos);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(ValueOf(map->at("k").Target()), 2);

    // A count far beyond the data allocates nothing of that size: one record, then the failure.
    std::vector<uint8_t> big;
    PutInt(big, 0x7fffffff);
    PutInt(big, 1); PutInt(big, 5);
    pos = 0;
    auto few = DataUtilsExt::ReadILArray(rec, big, pos);
    // The length is 2 and not the count: slot 0 for the good record, slot 1 for the failed one.
    // The earlier array fits the same rule, with a failure at index 2 and length 3.
    ASSERT_EQ(Len(few), 2u);
    EXPECT_EQ(ValueOf(At(few, 0)), 5);
    EXPECT_EQ(At(few, 1), nullptr);
    EXPECT_EQ(pos, -1);
}

// Records stay valid while the collector runs during and after the read.
TEST(DataUtilsExt, TenThousandRecordsSurviveCollections) {
    Env();
    constexpr int32_t kCount = 10000;
    std::vector<uint8_t> d;
    PutInt(d, kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        PutInt(d, 1);
        PutInt(d, i);
    }
    int32_t pos = 0;
    auto list = DataUtilsExt::ReadILArray(T("Zelk.Tarvo.GcRec"), d, pos);
    // The whole buffer must be consumed: 4 bytes of count plus 10000 records of 8 bytes, 80004 in
    // all.
    EXPECT_EQ(pos, static_cast<int32_t>(d.size()));
    // Collecting the highest generation covers the whole heap, so a record that nothing keeps
    // reachable could be reclaimed before the checks below.
    for (int g = 0; g < 3; ++g) mono_gc_collect(mono_gc_max_generation());
    ASSERT_EQ(Len(list), static_cast<size_t>(kCount));
    for (int32_t i = 0; i < kCount; ++i) {
        MonoObject* o = At(list, static_cast<size_t>(i));
        ASSERT_NE(o, nullptr) << i;
        // The class is checked before the value, so that memory reused for another object is not
        // read as if it were a record.
        ASSERT_EQ(mono_object_get_class(o), T("Zelk.Tarvo.GcRec")) << i;
        ASSERT_EQ(ValueOf(o), i) << i;
    }

    std::vector<uint8_t> m;
    PutInt(m, 2000);
    for (int32_t i = 0; i < 2000; ++i) {
        std::string key = "k" + std::to_string(i);
        PutInt(m, static_cast<int32_t>(key.size()));
        m.insert(m.end(), key.begin(), key.end());
        PutInt(m, 1);
        PutInt(m, i);
    }
    pos = 0;
    // Here each map value has its own handle, so 2000 separate handles must keep their records
    // alive, where the list relied on one array. The keys k0 to k1999 are all different, hence the
    // full size below.
    auto map = DataUtilsExt::ReadILMap(T("Zelk.Tarvo.GcRec"), m, pos);
    for (int g = 0; g < 3; ++g) mono_gc_collect(mono_gc_max_generation());
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 2000u);
    for (int32_t i = 0; i < 2000; ++i) ASSERT_EQ(ValueOf(map->at("k" + std::to_string(i)).Target()), i) << i;
}

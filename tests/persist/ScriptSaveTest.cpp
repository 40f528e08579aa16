/*
 * Checks the way of script objects through the save layer: out as text, back into objects, refused
 * when the text does not fit, and driven by scripts through bindings. All tests share one script
 * environment, while the fixture gives each its own folder and a fresh save bus. A test queues
 * changes on a source, runs a frame so that they leave the queue, then reads the folder through a
 * second store, so that the expectations see what is on disk and not what is held in memory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "PersistBindingsGen.h"
#include "SaveFixture.h"
#include "persist/GameDataSource.h"
#include "persist/ScriptSave.h"
#include "script/Adaptors.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"
#include "script/ScvDomain.h"
#include "script/ScvUtils.h"
#include "support/ScriptAssembly.h"

using namespace Vantor::Kandu::Persist;
namespace IL = Vantor::Kandu::IL;
using VantorTest::SaveFixture;

namespace {

// Built on the first call and kept for the whole process. The bindings are registered before the
// test scripts load, because those scripts call into them.
IL::ScrivoEnv& Env() {
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterPersistBindings();  // as the game's script environment does
        VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS);
        return e;
    }();
    return *env;
}

class ScriptSaveTest : public SaveFixture {
protected:
    // The base goes first because it starts the engine core. Env() is called for its effect alone,
    // so the scripts are loaded before a test body looks up a type.
    void SetUp() override {
        SaveFixture::SetUp();
        Env();
    }
    static MonoClass* Type(const char* name) { return Env().Domain->FindType(std::string("Zelk.Tarvo.PersistTest.") + name); }
    // The strong reference keeps the managed object alive while only C++ holds it.
    static std::shared_ptr<Vantor::Kandu::Core::IScriptObject> New(const char* name) {
        return IL::MonoObjectRef::Strong(Vantor::Kandu::Utils::ScvUtils::CreateScvObject(Type(name)));
    }
    static void SetField(const std::shared_ptr<Vantor::Kandu::Core::IScriptObject>& o, const char* f, IL::ScriptValue v) {
        Vantor::Kandu::Utils::ScvUtils::SetFieldValue(IL::TargetOf(o), f, v);
    }
    // The same bytes as the fixture's store uses, so records written by scripts can be read by
    // Reopen() and the other way round.
    IL::ScriptValue Key() const { return IL::Bytes(std::make_shared<const std::vector<uint8_t>>(key)); }
    static IL::ScriptValue Call(const char* method, std::vector<IL::ScriptValue> args) {
        return Env().ExecuteStaticMethod("Zelk.Tarvo.PersistTest.SaveScripts", method, &args);
    }
};

}  // namespace

// Script objects become text through their own ToSaveData (a by-name call cached under
// "ToSaveData@" + type) or the JSON object mapper; a script that gives null or throws
// leaves the stored record alone.
TEST_F(ScriptSaveTest, ScriptObjectsGiveTheirText) {
    // Both records exist beforehand, so a skipped save shows as the old text and not as a missing
    // record.
    store->Create("null", "kept1");
    store->Create("throws", "kept2");
    auto src = GameDataSource::New(store);
    auto hero = New("Hero");
    SetField(hero, "name", std::string("bob"));
    SetField(hero, "level", int32_t(7));
    src->Create("hero", hero);
    // An adapted wrapper is saved as the script object it carries.
    auto wrapped = IL::Adaptor::MakeWrapper<ISaveObj>(IL::MonoScriptRuntime(), New("Hero"));
    ASSERT_TRUE(wrapped);
    src->Create("wrapped", std::shared_ptr<ISaveObj>(wrapped));
    EXPECT_EQ(src->Queued("wrapped")->Obj().kind(), SaveValue::Kind::Script);
    src->Update("null", New("NullSaver"));
    src->Update("throws", New("ThrowingSaver"));
    // PlainData takes the JSON mapper's path, so the fields left unset here must still appear in
    // its text.
    auto plain = New("PlainData");
    SetField(plain, "name", std::string("p"));
    SetField(plain, "level", int32_t(3));
    SetField(plain, "speed", 1.5f);
    src->Create("plain", plain);
    Frames(1);

    auto disk = Reopen();
    EXPECT_EQ(disk->Get("hero"), "bob:7");
    // No field of this Hero was set, so nothing stands before the colon and the level after it is
    // 0.
    EXPECT_EQ(disk->Get("wrapped"), ":0");
    EXPECT_EQ(disk->Get("null"), "kept1");
    EXPECT_EQ(disk->Get("throws"), "kept2");
    // Unset numbers are written as 0 and unset references as null. The speed 1.5 has an exact
    // binary form, so it prints without extra digits.
    EXPECT_EQ(disk->Get("plain"),
              R"({"name":"p","level":3,"big":0,"speed":1.5,"mood":0,"slots":null,"tags":null,"inner":null,"Title":null})");
    EXPECT_TRUE(log.Contains("Execute ToSaveData() error: Zelk.Tarvo.PersistTest.ThrowingSaver"));
    EXPECT_TRUE(log.Contains("gave null, record null is kept"));
    EXPECT_EQ(ScriptSave::Domain().CacheMethods.count("ToSaveData@Zelk.Tarvo.PersistTest.Hero"), 1u);
}

// The opposite direction: a type handle tells the source which script class to build from the
// text, and writing the object out again shows what it took in.
TEST_F(ScriptSaveTest, ScriptTypesAreBuiltFromStoredText) {
    store->Create("hero", "zed:12");
    // The value of big is 2^53 + 1, which a double would round to 9007199254740992, so it survives
    // only if it is read as an integer. The comma inside "y,z" must not split the tag.
    store->Create("plain", R"({"name":"q","level":-4,"big":9007199254740993,"speed":0.25,"mood":7,)"
                           R"("slots":[5,6,7],"tags":["x","y,z"],"inner":{"ratio":0.5,"on":true},"Title":"T","ReadOnly":99})");
    auto src = GameDataSource::New(store);
    auto hero = src->Get("hero", ScriptSave::TypeOf(Type("Hero")));
    ASSERT_EQ(hero.kind(), SaveValue::Kind::Script);
    EXPECT_EQ(ScriptSave::ToSaveData(*hero.Script()), "zed:12");

    auto plain = src->Get("plain", ScriptSave::TypeOf(Type("PlainData")));
    ASSERT_EQ(plain.kind(), SaveValue::Kind::Script);
    auto back = ScriptSave::ToJson(IL::TargetOf(plain.Script()));
    EXPECT_EQ(back["level"], -4);
    EXPECT_EQ(back["big"], 9007199254740993LL);
    EXPECT_EQ(back["mood"], 7);
    EXPECT_EQ(back["slots"], nlohmann::json({5, 6, 7}));
    EXPECT_EQ(back["tags"], nlohmann::json({"x", "y,z"}));
    EXPECT_EQ(back["inner"]["on"], true);
    EXPECT_EQ(back["Title"], "T");
    EXPECT_FALSE(back.contains("ReadOnly"));

    // No stored text: none, or a new object for GetOrNew (its FromSaveData sees null).
    EXPECT_TRUE(src->Get("nobody", ScriptSave::TypeOf(Type("Hero"))).IsNone());
    auto fresh = src->GetOrNew(ScriptSave::TypeOf(Type("Hero")), "nobody");
    EXPECT_EQ(ScriptSave::ToSaveData(*fresh.Script()), "new:1");
    // GetOrNew queues the object it made as a Create, so the caller need not add it.
    EXPECT_EQ(src->Queued("nobody")->Type(), DataPersistType::Create);
    // A class that is neither a script class nor a registered host type builds nothing.
    EXPECT_FALSE(ScriptSave::TypeOf(mono_get_string_class()));
}

// Stored text is outside data: a record nested past any script object, a field of the
// wrong kind or a number its field cannot hold is a FormatException naming the kind,
// never a crash, an undefined conversion or the whole text.
TEST_F(ScriptSaveTest, StoredTextThatDoesNotFitTheTypeIsAFormatError) {
    // The brackets are balanced, so the text is well formed and only its depth is at fault.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    store->Create("deep", R"({"name":)" + deep + "}");
    store->Create("kind", R"({"level":[1,2]})");
    // About 8.9e17, far above the Int32 maximum of 2147483647. The next record, 1e300, fits a
    // double but not a Single, which ends near 3.4e38.
    store->Create("huge", R"({"level":888888888925474090.25})");
    store->Create("wide", R"({"speed":1e300})");
    auto src = GameDataSource::New(store);
    const auto plain = ScriptSave::TypeOf(Type("PlainData"));
    struct Case {
        const char* name;
        const char* what;
    } cases[] = {{"deep", "JSON nests deeper than 128 levels"},
                 {"kind", "Not a number: array"},
                 {"huge", "A System.Int32 value is out of range"},
                 {"wide", "A System.Single value is out of range"}};
    // A Get that returns is reported under its record's name; an exception of another type is not
    // caught here and fails the test.
    for (const auto& c : cases) {
        try {
            (void)src->Get(c.name, plain);
            ADD_FAILURE() << c.name;
        } catch (const Vantor::Sys::FormatException& e) {
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
}

// Scripts drive the whole layer through their bindings.
TEST_F(ScriptSaveTest, ScriptsUseTheBoundLayer) {
    EXPECT_EQ(Call("WriteRecords", {dir.string(), Key()}), IL::ScriptValue(int32_t(1)));
    Frames(1);
    auto disk = Reopen();
    // The float 0.1 is widened to a double before it is written, hence 0.10000000149011612, while
    // 2.5 is exact.
    EXPECT_EQ(disk->Get("hero_1"), R"({"hp":5,"tags":["a,b","c"],"speeds":[0.10000000149011612,2.5]})");
    EXPECT_EQ(disk->Get("solo"), "ann:4");
    EXPECT_EQ(disk->Get("plain"), "text only");
    EXPECT_TRUE(disk->Get("pd").has_value());
    // Reads the script's static field straight from the class's vtable. The target is a
    // MonoBoolean because a managed bool takes one byte there.
    auto completed = [] {
        MonoClass* k = Env().Domain->FindType("Zelk.Tarvo.PersistTest.SaveScripts");
        MonoBoolean v = 0;
        mono_field_static_get_value(mono_class_vtable(IL::ScriptRuntime::Get().Domain(), k),
                                    mono_class_get_field_from_name(k, "completed"), &v);
        return v != 0;
    };
    // Still false although the records are already on disk: the script learns of the completion in
    // a later frame, not when the save thread finishes.
    EXPECT_FALSE(completed());
    Frames(3);
    EXPECT_TRUE(completed());

    // The script opens the folder itself and joins what it read. The tags "a,b" and "c" come back
    // as two, and 0.10000000149011612 shows as 0.1 again.
    EXPECT_EQ(Call("ReadBack", {dir.string(), Key()}),
              IL::ScriptValue(std::string("5|a,b/c|0.1,2.5|ann4|pd2|1|4|new|True||Save@GameSaveBus")));
    // Cleared so that the message found below can only come from Misuse.
    log.Clear();
    Call("Misuse", {dir.string()});
    EXPECT_TRUE(log.Contains("Unknown DataPersistType 9"));
}

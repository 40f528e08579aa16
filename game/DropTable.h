// Drop tables: which items a game action yields, drawn at random by weight. A
// DropTable is built from the compact texts of the game's data tables (items, weights,
// number of draws); a DropTableSet runs several tables in order over one shared list of
// what has dropped so far; a FillDropTable tops that list up to a total. Script classes
// provide their own tables through the IDropTable adaptor. DropTableA is the older
// single-table form with fractional rates.
//
// Draws come from the engine's shared random generator (Engine::Random), which tests
// seed or replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "script/Adaptors.h"

namespace Zelk::Tarvo::Data::Drop {

struct DropOption {
    DropOption() = default;
    DropOption(std::string item, int32_t count, float power) : Item(std::move(item)), Count(count), Power(power) {}
    std::string Item;
    int32_t Count = 1;
    float Power = 1;
    // "DropOption, Item={0}, Count={1}, Power={2}".
    std::string ToString() const;
};

struct DropResult {
    DropResult() = default;
    DropResult(std::string item, int32_t count) : Item(std::move(item)), Count(count) {}
    std::string Item;
    int32_t Count = 1;
};

using DropResults = std::vector<DropResult>;
using Names = std::vector<std::string>;

class IDropTable {
public:
    virtual ~IDropTable() = default;
    // `dropList`: the names dropped so far in the set (read only; none outside a set).
    virtual DropResults Execute(const Names* dropList = nullptr) = 0;
    virtual Names ItemList() = 0;
};

class DropTable : public IDropTable {
public:
    // No options, 1 to 1 draws.
    DropTable() = default;
    // Options from the texts; draws from `timesStr` ("" 1 to 1, "min;max", "n"). A range
    // whose maximum lies below its minimum ("3;") is logged and draws the minimum.
    DropTable(std::string_view dropItemStr, std::string_view dropRandomStr, std::string_view timesStr);
    // A negative maxTimes means maxTimes = minTimes.
    DropTable(std::string_view dropItemStr, std::string_view dropRandomStr, int32_t minTimes, int32_t maxTimes = -1);
    DropTable(std::shared_ptr<std::vector<DropOption>> options, int32_t minTimes, int32_t maxTimes = -1);

    void AddOption(DropOption opt) { options->push_back(std::move(opt)); }
    DropResults Execute(const Names* dropList = nullptr) override;
    // The options' items without repeats, in the order of their first appearance.
    Names ItemList() override;
    // "DropTable, times={0}-{1}, options=[" + the options joined by "," + "]".
    std::string ToString() const;

    // The list is shared with whoever gave it (the options form of the constructor).
    std::shared_ptr<std::vector<DropOption>> options = std::make_shared<std::vector<DropOption>>();
    int32_t minTimes = 1;
    int32_t maxTimes = 1;

    // Options from the item and weight texts (a bad weight is logged and counts 0).
    static std::vector<DropOption> ParseOptions(std::string_view dropItemStr, std::string_view dropRandomStr);
    // One weighted draw over the options: the index of the chosen option (-1: none).
    // Options of weight <= 0 never win unless every weight is <= 0 (then the first does);
    // a draw that float rounding leaves short of 0 takes the last positive option.
    static int32_t Draw(const std::vector<DropOption>& options, float total);

protected:
    DropResults DrawTimes(int32_t n);
    void SetTimes(int32_t min, int32_t max);
};

class FillDropTable : public DropTable {
public:
    FillDropTable(std::string_view dropItemStr, std::string_view dropRandomStr, int32_t total);
    // As many single draws as the shared list lacks to reach `total` (none when it has them).
    DropResults Execute(const Names* dropList = nullptr) override;
    const int32_t total;
};

class DropTableSetResult : public std::enable_shared_from_this<DropTableSetResult> {
public:
    DropTableSetResult() = default;
    explicit DropTableSetResult(std::optional<Names> names) : result(std::move(names)) {}

    std::optional<Names>& ListResult() { return result; }
    std::optional<Names> Result() const { return result; }
    std::optional<std::vector<int32_t>> Result(const std::function<int32_t(const std::string&)>& convertor) const;
    // For each pair in order, every occurrence of the key inside every name becomes the
    // value (so a key also changes longer names that contain it).
    DropTableSetResult& Replace(const std::vector<std::pair<std::string, std::string>>* map);
    DropTableSetResult& Convert(const std::function<std::string(const std::string&)>& convertor);

    std::optional<Names> result;
};

class DropTableSet : public std::enable_shared_from_this<DropTableSet> {
public:
    DropTableSet& Add(std::shared_ptr<IDropTable> table);
    DropTableSet& Add(std::string_view dropItemStr, std::string_view dropRandomStr, std::string_view timesStr);
    DropTableSet& Add(std::string_view dropItemStr, std::string_view dropRandomStr, int32_t times);
    DropTableSet& AddFill(std::string_view dropItemStr, std::string_view dropRandomStr, int32_t total);
    // Runs the tables in order over one list of dropped names; a script table that fails
    // fails the whole run (the error reaches the caller).
    DropTableSetResult Execute();
    DropTableSetResult ItemList();

    std::vector<std::shared_ptr<IDropTable>> DropTables;
};

// ---- script tables

// A script object implementing IDropTable. Each call looks up the script method
// ("Execute" with one parameter, "ItemList" with none) anew; a missing method, or a
// result that is not a list of the right kind, is an error that reaches the caller.
class IDropTableWrapper : public Vantor::Kandu::IL::Adaptor::WrapperBase, public IDropTable {
public:
    using WrapperBase::WrapperBase;
    DropResults Execute(const Names* dropList = nullptr) override;
    Names ItemList() override;

    // How the name list reaches the script (the runtime's list of strings); set by the
    // game's script environment, replaceable in tests.
    static inline std::function<Vantor::Kandu::IL::ScriptValue(const Names&)> MakeNameList;

private:
    // The elements of a script list (none or another value: InvalidCastException).
    std::vector<Vantor::Kandu::IL::ScriptValue> Elements(const Vantor::Kandu::IL::ScriptValue& list,
                                                         const char* what) const;
};

// The adaptor: host type "Zelk.Tarvo.Data.Drop.IDropTable", wrapper IDropTableWrapper.
Vantor::Kandu::IL::Adaptor::AdaptorInfo IDropTableAdaptor();
// Registers the adaptor and makes name lists reach scripts as List<string> (the game's
// script environment calls it when it starts; idempotent).
void RegisterDropTableScripting();

VANTOR_DECLARE_EXCEPTION(MissingMethodException, ::Vantor::Sys::Exception);

}  // namespace Zelk::Tarvo::Data::Drop

namespace Zelk::Tarvo::Data {

// The older single-table form.
struct DropOptionA {
    DropOptionA() = default;
    DropOptionA(std::string type, int32_t count, float rate) : Type(std::move(type)), Count(count), Rate(rate) {}
    std::optional<std::string> Type;
    int32_t Count = 0;
    float Rate = 0;
};

class DropTableA {
public:
    explicit DropTableA(std::vector<std::shared_ptr<DropOptionA>> options);
    void AccountDropRate();
    // One option; a draw that reaches none logs "DropTable Execute Fail!!" and gives the
    // first option (none without options).
    std::shared_ptr<DropOptionA> Execute();
    // minTimes < 0: "Input MinTimes Error!" and none.
    std::optional<std::vector<std::shared_ptr<DropOptionA>>> MultipleExecute(int32_t minTimes, int32_t maxTimes = -1);

    std::vector<std::shared_ptr<DropOptionA>> dropOptions;
    float dropCount = 0;
};

}  // namespace Zelk::Tarvo::Data

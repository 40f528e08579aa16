// The fatal-error path, the client error report and the host's stack text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MathTypes.h"
#include "engine/Object.h"
#include "script/IntVectors.h"

namespace Engine {
class Collider2D;
}

namespace Zelk::Tarvo::Utils {

class GameUtils {
public:
    // Logs "Final Error : " + msg, shows the error scene with the message and reports it.
    static void FinalError(const std::string& msg);
    // Posts a client error report to the log endpoint of the init answer (fire and forget).
    static void ReportError(const std::optional<std::string>& msg, const std::optional<std::string>& trace = std::nullopt,
                            const std::optional<std::string>& text = std::nullopt);
    // "[Scv]\n" + the script stack + "\n" (with a script environment), then "[System]\n"
    // and the host's call stack.
    static std::string MakeStackTrace();
    // The report's JSON text, as ReportError would post it (null when it would send nothing).
    static std::optional<std::string> BuildReport(const std::optional<std::string>& msg,
                                                  const std::optional<std::string>& trace,
                                                  const std::optional<std::string>& text);

    // The board lattice: the world centre of a footprint whose first cell is (x, y), and
    // the nearest cell of a world position.
    static Engine::Vector3 GPosToMPos(int32_t x, int32_t y, int32_t sizeX = 1, int32_t sizeY = 1);
    static Vantor::Kandu::IL::Vector2Int MPosToGPos(Engine::Vector2 pos);
    static Vantor::Kandu::IL::Vector2Int MPosToGPos(float x, float y) { return MPosToGPos(Engine::Vector2(x, y)); }

    // Through the main camera (depth 0); zero, logged, without a main camera.
    static Engine::Vector2 ScreenToGamePos(Engine::Vector2 screen);
    static Engine::Vector2 GameToScreenPos(Engine::Vector3 world);
    // Root-local positions of the UI toolkit: a screen point (bottom-left origin, y flipped
    // into the toolkit's top-left space) and a world point seen by the main camera.
    static Engine::Vector2 GetPirelPosByScreen(Engine::Vector2 screen);
    static Engine::Vector2 GetPirelPosByWorld(Engine::Vector3 world);
    // GOUnderPos of the main camera's world point of a screen point; none without a camera.
    static std::shared_ptr<Engine::GameObject> GOUnderScreenPos(Engine::Vector2 screen);

    // The name of the first object from obj up its parents whose name holds the id
    // delimiter; none when there is none.
    static std::optional<std::string> GetEntityID(const std::shared_ptr<Engine::GameObject>& obj);
    // The entity object under a world point with the highest sorting score (the first of
    // equal scores stays); with a prefix list, only targets whose name starts with one.
    static std::shared_ptr<Engine::GameObject> GOUnderPos(Engine::Vector2 pos,
                                                          const std::vector<std::string>* prefix = nullptr);
    // The sorting score of a target hit through eventGO; the lowest double without target.
    static double DeepValue(const std::shared_ptr<Engine::GameObject>& target,
                            const std::shared_ptr<Engine::GameObject>& eventGO);

    // prefix + "0" + the run's counter (then incremented): "t00", "t01", ...
    static std::string TempID(std::string_view prefix);
    static void ResetTempID() noexcept { tempIDIndex = 0; }

    // Destroys the children named in `names` (names or paths below obj) whose bit is clear
    // in `state`; the bit of index i is 1 << (i mod 32), as the scripts shift.
    static void CropSubGameObject(const std::shared_ptr<Engine::GameObject>& obj, const std::vector<std::string>& names,
                                  int32_t state);
    // Sets the enabled flag of every behaviour (or 2D collider) of that type on obj and its
    // active descendants.
    static void ChangeComsEnabled(const std::shared_ptr<Engine::GameObject>& obj, const Engine::ComponentType& type,
                                  bool value);

private:
    static inline int64_t tempIDIndex = 0;
    static std::array<std::shared_ptr<Engine::Collider2D>, 256>& TempColliders();
};

}  // namespace Zelk::Tarvo::Utils

namespace Zelk::Tarvo::Data {

// A short key/value list: entries split at separator1, key and value at separator2.
class KeyValueString {
public:
    explicit KeyValueString(const std::optional<std::string>& str, char separator1 = ';', char separator2 = '|');
    int32_t Count() const noexcept { return static_cast<int32_t>(Keys.size()); }
    void ForEach(const std::function<void(const std::string&, const std::optional<std::string>&)>& cb) const;
    // Values read as decimal integers; 0 for a missing value or one that is no number.
    void ForEachInt(const std::function<void(const std::string&, int32_t)>& cb) const;
    static int32_t ParseInt(const std::optional<std::string>& v) noexcept;

    std::vector<std::string> Keys;
    std::vector<std::optional<std::string>> Vals;
};

}  // namespace Zelk::Tarvo::Data

// The behaviour of the error scene: shows the hand-over message in "txtMsg".
class ErrorScene : public Engine::Behaviour {
public:
    void Start() override;
};

// The engine UI text the error scene writes into.
class UIText : public Engine::Behaviour {
public:
    std::string text;
};

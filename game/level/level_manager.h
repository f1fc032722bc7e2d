#pragma once
// The game scene's level progression: whether the level is still being
// played, and the coin total of the current attempt.
#include <cstdint>
#include <string_view>

#include "engine/core/field_codecs.h"
#include "shell/core/singleton_behaviour.h"

class LevelManager : public MorvaneNamespace::SingletonBehaviour<LevelManager> {
    ENGINE_COMPONENT(LevelManager)
public:
    static constexpr std::string_view levelPrefsName = "LEVEL_NO";
    static constexpr std::string_view coinCountPrefsName = "COIN_COUNT";

    LevelManager() = default;

    // True while the level is played; false from the finish or the failure on.
    bool IsContinue() const { return isContinue_; }
    void SetIsContinue(bool value) { isContinue_ = value; }
    int64_t CurrentCoin() const { return currentCoin_; }
    void SetCurrentCoin(int64_t value) { currentCoin_ = value; }

    // The rider failed: the level ends and the rider stops at once.
    void LevelFailed();

private:
    bool isContinue_ = true;
    int64_t currentCoin_ = 0;
};

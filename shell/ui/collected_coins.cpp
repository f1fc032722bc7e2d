// Collected coins: a batch of pooled coins flies from a point on the screen
// to the coin counter; each carries its own share of the reward, so the
// total comes out right whatever order they land in. The coin layer is
// switched on only while coins fly.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "shell/ui/spawned_coin.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

// Coins made ahead when the pool is built.
constexpr int kInitialPooledCoins = 16;
constexpr float kMinCoinScale = 0.7f;
constexpr float kMaxCoinScale = 1.2f;
constexpr float kMinCoinSpeed = 0.78f;
constexpr float kMaxCoinSpeed = 1.0f;

void SetActive(const engine::Ref<engine::RectTransform>& rect, bool active) {
    if (engine::RectTransform* r = rect.get()) r->gameObject()->SetActive(active);
}

}  // namespace

// Builds the pool even when the template or the parent is missing. It then starts with no coins
// made ahead and create returns null, which SpawnCollectedCoins answers by paying that coin's
// share directly.
void UIModule::CreateSpawnedCoinsPool() {
    SetActive(spawnedCoinParent, false);
    const engine::Template* coinTemplate = nullptr;
    if (spawnedCoinTemplate.empty()) {
        engine::Log::Warning("Unassigned spawned coin template in UIModule! Collected coins cannot fly.", this);
    } else if (!spawnedCoinParent) {
        engine::Log::Warning("Unassigned spawned coin parent in UIModule! Collected coins cannot fly.", this);
    } else {
        coinTemplate = engine::Template::Load(spawnedCoinTemplate);  // logs what is wrong with it
    }

    // The callbacks capture this and a plain template pointer, so both must stay valid for as long
    // as the pool can call them.
    auto create = [this, coinTemplate]() -> engine::Ref<SpawnedCoin> {
        engine::RectTransform* parent = spawnedCoinParent.get();
        if (!coinTemplate || !parent) return nullptr;
        engine::GameObject* object = engine::Runtime::Current().Instantiate(*coinTemplate, parent->transform());
        SpawnedCoin* coin = object ? object->GetComponent<SpawnedCoin>() : nullptr;
        if (!coin) {
            engine::Log::Error("The spawned coin template \"" + spawnedCoinTemplate + "\" has no SpawnedCoin", this);
            // An object without a SpawnedCoin is of no use to the pool, so it is destroyed instead
            // of being left in the coin layer.
            if (object) engine::Runtime::Current().Destroy(object);
            return nullptr;
        }
        // A coin that finishes its flight puts itself back, which runs the push callback below.
        coin->OnAnimationFinished = [this](SpawnedCoin& landed) { spawnedCoinsPool->Push(&landed); };
        return coin;
    };
    auto push = [this](const engine::Ref<SpawnedCoin>& coin) {
        coin->gameObject()->SetActive(false);
        const auto it = std::find(activeSpawnedCoins.begin(), activeSpawnedCoins.end(), coin);
        // A coin that was not in flight is only switched off; the layer is left as it is.
        if (it == activeSpawnedCoins.end()) return;
        activeSpawnedCoins.erase(it);
        // The last coin to land switches the layer off; SpawnCollectedCoins switches it on again
        // for the next batch.
        if (activeSpawnedCoins.empty()) SetActive(spawnedCoinParent, false);
    };
    auto pop = [this](const engine::Ref<SpawnedCoin>& coin) {
        coin->gameObject()->SetActive(true);
        activeSpawnedCoins.push_back(coin);
    };
    spawnedCoinsPool.emplace(coinTemplate ? kInitialPooledCoins : 0, create, push, pop);
}

// Shares gainedCoins out over spawnedCoins pooled coins and sends each to the counter. When no
// coin can fly, the gain goes straight into the displayed total.
void UIModule::SpawnCollectedCoins(engine::Vector2 screenPos, int spawnedCoins, int gainedCoins,
                                   float scaleMultiplier, float spread) {
    if (spawnedCoins <= 0) {
        // Nothing to fly (a negative count is a caller's mistake and is
        // treated as none): the total changes at once.
        if (spawnedCoins < 0)
            engine::Log::Error("SpawnCollectedCoins was asked for a negative number of coins", this);
        // A loss cannot take the total below zero: 20 shown and -50 gained gives 0.
        if (gainedCoins != 0) SetTotalCoins(std::max<int64_t>(0, displayedTotalCoins + gainedCoins), true);
        return;
    }
    engine::Text* counter = totalCoinsText.get();
    if (!counter || !spawnedCoinsPool) {
        engine::Log::Warning("Collected coins need the coin counter and the coin pool; the total changes at once",
                             this);
        if (gainedCoins != 0) SetTotalCoins(std::max<int64_t>(0, displayedTotalCoins + gainedCoins), true);
        return;
    }
    if (engine::RectTransform* parent = spawnedCoinParent.get()) {
        if (!parent->gameObject()->activeSelf()) parent->gameObject()->SetActive(true);
    }

    // The rect is synced before its position is read, because that one reading is the destination
    // of the whole batch.
    if (auto* rect = counter->gameObject()->GetComponent<engine::RectTransform>()) rect->SyncWithAncestors();
    const engine::Vector3 destination = counter->transform()->position();
    // Integer division leaves a remainder, which the last coin carries. 100 gained over 30 coins
    // gives a share of 3: 29 coins bring 87 and the last brings 13. With 10 gained the share is 0
    // and the last coin brings all 10.
    const int share = gainedCoins / spawnedCoins;
    const engine::Vector3 origin{screenPos.x, screenPos.y, 0.0f};
    for (int i = 0; i < spawnedCoins; ++i) {
        const engine::Ref<SpawnedCoin> coinRef = spawnedCoinsPool->Pop();
        SpawnedCoin* coin = coinRef.get();
        const bool last = i == spawnedCoins - 1;
        const int reward = last ? gainedCoins - share * (spawnedCoins - 1) : share;
        engine::Vector3 start = origin;
        // The first coin starts exactly at the given point; the others start at random points up
        // to spread away from it.
        if (i > 0) {
            const engine::Vector2 jitter = engine::Random::insideUnitCircle() * spread;
            start = {origin.x + jitter.x, origin.y + jitter.y, 0.0f};
        }
        // Size and speed are drawn anew for each coin, so a batch does not move as one block. With
        // a scaleMultiplier of 1 the scale lies between 0.7 and 1.2.
        const float scale = engine::Random::Range(kMinCoinScale, kMaxCoinScale) * scaleMultiplier;
        const float speed = engine::Random::Range(kMinCoinSpeed, kMaxCoinSpeed);
        if (!coin) {
            // A coin that could not be made still pays its share.
            SetTotalCoins(std::max<int64_t>(0, displayedTotalCoins + reward), true);
            continue;
        }
        coin->Animate(start, destination, collectedCoinsScaleCurve, scale, speed, reward);
    }
}

}  // namespace MorvaneNamespace

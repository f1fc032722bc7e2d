#pragma once
// Coin-placement settings kept on a level for its authoring tools: where
// along which spline a row of coins goes and how it is spaced. Nothing
// happens at run time; the placed coins are ordinary scene objects.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/path/spline_component.h"

class CoinPlacer : public engine::Component {
    ENGINE_COMPONENT(CoinPlacer)
public:
    CoinPlacer() = default;

    static void DeclareFields(engine::Fields<CoinPlacer>& f) {
        f("_coins", &CoinPlacer::_coins)("_offset", &CoinPlacer::_offset)("_rotateOffset", &CoinPlacer::_rotateOffset)(
            "_pathSpline", &CoinPlacer::_pathSpline)("_coin", &CoinPlacer::_coin)("_coinParent", &CoinPlacer::_coinParent)(
            "_distance", &CoinPlacer::_distance)("_spacesBetween", &CoinPlacer::_spacesBetween)(
            "_counts", &CoinPlacer::_counts);
    }

private:
    // The coins placed last time, by their objects.
    std::vector<engine::Ref<engine::GameObject>> _coins;
    engine::Vector3 _offset;
    engine::Vector3 _rotateOffset;
    engine::Ref<engine::SplineComponent> _pathSpline;
    std::string _coin;  // template name
    engine::Ref<engine::Transform> _coinParent;
    float _distance = 0.0f;
    float _spacesBetween = 0.0f;
    int32_t _counts = 0;
};

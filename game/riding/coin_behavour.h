#pragma once
// A collectable coin worth `_score` coins (the whole part counts).
#include "engine/core/field_codecs.h"

class CoinBehavour : public engine::Component {
    ENGINE_COMPONENT(CoinBehavour)
public:
    CoinBehavour() = default;

    float Score() const { return _score; }

    static void DeclareFields(engine::Fields<CoinBehavour>& f) { f("_score", &CoinBehavour::_score); }

private:
    float _score = 2.0f;
};

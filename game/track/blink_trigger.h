#pragma once
// A trigger volume that flashes its walls when something rides in.
//
// A rider is many colliders (its body and every limb), and they cross the
// volume's face one after another; each new blink would cut the running one
// short. So whatever enters counts once per object tree: the walls blink
// when the first collider of a tree comes in while none of that tree is
// inside, and again only after all of it has left. Another rider coming in
// blinks them again. Destroyed walls are skipped.
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "game/track/blink_controller.h"

class BlinkTrigger : public engine::Component {
    ENGINE_COMPONENT(BlinkTrigger)
public:
    BlinkTrigger() = default;

    // How many separate objects (riders, cars) are inside.
    int VisitorCount() const;

    static void DeclareFields(engine::Fields<BlinkTrigger>& f) { f("_walls", &BlinkTrigger::_walls); }

protected:
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    struct Occupant {
        engine::Ref<engine::Collider> collider;
        engine::Ref<engine::Transform> root;
    };
    void DropGone();
    bool HasRoot(const engine::Transform* root) const;

    std::vector<engine::Ref<BlinkController>> _walls;
    std::vector<Occupant> occupants_;
};

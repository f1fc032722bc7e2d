/*
 * Lays the drawn parts of a ragdoll to rest on the ground the first time any of them reaches it.
 * The parts hanging from the ragdoll's bodies are gathered once, and their lowest point is
 * measured on each update until it touches the ground height. They are then moved under a new
 * object that is shifted as a whole, and later updates do nothing.
 */
#include "game/level/fallen_figure.h"

#include <algorithm>
#include <limits>

#include "engine/core/transform.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/physics/rigidbody.h"
#include "game/riding/anim_character.h"

namespace {

// Lowest world height of a drawn part and everything drawn under it.
float LowestOf(const engine::Transform& part) {
    // Infinity stands for nothing drawn, so a part without a mesh never wins the minimum.
    float lowest = std::numeric_limits<float>::infinity();
    if (const auto* renderer = part.gameObject()->GetComponent<engine::MeshRenderer>();
        renderer && renderer->enabled()) {
        if (const engine::Mesh* mesh = renderer->mesh(); mesh && !mesh->vertices.empty()) {
            engine::Vector3 lo = mesh->vertices.front(), hi = lo;
            for (const engine::Vector3& v : mesh->vertices) {
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
            // The three bits of corner choose low or high on x, y and z: corner 3 is high x, high
            // y, low z. The eight corners of the box stand in for all vertices, so the result can
            // lie somewhat below the real mesh when the part is turned, but not above its lowest
            // vertex.
            for (int corner = 0; corner < 8; ++corner) {
                const engine::Vector3 local{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                            corner & 4 ? hi.z : lo.z};
                lowest = std::min(lowest, part.TransformPoint(local).y);
            }
        }
    }
    for (const engine::Transform* child : part.children()) lowest = std::min(lowest, LowestOf(*child));
    return lowest;
}

}  // namespace

void FallenFigure::FindParts(const AnimCharacter& character) {
    // Set even if no part is found, so the search isn't repeated.
    searched_ = true;
    for (const auto& bone : character.ragdollBodies()) {
        const engine::Rigidbody* body = bone.get();
        if (!body) continue;
        // Children with a Rigidbody of their own are left out: they are moved by physics
        // themselves and aren't taken along as part of this bone.
        for (engine::Transform* child : body->transform()->children())
            if (!child->gameObject()->GetComponent<engine::Rigidbody>()) parts_.emplace_back(child);
    }
}

float FallenFigure::LowestPoint() const {
    float lowest = std::numeric_limits<float>::infinity();
    for (const auto& part : parts_)
        if (const engine::Transform* t = part.get()) lowest = std::min(lowest, LowestOf(*t));
    return lowest;
}

void FallenFigure::Update(const AnimCharacter& character, float groundHeight) {
    if (resting_) return;
    if (!searched_) FindParts(character);
    const float lowest = LowestPoint();
    // Written as a negated test so that NaN also returns here, as does the infinity of a figure
    // with nothing drawn.
    if (!(lowest <= groundHeight)) return;
    resting_ = true;
    // Set down on the ground rather than where the last frame left it,
    // a few centimetres into it.
    engine::GameObject* rest = engine::GameObject::Create("FallenFigure");
    engine::Vector3 sum;
    int count = 0;
    for (const auto& part : parts_) {
        engine::Transform* t = part.get();
        if (!t) continue;
        // From here on the part no longer follows its bone, whatever the physics body goes on to
        // do.
        t->SetParent(rest->transform(), true);
        sum = sum + t->position();
        ++count;
    }
    // With the ground at 0 and the lowest point at -0.07, everything rises by 0.07. One shift for
    // all parts keeps the pose, and the centre gets the same shift because the positions were
    // summed before it.
    const engine::Vector3 lift{0.0f, groundHeight - lowest, 0.0f};
    rest->transform()->SetPosition(lift);
    centre_ = (count ? sum / static_cast<float>(count) : engine::Vector3{}) + lift;
}

// The bonus-level banner's particle burst: it plays just in front of the
// camera, where the banner is on screen, sized to the camera's view, and
// follows the camera for a few seconds so it stays put on screen while the
// camera moves.
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_system.h"
#include "engine/ui/rect_transform.h"
#include "shell/core/animation_system.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

constexpr float kDepthInFrontOfCamera = 1.5f;
constexpr float kOrthographicSizeFactor = 0.225f;
constexpr float kFieldOfViewFactor = 0.00325f;
constexpr float kGravityPerSize = 2.3f;
constexpr float kFollowSeconds = 5.0f;

}  // namespace

void UIModule::PlayBonusLevelTextParticles() {
    engine::ParticleSystem* particles = bonusLevelTextParticles.get();
    engine::Camera* view = camera.get();
    engine::Transform* viewTransform = cameraTransform.get();
    const UIElement* banner = Find(UIElementType::BonusLevelText);
    if (!particles || !view || !viewTransform || !banner || !banner->NavigationHandler()) {
        engine::Log::Warning(
            "The bonus-level banner's particles need bonusLevelTextParticles and a main camera in the scene", this);
        return;
    }

    // The overlay interface's world space is screen pixels.
    const engine::Component* handler = banner->NavigationHandler();
    if (const auto* rect = handler->gameObject()->GetComponent<engine::RectTransform>()) rect->SyncWithAncestors();
    const engine::Vector3 bannerWorld = handler->transform()->position();
    const engine::Vector3 inFront =
        view->ScreenToWorldPoint({bannerWorld.x, bannerWorld.y, kDepthInFrontOfCamera});
    const engine::Vector3 offset = viewTransform->InverseTransformPoint(inFront);

    const float s = view->orthographic() ? view->orthographicSize() * kOrthographicSizeFactor
                                         : view->fieldOfView() * kFieldOfViewFactor;
    particles->transform()->SetLocalScale({s, s, s});
    particles->main().SetGravityModifierMultiplier(s * kGravityPerSize);

    // Placed now as well, so the burst never starts where it last played.
    particles->transform()->SetPositionAndRotation(viewTransform->TransformPoint(offset), viewTransform->rotation());
    AnimationSystem<FollowTransformJob>::NewAnimation()->Initialize(particles->transform(), viewTransform, offset,
                                                                   kFollowSeconds);
    particles->gameObject()->SetActive(true);
    particles->Play(false);
}

void UIModule::StopBonusLevelTextParticles() {
    if (engine::ParticleSystem* particles = bonusLevelTextParticles.get()) particles->gameObject()->SetActive(false);
}

}  // namespace MorvaneNamespace

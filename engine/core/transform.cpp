/*
 * Keeps the parent and child links of scene objects and derives world poses from local ones on
 * demand. World() calls DeriveWorld when no pose is kept, which pulls in the parent's pose first,
 * so a kept pose implies kept poses all the way up. Setters for world values convert into the
 * parent's space, store local values and drop the kept poses below. Links and poses change
 * together, so a change of parent must invalidate as well.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <atomic>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace engine {

namespace {
// Divides per axis, giving 0 where the divisor is 0: (6, 4, 5) by (2, 0, 1) gives (3, 0, 5)
// instead of an infinity.
Vector3 SafeDivide(Vector3 v, Vector3 s) {
    return {s.x != 0 ? v.x / s.x : 0.0f, s.y != 0 ? v.y / s.y : 0.0f, s.z != 0 ? v.z / s.z : 0.0f};
}
}  // namespace

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    Invalidate();
}

void Transform::BuildDeferredChildren() const { gameObject()->runtime_.BuildDeferredChildren(*gameObject()); }

void Transform::DeriveWorld() const {
    if (parent_) {
        const WorldPose& up = parent_->World();
        world_.position = up.position + up.rotation * Vector3::Scale(up.scale, localPosition_);
        world_.rotation = (up.rotation * localRotation_).normalized();
        world_.scale = Vector3::Scale(up.scale, localScale_);
    } else {
        world_ = {localPosition_, localRotation_, localScale_};
    }
    worldValid_ = true;
}

namespace {
std::atomic<uint64_t> worldEditCount{0};
}  // namespace

uint64_t Transform::worldEdits() { return worldEditCount.load(std::memory_order_relaxed); }

// Counts one edit for the whole subtree, while worldChanges_ grows on each transform that loses
// its pose. A child without a kept pose ends the descent, since nothing below it can hold one.
void Transform::InvalidateSubtree() {
    worldEditCount.fetch_add(1, std::memory_order_relaxed);
    worldValid_ = false;
    ++worldChanges_;
    for (Transform* child : children_)
        if (child->worldValid_) child->DropWorld();
}

void Transform::DropWorld() {
    worldValid_ = false;
    ++worldChanges_;
    for (Transform* child : children_)
        if (child->worldValid_) child->DropWorld();
}

// Does nothing for the current parent, for itself or for one of its own descendants, which would
// close a loop in the parent chain. World values and the active state are taken before detaching,
// because afterwards they would describe the new place.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this || (parent && parent->IsChildOf(*this))) return;
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    const bool wasActive = gameObject()->activeInHierarchy();
    DetachFromParent();
    parent_ = parent;
    // A new child goes after the authored ones, so those are built first.
    if (parent_ && parent_->gameObject()->hasDeferredChildren()) parent_->BuildDeferredChildren();
    if (parent_) parent_->children_.push_back(this);
    Invalidate();
    if (worldPositionStays) {
        SetPositionAndRotation(worldPos, worldRot);
        // Solves for the local scale that gives the old world scale back: world 6 under a parent
        // of 2 becomes 3.
        localScale_ = parent_ ? SafeDivide(worldScale, parent_->lossyScale()) : worldScale;
        Invalidate();
    }
    gameObject()->OnParentChanged(wasActive);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal, so the index is the final place: in [A, B, C], moving A to 1
    // gives [B, A, C].
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(parent_->childCount());
}

// An empty path returns this transform. Among siblings of the same name the first one is followed,
// without trying the others when the rest of the path fails there.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->children()) {
            if (child->gameObject()->name() == part) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

void Transform::SetPosition(Vector3 worldPosition) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(worldPosition) : worldPosition;
    Invalidate();
}

void Transform::SetRotation(Quaternion worldRotation) {
    localRotation_ =
        (parent_ ? Quaternion::Inverse(parent_->rotation()) * worldRotation : worldRotation).normalized();
    Invalidate();
}

void Transform::SetPositionAndRotation(Vector3 worldPosition, Quaternion worldRotation) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    const WorldPose& w = World();
    return w.position + w.rotation * Vector3::Scale(w.scale, local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    const WorldPose& w = World();
    return SafeDivide(Quaternion::Inverse(w.rotation) * (world - w.position), w.scale);
}

void Transform::LookAt(Vector3 worldTarget, Vector3 up) {
    const Vector3 dir = worldTarget - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation is left as it
    // was.
    if (dir.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(dir, up));
}

}  // namespace engine

#pragma once
// Position, rotation and scale of a scene object relative to its parent,
// and the hierarchy itself. Every scene object has exactly one Transform,
// its first component. World values are derived from the parent chain:
// world position = parent position + parent rotation * (parent scale *
// local position). They are kept once derived, until a local value of this
// transform or of one above it changes.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/quaternion.h"

namespace engine {

class Transform : public Component {
    ENGINE_COMPONENT(Transform)
public:
    Transform() = default;

    Transform* parent() const { return parent_; }
    // Keeps the world pose when worldPositionStays, else the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children().size()); }
    Transform* GetChild(int index) const { return children()[static_cast<size_t>(index)]; }
    const std::vector<Transform*>& children() const {
        if (gameObject()->hasDeferredChildren()) BuildDeferredChildren();
        return children_;
    }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    // Child by slash-separated path of names ("Model/Board"), or null.
    Transform* Find(std::string_view path) const;
    Transform* root();
    bool IsChildOf(const Transform& ancestor) const;

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        Invalidate();
    }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q.normalized();
        Invalidate();
    }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        Invalidate();
    }
    void SetLocalEulerAngles(Vector3 e) {
        localRotation_ = Quaternion::Euler(e);
        Invalidate();
    }

    // Grows whenever the world pose may have changed since it was last
    // read: equal counts around two reads mean the same pose.
    unsigned worldChangeCount() const { return worldChanges_; }
    // Grows whenever any kept world pose is dropped: equal counts around
    // two looks mean no transform read in between has changed since.
    static uint64_t worldEdits();

    Vector3 position() const { return World().position; }
    Quaternion rotation() const { return World().rotation; }
    Vector3 lossyScale() const { return World().scale; }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetPosition(Vector3 worldPosition);
    void SetRotation(Quaternion worldRotation);
    void SetPositionAndRotation(Vector3 worldPosition, Quaternion worldRotation);
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }

    void Translate(Vector3 delta) { SetPosition(position() + delta); }
    void Rotate(Vector3 eulerDegrees) {
        localRotation_ = (localRotation_ * Quaternion::Euler(eulerDegrees)).normalized();
        Invalidate();
    }
    void LookAt(Vector3 worldTarget, Vector3 up = Vector3::up());

private:
    friend class GameObject;
    friend class Runtime;
    struct WorldPose {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale{1, 1, 1};
    };

    void DetachFromParent();
    void BuildDeferredChildren() const;
    const WorldPose& World() const {
        if (!worldValid_) DeriveWorld();
        return world_;
    }
    void DeriveWorld() const;
    // Drops the kept world pose of this transform and everything below it.
    // A transform whose pose is not kept has none kept below it either.
    void Invalidate() {
        if (worldValid_) InvalidateSubtree();
    }
    void InvalidateSubtree();
    void DropWorld();

    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable WorldPose world_;
    mutable bool worldValid_ = false;
    unsigned worldChanges_ = 0;
};

}  // namespace engine

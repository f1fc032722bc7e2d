#pragma once
// A screen-space canvas: the root of a tree of interface objects drawn over
// the scene. A root canvas covers the screen (its rectangle is the screen
// divided by the scale factor of a CanvasScaler beside it, its world space
// is screen pixels). A nested canvas lays out like any other rectangle; with
// overrideSorting it draws and receives input in its own sorting order.
// Higher sorting orders draw on top; within a canvas later siblings draw on
// top of earlier ones and children on top of their parent.
#include "engine/core/component.h"
#include "engine/math/vector2.h"

namespace engine {

class RectTransform;

class Canvas final : public Component {
    ENGINE_COMPONENT(Canvas)
public:
    Canvas();
    ~Canvas() override;

    // The enabled canvas on the object, or null: GetComponent, quicker.
    static Canvas* EnabledOn(const GameObject& object);
    // The nearest canvas on the object or above it, enabled or not:
    // GetComponentInParent, quicker.
    static Canvas* InParents(const GameObject& object);

    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    bool overrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }

    bool isRootCanvas() const;
    // The outermost enabled canvas above (or at) this one.
    Canvas* rootCanvas() const;
    // The sorting order this canvas draws with: its own when it is a root or
    // overrides sorting, otherwise that of the canvas it sorts within.
    int renderOrder() const;
    // The canvas whose draw list this canvas belongs to (itself when it
    // sorts on its own).
    const Canvas* sortingCanvas() const;
    // Pixels per canvas unit (of the root canvas).
    float scaleFactor() const;

    RectTransform& rectTransform() const;
    // Fits a root canvas to the screen; true when anything changed.
    bool UpdateRootRect();
    // Runs the layout pass now if anything changed.
    static void ForceUpdateCanvases();

    static void DeclareFields(Fields<Canvas>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
    float appliedScale_ = 0.0f;
    Vector2 appliedScreen_{};
};

}  // namespace engine

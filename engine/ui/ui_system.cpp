/*
 * Keeps the lists of canvases and layout groups and runs the layout pass over them. Registration
 * sets layoutDirty_, and UpdateLayout also sets it when a root rectangle or a group's signature
 * changed. If it is set, LayoutSubtree walks down from each root canvas. The lists hold plain
 * pointers that are dereferenced on each update, so an entry must be unregistered before it is
 * destroyed.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"

namespace engine {

UISystem& UISystem::Get() { return Runtime::Current().Service<UISystem>(); }
UISystem* UISystem::Find() { return Runtime::HasCurrent() ? Runtime::Current().FindService<UISystem>() : nullptr; }

void UISystem::Register(Canvas& canvas) {
    // Registering twice keeps one entry and its original place in the order.
    if (std::find(canvases_.begin(), canvases_.end(), &canvas) == canvases_.end()) canvases_.push_back(&canvas);
    layoutDirty_ = true;
}
void UISystem::Unregister(Canvas& canvas) {
    std::erase(canvases_, &canvas);
    layoutDirty_ = true;
}
void UISystem::Register(LayoutGroup& group) {
    if (std::find(layoutGroups_.begin(), layoutGroups_.end(), &group) == layoutGroups_.end())
        layoutGroups_.push_back(&group);
    layoutDirty_ = true;
}
void UISystem::Unregister(LayoutGroup& group) {
    std::erase(layoutGroups_, &group);
    layoutDirty_ = true;
}

namespace {
// Parents before children: groups lay out their children, fitters size
// their own rectangle from the group, then every rectangle re-anchors.
void LayoutSubtree(Transform& t) {
    GameObject& o = *t.gameObject();
    // An inactive object ends the walk for its whole subtree.
    if (!o.activeInHierarchy()) return;
    if (auto* fitter = o.GetComponent<ContentSizeFitter>(); fitter && fitter->isActiveAndEnabled()) fitter->Apply();
    if (auto* group = o.GetComponent<LayoutGroup>(); group && group->isActiveAndEnabled()) {
        group->SetLayout();
        // Stored after the layout, so the comparison in UpdateLayout finds a difference only if
        // the children change later.
        group->lastSignature = group->ChildrenSignature();
    }
    if (auto* rt = o.GetComponent<RectTransform>()) rt->SyncWithAncestors();
    for (size_t i = 0; i < t.children().size(); ++i) LayoutSubtree(*t.children()[i]);
}
}  // namespace

void UISystem::UpdateLayout() {
    // UpdateRootRect runs for each root canvas even when the flag is already set; testing the flag
    // first would skip that update.
    for (Canvas* c : canvases_)
        if (c->isRootCanvas() && c->UpdateRootRect()) layoutDirty_ = true;
    for (LayoutGroup* g : layoutGroups_)
        if (g->ChildrenSignature() != g->lastSignature) layoutDirty_ = true;
    if (!layoutDirty_) return;
    // Setters called by the pass mark it dirty again; the pass itself
    // settles everything, so clear afterwards.
    for (size_t i = 0; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        // Nested canvases are reached through their root's subtree.
        if (c->isRootCanvas()) LayoutSubtree(*c->transform());
    }
    layoutDirty_ = false;
}

}  // namespace engine

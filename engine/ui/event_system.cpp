/*
 * Turns mouse and touch input into pointer events on interface objects. Each frame the current
 * event system takes the slot of each pointer through Press, Move and Release, which call handlers
 * on the nearest object that has them; the slot carries the press and drag state between those
 * calls. Hit tests go through RaycastTopmost, which brings the layout up to date, orders the
 * canvases that sort on their own and searches each tree topmost first. Enabled systems share a
 * list, from which the newest remaining one takes over when the current one is disabled.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/ui_system.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(EventSystem);
ENGINE_REGISTER_COMPONENT(RectMask2D);

namespace {
Ref<EventSystem> g_current;
// Every enabled event system, oldest first: when the current one goes
// away (its scene unloads) the newest remaining one takes over.
std::vector<Ref<EventSystem>> g_enabled;

// First object from `o` upwards with an active, enabled component
// implementing I.
template <class I>
GameObject* HandlerObject(GameObject* o) {
    for (; o; o = o->transform()->parent() ? o->transform()->parent()->gameObject() : nullptr) {
        for (const auto& c : o->components())
            if (dynamic_cast<I*>(c.get()) && c->isActiveAndEnabled()) return o;
    }
    return nullptr;
}

// Calls every active, enabled component on the object that implements I; a null object is a no-op,
// so callers pass lookup results unchecked. The state is tested just before each call, so a
// component disabled by an earlier handler is skipped.
template <class I, class F>
void Execute(GameObject* o, F call) {
    if (!o) return;
    // Index loop: a handler may add components.
    for (size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        if (auto* h = dynamic_cast<I*>(c); h && c->isActiveAndEnabled()) call(*h);
    }
}

// Walks one canvas's draw list back to front (children after their parent,
// later siblings after earlier ones, so the reverse walk meets the topmost
// first).
GameObject* HitInSubtree(Transform& t, Vector2 point, const Canvas& owner, bool groupsBlock) {
    GameObject& o = *t.gameObject();
    // Returning here drops the whole subtree, not just this object.
    if (!o.activeInHierarchy()) return nullptr;
    if (Canvas* c = o.GetComponent<Canvas>(); c && c != &owner) {
        if (!c->enabled()) return nullptr;
        // RaycastTopmost gives such a canvas its own turn in sorting order; searching it here too
        // would hit it at the wrong depth. A nested canvas that does not override sorting is
        // searched as part of its owner.
        if (c->sortingCanvas() == c) return nullptr;  // sorts on its own
    }
    // A group that ignores its parents starts again from true, so it can catch pointers inside an
    // outer group that lets them through.
    if (const CanvasGroup* g = CanvasGroup::EnabledOn(o))
        groupsBlock = (g->ignoreParentGroups() ? true : groupsBlock) && g->blocksRaycasts();
    // Outside an enabled mask neither the object nor its descendants can be hit, even where their
    // own rectangles contain the point.
    if (auto* mask = o.GetComponent<RectMask2D>(); mask && mask->enabled()) {
        if (auto* rt = o.GetComponent<RectTransform>(); rt && !RectTransformUtility::RectangleContainsScreenPoint(*rt, point))
            return nullptr;
    }
    const auto& children = t.children();
    for (size_t i = children.size(); i-- > 0;)
        if (GameObject* hit = HitInSubtree(*children[i], point, owner, groupsBlock)) return hit;
    // Must come after the children, since a group further down may have switched blocking back on.
    if (!groupsBlock) return nullptr;
    Graphic* g = o.GetComponent<Graphic>();
    if (!g || !g->raycastTarget() || !g->isActiveAndEnabled()) return nullptr;
    return RectTransformUtility::RectangleContainsScreenPoint(g->rectTransform(), point) ? &o : nullptr;
}

// Groups above a canvas's own object still apply to it.
bool GroupsAboveBlock(const Transform& t) {
    bool block = true;
    // Starts at the parent because HitInSubtree applies the group on the canvas's own object
    // itself.
    for (const Transform* p = t.parent(); p; p = p->parent()) {
        const CanvasGroup* g = CanvasGroup::EnabledOn(*p->gameObject());
        if (!g) continue;
        block = block && g->blocksRaycasts();
        if (g->ignoreParentGroups()) break;
    }
    return block;
}
}  // namespace

EventSystem* EventSystem::current() { return g_current.get(); }

void EventSystem::DeclareFields(Fields<EventSystem>& f) { f("pixelDragThreshold", &EventSystem::dragThreshold_); }

void EventSystem::OnEnable() {
    // Removing any earlier entry for this system keeps it in the list once, at the newest end.
    std::erase_if(g_enabled, [this](const Ref<EventSystem>& e) { return e == nullptr || e.get() == this; });
    g_enabled.emplace_back(this);
    g_current = this;
    sortedCanvases_.reserve(16);
    Runtime::Current().input().SetPointerOverInterfaceQuery(this);
}

void EventSystem::OnDisable() {
    // Presses are ended first, so handlers that saw a pointer go down also get their pointer-up
    // and end-drag calls.
    for (Slot& s : slots_)
        if (s.used && s.pressed) Cancel(s);
    std::erase_if(g_enabled, [this](const Ref<EventSystem>& e) { return e == nullptr || e.get() == this; });
    // Disabling a system that is not current leaves the current one and the input query alone.
    if (g_current.get() == this) {
        g_current = nullptr;
        Runtime::Current().input().SetPointerOverInterfaceQuery(nullptr);
        for (auto it = g_enabled.rbegin(); it != g_enabled.rend(); ++it) {
            EventSystem* next = it->get();
            if (!next || !next->isActiveAndEnabled()) continue;
            g_current = next;
            Runtime::Current().input().SetPointerOverInterfaceQuery(next);
            break;
        }
    }
}

GameObject* EventSystem::RaycastTopmost(Vector2 point) const {
    UISystem& ui = UISystem::Get();
    // Rectangles must be current before they are tested, or a hit would be judged against old
    // positions.
    ui.UpdateLayout();
    sortedCanvases_.clear();
    // Highest order first; among equals the later enabled draws on top.
    const auto& all = ui.canvases();
    // Collected newest first; the sort below keeps that order among equals. Canvases enabled as A
    // (order 0), B (5), C (0) are collected as C, B, A and end up as B, C, A.
    for (size_t i = all.size(); i-- > 0;)
        if (all[i]->isActiveAndEnabled() && all[i]->sortingCanvas() == all[i]) sortedCanvases_.push_back(all[i]);
    // An insertion sort: stable like std::stable_sort, without its
    // temporary buffer, and there are only a handful of canvases.
    for (size_t i = 1; i < sortedCanvases_.size(); ++i) {
        const Canvas* c = sortedCanvases_[i];
        size_t j = i;
        // The strict comparison is what keeps equal orders in place.
        for (; j > 0 && sortedCanvases_[j - 1]->sortingOrder() < c->sortingOrder(); --j)
            sortedCanvases_[j] = sortedCanvases_[j - 1];
        sortedCanvases_[j] = c;
    }
    // A miss on a higher canvas falls through to the next one down.
    for (const Canvas* c : sortedCanvases_)
        if (GameObject* hit = HitInSubtree(*c->transform(), point, *c, GroupsAboveBlock(*c->transform()))) return hit;
    return nullptr;
}

// Runs a fresh hit test at the pointer's present position; a touch id that is not in the current
// input gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const InputState& input = Runtime::Current().input();
    if (pointerId == PointerEventData::kMousePointerId) return RaycastTopmost(input.mousePosition()) != nullptr;
    for (int i = 0; i < input.touchCount(); ++i)
        if (input.GetTouch(i).fingerId == pointerId) return RaycastTopmost(input.GetTouch(i).position) != nullptr;
    return false;
}

const PointerEventData* EventSystem::pointerData(int pointerId) const {
    for (const Slot& s : slots_)
        if (s.used && s.data.pointerId == pointerId) return &s.data;
    return nullptr;
}

// An existing slot is returned as it is, while a new one is fully reset so nothing leaks in from
// the pointer that held it before. With every slot taken the result is null and the callers ignore
// that pointer.
EventSystem::Slot* EventSystem::SlotFor(int pointerId, bool create) {
    for (Slot& s : slots_)
        if (s.used && s.data.pointerId == pointerId) return &s;
    if (!create) return nullptr;
    for (Slot& s : slots_) {
        if (s.used) continue;
        s = Slot{};
        s.used = true;
        s.data = PointerEventData(this);
        s.data.pointerId = pointerId;
        return &s;
    }
    return nullptr;
}

void EventSystem::Press(Slot& slot, Vector2 position) {
    PointerEventData& d = slot.data;
    d.delta = position - d.position;
    d.position = position;
    d.pressPosition = position;
    d.used = false;
    d.eligibleForClick = true;
    d.dragging = false;
    // Reset before the handlers run, so OnInitializePotentialDrag can turn the threshold off for
    // this press alone.
    d.useDragThreshold = true;
    GameObject* hit = RaycastTopmost(position);
    d.pointerCurrentRaycast = hit;
    d.pointerPressRaycast = hit;
    GameObject* press = HandlerObject<IPointerDownHandler>(hit);
    Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // An object with only a click handler must be remembered as well, because Release clicks only
    // when the press target is also the click handler under the pointer.
    if (!press) press = HandlerObject<IPointerClickHandler>(hit);
    const float now = static_cast<float>(Runtime::Current().time().unscaledTime);
    if (press && press == d.pointerPress.get() && now - d.clickTime < 0.3f)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;
    d.pointerPress = press;
    d.rawPointerPress = hit;
    // The drag target is looked up separately from the press target, so a button and the scroll
    // view around it can each take their part. Begin and end calls go to this same object, which
    // therefore needs an IDragHandler to get them.
    GameObject* drag = HandlerObject<IDragHandler>(hit);
    d.pointerDrag = drag;
    Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) {
        h.OnInitializePotentialDrag(d);
    });
    slot.pressed = true;
}

void EventSystem::Move(Slot& slot, Vector2 position) {
    PointerEventData& d = slot.data;
    d.delta = position - d.position;
    d.position = position;
    // The position is kept up to date even when no drag can follow.
    if (!slot.pressed || !d.pointerDrag) return;
    GameObject* drag = d.pointerDrag.get();
    if (!d.dragging) {
        const float threshold = static_cast<float>(dragThreshold_);
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 7) gives 85
        // against 100 and stays a press, while (8, 6) gives exactly 100 and starts the drag.
        if (d.useDragThreshold && (position - d.pressPosition).sqrMagnitude() < threshold * threshold) return;
        d.dragging = true;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        // A drag taken by another object (a scroll view under a button)
        // releases the press: no click follows.
        if (d.pointerPress.get() != drag) {
            Execute<IPointerUpHandler>(d.pointerPress.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            d.eligibleForClick = false;
            // Clearing the target also keeps Release from sending a second pointer-up.
            d.pointerPress = nullptr;
            d.rawPointerPress = nullptr;
        }
    }
    // Also reached in the call that began the drag, so its first movement is not lost.
    if (d.IsPointerMoving()) Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

void EventSystem::Release(Slot& slot, Vector2 position) {
    PointerEventData& d = slot.data;
    d.delta = position - d.position;
    d.position = position;
    GameObject* hit = RaycastTopmost(position);
    d.pointerCurrentRaycast = hit;
    GameObject* press = d.pointerPress.get();
    // The order is pointer-up, then click, then end of drag. The press and drag targets are
    // cleared only afterwards, so the handlers can still read them.
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    GameObject* click = HandlerObject<IPointerClickHandler>(hit);
    if (press && press == click && d.eligibleForClick)
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    if (d.dragging) Execute<IEndDragHandler>(d.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    d.eligibleForClick = false;
    d.dragging = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    d.pointerDrag = nullptr;
    slot.pressed = false;
}

void EventSystem::Cancel(Slot& slot) {
    // Ends a press without a click (the pointer vanished or we were disabled).
    slot.data.eligibleForClick = false;
    // Releasing at the last known position makes the delta zero; pointer-up and end-drag are still
    // sent.
    Release(slot, slot.data.position);
}

void EventSystem::ProcessMouse(const InputState& input) {
    const Vector2 p = input.mousePosition();
    // The mouse gets a slot at its first button press; movement before that is ignored.
    Slot* slot = SlotFor(PointerEventData::kMousePointerId, input.GetMouseButtonDown());
    if (!slot) return;
    if (input.GetMouseButtonDown()) {
        // Setting the position first makes the delta in Press zero, so the press does not report
        // the distance from an older position.
        slot->data.position = p;
        Press(*slot, p);
    } else {
        Move(*slot, p);
    }
    // Checked after the press, so a button that went down and up within one frame still gives both
    // events.
    if (input.GetMouseButtonUp() && slot->pressed) Release(*slot, p);
}

void EventSystem::ProcessTouches(const InputState& input) {
    for (int i = 0; i < input.touchCount(); ++i) {
        const Touch& t = input.GetTouch(i);
        Slot* slot = SlotFor(t.fingerId, true);
        if (!slot) continue;
        // A touch first seen when it has already ended still gets its press, so a tap shorter than
        // a frame can click.
        const bool began = t.phase == TouchPhase::Began ||
                           (!slot->pressed && (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled));
        if (began) {
            slot->data.position = t.position;
            // An ending touch is moved to its final position first, so a drag gets its last step
            // before the release.
            Press(*slot, t.position);
        } else if (slot->pressed && (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Ended ||
                                     t.phase == TouchPhase::Canceled)) {
            Move(*slot, t.position);
        }
        if (t.phase == TouchPhase::Ended && slot->pressed) Release(*slot, t.position);
        if (t.phase == TouchPhase::Canceled && slot->pressed) Cancel(*slot);
        // Frees the slot for another finger and lets the same id start afresh.
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) slot->used = false;
    }
    // Touches that vanished without an end (lost by the platform).
    for (Slot& s : slots_) {
        if (!s.used || s.data.pointerId == PointerEventData::kMousePointerId) continue;
        bool present = false;
        for (int i = 0; i < input.touchCount() && !present; ++i) present = input.GetTouch(i).fingerId == s.data.pointerId;
        // Without this the slot would stay taken and its press target would wait for a pointer-up
        // that cannot come.
        if (!present) {
            if (s.pressed) Cancel(s);
            s.used = false;
        }
    }
}

void EventSystem::Update() {
    // With several enabled (the shell's and a scene's), one pointer press
    // must reach the interface once.
    if (g_current.get() != this) return;
    const InputState& input = Runtime::Current().input();
    ProcessMouse(input);
    ProcessTouches(input);
}

}  // namespace engine

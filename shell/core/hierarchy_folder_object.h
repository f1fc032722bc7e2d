#pragma once
// An organising "folder" in a scene: a parent that only groups its
// children while a level is authored. Flatten() releases the children to
// the scene root, keeping their world pose, and optionally regroups them
// into plain root objects of GroupSize children each.
//
// Unless ExecutionTime is ViaScript, the folder flattens itself when it is
// created and then removes this component.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"

namespace MorvaneNamespace {

class HierarchyFolderObject final : public engine::Component {
    ENGINE_COMPONENT(HierarchyFolderObject)
public:
    enum class ActiveState : int32_t {
        DontChange = 0,
        InheritFromActiveInHierarchy = 1,  // hidden by the folder's parents: inactive itself
        True = 2,
        False = 3,
    };
    enum class Execution : int32_t { AtBuildTime = 0, OnAwake = 1, ViaScript = 2 };

    ActiveState ChildrenActiveState = ActiveState::DontChange;
    int GroupSize = 0;  // below 2: no groups
    Execution ExecutionTime = Execution::OnAwake;

    void Flatten();

    static void DeclareFields(engine::Fields<HierarchyFolderObject>& f) {
        f("ChildrenActiveState", &HierarchyFolderObject::ChildrenActiveState)(
            "GroupSize", &HierarchyFolderObject::GroupSize)("ExecutionTime", &HierarchyFolderObject::ExecutionTime);
    }

protected:
    void Awake() override;

private:
    void ApplyActiveState();
    void DetachChildren();
    void MoveChildrenIntoGroups();
    engine::Transform* CreateGroup();
};

}  // namespace MorvaneNamespace

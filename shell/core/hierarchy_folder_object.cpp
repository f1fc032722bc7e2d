#include "shell/core/hierarchy_folder_object.h"

#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(HierarchyFolderObject);

using engine::GameObject;
using engine::Transform;

void HierarchyFolderObject::Awake() {
    const auto state = static_cast<int32_t>(ChildrenActiveState);
    if (state < 0 || state > 3) {
        engine::Log::Warning("Hierarchy Folder Object \"" + std::string(gameObject()->name()) +
                                 "\": unknown ChildrenActiveState " + std::to_string(state) + "; children left as they are",
                             gameObject());
        ChildrenActiveState = ActiveState::DontChange;
    }
    if (ExecutionTime == Execution::ViaScript) return;
    Flatten();
    engine::Runtime::Current().Destroy(this);
}

void HierarchyFolderObject::Flatten() {
    if (transform()->childCount() == 0) return;
    ApplyActiveState();
    if (GroupSize < 2)
        DetachChildren();
    else
        MoveChildrenIntoGroups();
}

void HierarchyFolderObject::ApplyActiveState() {
    if (ChildrenActiveState == ActiveState::DontChange) return;
    // Whether a child is active in the hierarchy is worked out here rather
    // than read from it: while the folder itself is waking, its children
    // have not been brought up to date yet.
    const bool folderActive = gameObject()->activeInHierarchy();
    Transform* folder = transform();
    for (int i = folder->childCount() - 1; i >= 0; --i) {
        GameObject* child = folder->GetChild(i)->gameObject();
        switch (ChildrenActiveState) {
            case ActiveState::False: child->SetActive(false); break;
            case ActiveState::True: child->SetActive(true); break;
            case ActiveState::InheritFromActiveInHierarchy: child->SetActive(folderActive && child->activeSelf()); break;
            case ActiveState::DontChange: break;
        }
    }
}

void HierarchyFolderObject::DetachChildren() {
    Transform* folder = transform();
    while (folder->childCount() > 0) folder->GetChild(0)->SetParent(nullptr, true);
}

Transform* HierarchyFolderObject::CreateGroup() {
    // Made under the folder and released at once, so the group belongs to
    // the folder's scene (a folder may live outside the active one).
    Transform* group = GameObject::Create("GameObject", transform())->transform();
    group->SetParent(nullptr, false);  // keeps its identity pose: at the origin
    return group;
}

void HierarchyFolderObject::MoveChildrenIntoGroups() {
    Transform* folder = transform();
    Transform* group = nullptr;
    int inGroup = 0;
    while (folder->childCount() > 0) {
        if (!group || inGroup == GroupSize) {
            group = CreateGroup();
            inGroup = 0;
        }
        folder->GetChild(folder->childCount() - 1)->SetParent(group, true);
        ++inGroup;
    }
}

}  // namespace MorvaneNamespace

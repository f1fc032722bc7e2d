/*
 * Builds folder objects from JSON scene text, lets their component break them up, and checks where
 * the children end up, in what order, and with what pose and active state. The fixture assembles
 * the JSON and passes it to Build, which activates the object. With the default execution mode the
 * children have already left by the time Build returns, while ExecutionTime 2 waits for an
 * explicit Flatten call. The tests find objects again by name, so the ones that loop must destroy
 * one round's objects before building the next.
 */
#include <vector>

#include "shell/core/hierarchy_folder_object.h"
#include "tests/scene_helpers/scene_helpers_fixture.h"

using namespace scene_helpers_test;
using MorvaneNamespace::HierarchyFolderObject;

namespace {

class Folder : public SceneHelpersTest {
protected:
    // A folder at (10, 0, 0), turned and scaled, with children "1".."n"
    // each at x = index along the folder's own axes.
    GameObject* BuildFolder(const std::string& settings, int children, const std::string& extraChildren = "") {
        std::string list;
        for (int i = 1; i <= children; ++i) {
            if (!list.empty()) list += ", ";
            list += R"({"name": ")" + std::to_string(i) + R"(", "position": [)" + std::to_string(i) + ", 0, 0]}";
        }
        // The separator is added only when numbered children come before, so a folder made only of
        // extra children still gives a valid JSON list.
        if (!extraChildren.empty()) list += (list.empty() ? "" : ", ") + extraChildren;
        // The settings text goes straight after a comma, so it must hold at least one JSON member;
        // an empty string would leave a trailing comma that the parser rejects.
        return Build(R"({"name": "Folder", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": 2,
            "components": [{"type": "HierarchyFolderObject", )" + settings + R"(}], "children": [)" + list + "]}");
    }
    std::vector<GameObject*> Roots() const {
        std::vector<GameObject*> roots;
        runtime.RootsOf(runtime.activeScene().handle, roots);
        return roots;
    }
    // Joins the child names in sibling order with no separator. Names here are single digits, so
    // "54" means child 5 followed by child 4.
    static std::string Names(const Transform* t) {
        std::string names;
        for (const Transform* child : t->children()) names += std::string(child->gameObject()->name());
        return names;
    }
    // Searches the whole runtime, including objects under inactive parents, and returns the first
    // match. A leftover object of the same name could therefore be returned in place of the new
    // one.
    GameObject* Named(const char* name) const {
        for (const auto& o : runtime.objects())
            if (o->name() == name) return o.get();
        return nullptr;
    }
};

}  // namespace

TEST_F(Folder, OnAwakeRegroupsTheChildrenFromTheLastIntoRootGroupsAndGoes) {
    // World poses as authored, for comparison after the move.
    GameObject* folder = BuildFolder(R"("ExecutionTime": 1, "GroupSize": 2)", 5);
    Run(1);

    EXPECT_EQ(folder->transform()->childCount(), 0);
    EXPECT_EQ(folder->GetComponent<HierarchyFolderObject>(), nullptr) << "the component removes itself";

    std::vector<std::string> groups;
    for (GameObject* root : Roots())
        if (root != folder) {
            EXPECT_EQ(root->name(), "GameObject");
            EXPECT_EQ(root->transform()->parent(), nullptr);
            groups.push_back(Names(root->transform()));
        }
    // Groups fill from the end of the child list: 5 and 4, then 3 and 2, and the odd child 1 gets
    // a short group of its own. The comparison also fixes the order in which the groups appear
    // among the roots.
    EXPECT_EQ(groups, (std::vector<std::string>{"54", "32", "1"}));

    for (int i = 1; i <= 5; ++i) {
        Transform* child = Named(std::to_string(i).c_str())->transform();
        const Vector3 p = child->position();
        EXPECT_NEAR(p.x, 10.0f, 1e-4f) << "child " << i << " keeps its world position";
        // Child i sits at local (i, 0, 0). The scale makes that 2i, and the 90 degree turn about y
        // swings +x onto -z, so child 3 ends at (10, 0, -6).
        EXPECT_NEAR(p.z, -2.0f * static_cast<float>(i), 1e-4f);
        EXPECT_NEAR(child->lossyScale().x, 2.0f, 1e-4f) << "and its world scale";
        EXPECT_LT(Quaternion::Angle(child->rotation(), Quaternion::Euler(0, 90, 0)), 0.01f) << "and rotation";
        EXPECT_TRUE(child->gameObject()->activeInHierarchy());
    }
}

TEST_F(Folder, GroupSizesBelowTwoDetachEveryChildToTheRoot) {
    for (const int size : {0, 1, -3}) {
        SCOPED_TRACE(size);
        // Counts are compared with the roots present before the build, so the result does not
        // depend on what else the scene holds.
        const int before = static_cast<int>(Roots().size());
        GameObject* folder = BuildFolder(R"("GroupSize": )" + std::to_string(size), 3);
        Run(1);
        EXPECT_EQ(folder->transform()->childCount(), 0);
        EXPECT_EQ(static_cast<int>(Roots().size()), before + 4) << "the folder and its three children, no groups";
        for (const char* name : {"1", "2", "3"}) {
            GameObject* child = Named(name);
            EXPECT_EQ(child->transform()->parent(), nullptr);
            runtime.Destroy(child);
        }
        runtime.Destroy(folder);
        // The tick lets the destruction finish before the next size looks up the names "1" to "3"
        // again.
        Run(1);
    }
}

// In this mode three frames pass without any change, and the component outlives the move, unlike
// in the on-awake mode where it removes itself.
TEST_F(Folder, ViaScriptWaitsForFlattenAndKeepsItsComponent) {
    GameObject* folder = BuildFolder(R"("ExecutionTime": 2)", 3);
    Run(3);
    EXPECT_EQ(folder->transform()->childCount(), 3);
    auto* component = folder->GetComponent<HierarchyFolderObject>();
    // Must be an ASSERT, since the next line calls through the pointer.
    ASSERT_NE(component, nullptr);
    component->Flatten();
    Run(1);
    EXPECT_EQ(folder->transform()->childCount(), 0);
    EXPECT_NE(folder->GetComponent<HierarchyFolderObject>(), nullptr);
    component->Flatten();  // nothing left: does nothing
}

TEST_F(Folder, ActiveStatesApplyToEveryChildBeforeTheyLeave) {
    struct Case {
        int state;
        bool shownActive, hiddenActive;
    };
    const Case cases[] = {
        {0, true, false},  // DontChange
        {1, true, false},  // InheritFromActiveInHierarchy
        {2, true, true},   // True
        {3, false, false}, // False
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        GameObject* folder = BuildFolder(R"("ChildrenActiveState": )" + std::to_string(c.state), 0,
                                         R"({"name": "Shown"}, {"name": "Hidden", "active": false})");
        GameObject* shown = Named("Shown");
        GameObject* hidden = Named("Hidden");
        // No frame has run since the build, so the states are applied and the children detached
        // during activation. State 1 gives the same result as state 0 here because the folder
        // itself is active.
        EXPECT_EQ(shown->activeSelf(), c.shownActive);
        EXPECT_EQ(hidden->activeSelf(), c.hiddenActive);
        EXPECT_EQ(shown->activeInHierarchy(), c.shownActive) << "a root child is active exactly when it says so";
        // Immediate destruction, since no tick separates the cases and the next one looks up the
        // same two names.
        runtime.DestroyImmediate(shown);
        runtime.DestroyImmediate(hidden);
        runtime.DestroyImmediate(folder);
    }
}

// A and B are active themselves and hidden only through Outer. Moving them to the root as they are
// would make them appear, so state 1 must write their hierarchy state into their own flag before
// they are detached.
TEST_F(Folder, InheritingUnderAnInactiveParentMakesHiddenChildrenInactiveThemselves) {
    GameObject* outer = Build(R"({"name": "Outer", "active": false, "children": [{"name": "Folder",
        "components": [{"type": "HierarchyFolderObject", "ExecutionTime": 2, "ChildrenActiveState": 1}],
        "children": [{"name": "A"}, {"name": "B"}]}]})");
    (void)outer;
    GameObject* folder = Named("Folder");
    // Never woken: call Flatten on the component directly.
    folder->GetComponent<HierarchyFolderObject>()->Flatten();
    for (const char* name : {"A", "B"}) {
        GameObject* child = Named(name);
        EXPECT_EQ(child->transform()->parent(), nullptr);
        EXPECT_FALSE(child->activeSelf()) << name << " was hidden only by the inactive parent";
        EXPECT_FALSE(child->activeInHierarchy());
    }
}

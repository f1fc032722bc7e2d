/*
 * Checks how singleton components register, give way and receive level broadcasts. The first
 * component of a type becomes Instance, and a later one of the same type is removed by the next
 * tick. Broadcasts go out through the untyped SingletonBehaviour<> and reach instances of
 * different types in the order they registered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "shell/core/singleton_behaviour.h"

using namespace engine;
using MorvaneNamespace::SingletonBehaviour;

namespace {

// Shared by the tests' components to record call order, so it is cleared before a broadcast is
// compared.
std::vector<std::string> g_calls;

class Alpha : public SingletonBehaviour<Alpha> {
    ENGINE_COMPONENT(Alpha)
public:
    int creationWork = 0;
    bool lastSuccess = true;

protected:
    void Awake() override {
        // The base call registers the instance or marks it as a duplicate. It does not stop this
        // override, so the work below runs for a duplicate as well.
        SingletonBehaviour<Alpha>::Awake();
        ++creationWork;
    }
    // Uses the object's name, so the test can tell which Alpha was called.
    void OnLevelClosed() override { g_calls.push_back(std::string(gameObject()->name()) + ".closed"); }
    void OnLevelFinished(bool success) override { lastSuccess = success; }
};

class Beta : public SingletonBehaviour<Beta> {
    ENGINE_COMPONENT(Beta)
protected:
    void OnLevelClosed() override { g_calls.push_back("beta.closed"); }
};

class Gamma : public Core::SingletonBehaviour<Gamma> {
    ENGINE_COMPONENT(Gamma)
};

}  // namespace

TEST(SingletonBehaviour, FirstInstanceWinsAndTheDuplicateIsGoneAfterTheFrame) {
    Runtime runtime;
    g_calls.clear();
    Alpha* first = GameObject::Create("first")->AddComponent<Alpha>();
    GameObject* secondObject = GameObject::Create("second");
    // Held by Ref because the component dies in the tick below; a Ref then compares equal to null,
    // where a raw pointer would dangle.
    Ref<Alpha> second = secondObject->AddComponent<Alpha>();
    EXPECT_EQ(Alpha::Instance(), first);
    EXPECT_EQ(second->creationWork, 1);  // its own creation work still ran, once
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(Object::IsAlive(secondObject->id()));  // only the component went

    GameObject::Create("beta")->AddComponent<Beta>();
    SingletonBehaviour<>::TriggerLevelClosed();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first.closed", "beta.closed"}));
    SingletonBehaviour<>::TriggerLevelFinished(false);
    EXPECT_FALSE(first->lastSuccess);

    // Destroyed: Instance compares equal to none until a new one registers
    // at the end of the list.
    runtime.Destroy(first->gameObject());
    // Destruction takes effect in the tick, so Instance is checked after it.
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(Alpha::Instance(), nullptr);
    Alpha* next = GameObject::Create("next")->AddComponent<Alpha>();
    EXPECT_EQ(Alpha::Instance(), next);
    g_calls.clear();
    SingletonBehaviour<>::TriggerLevelClosed();
    // Beta now comes first: it kept its place while the new Alpha joined behind it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"beta.closed", "next.closed"}));
}

TEST(SingletonBehaviour, PlainCoreBaseClearsItsInstance) {
    Runtime runtime;
    Gamma* g = GameObject::Create("g")->AddComponent<Gamma>();
    Ref<Gamma> dup = GameObject::Create("dup")->AddComponent<Gamma>();
    EXPECT_TRUE(Gamma::IsInstanceExists());
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(dup, nullptr);
    EXPECT_EQ(Gamma::Instance(), g);  // the duplicate left Instance alone
    runtime.Destroy(g->gameObject());
    runtime.Tick(1.0 / 60);
    EXPECT_FALSE(Gamma::IsInstanceExists());
}

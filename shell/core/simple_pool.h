/*
 * Hands out idle objects and makes new ones through CreateFunction when none is left. Populate
 * fills the list through Push, so OnPush runs on prebuilt objects too. Objects handed out are not
 * tracked: the caller returns each with Push, and only once, or the same object could be handed
 * out twice.
 */
#pragma once
// A general object pool. Returned objects land at a random place in the
// idle list, and pooled engine objects destroyed while idle (by a scene
// load) are skipped when handing out.
#include <functional>
#include <type_traits>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "shell/core/extension_functions.h"

namespace MorvaneNamespace {

template <class T>
class SimplePool {
public:
    std::function<T()> CreateFunction;
    std::function<void(const T&)> OnPush;
    std::function<void(const T&)> OnPop;

    explicit SimplePool(int initialSize, std::function<T()> create = {}, std::function<void(const T&)> onPush = {},
                        std::function<void(const T&)> onPop = {})
        : CreateFunction(std::move(create)), OnPush(std::move(onPush)), OnPop(std::move(onPop)) {
        pool.reserve(static_cast<size_t>(initialSize > 0 ? initialSize : 0));
        Populate(initialSize);
    }

    void Populate(int capacity) {
        // Tops up to capacity instead of adding that many: with 3 idle and a capacity of 10, it
        // creates 7.
        const int n = capacity - static_cast<int>(pool.size());
        if (n <= 0 || !CreateFunction) return;
        T first = CreateFunction();
        // The first object is a probe: a factory that yields none is not called another n - 1
        // times.
        if (!Present(first)) return;
        Push(first);
        for (int i = 1; i < n; ++i) Push(CreateFunction());
    }

    T Pop() {
        while (!pool.empty()) {
            T candidate = pool.back();
            ExtensionFunctions::RemoveAtFast(pool, static_cast<int>(pool.size()) - 1);
            if (Present(candidate)) {
                if (OnPop) OnPop(candidate);
                return candidate;
            }
        }
        // Without a factory the caller gets a value-initialised T, which is null for reference
        // types, so callers must check it.
        T created = CreateFunction ? CreateFunction() : T{};
        if (OnPop && Present(created)) OnPop(created);
        return created;
    }

    void Push(T obj) {
        if (!Present(obj)) return;
        if (OnPush) OnPush(obj);
        if (pool.empty()) {
            pool.push_back(obj);
            return;
        }
        // The object at r moves to the end and the new one takes its slot, which avoids shifting
        // the list. Pushing C onto [A, B] with r = 0 gives [C, B, A], so A is next out.
        const int r = engine::Random::Range(0, static_cast<int>(pool.size()));
        pool.push_back(pool[static_cast<size_t>(r)]);
        pool[static_cast<size_t>(r)] = obj;
    }

    int Count() const { return static_cast<int>(pool.size()); }

private:
    // Present: not none and, for engine objects, not destroyed.
    static bool Present(const T& obj) {
        static_assert(!(std::is_pointer_v<T> && std::is_base_of_v<engine::Object, std::remove_pointer_t<T>>),
                      "pool engine objects as engine::Ref<T>, which notices their destruction");
        // Types that cannot be compared with nullptr, such as plain structs, have no empty state
        // and count as present.
        if constexpr (requires { obj == nullptr; }) {
            return !(obj == nullptr);
        } else {
            return true;
        }
    }

    std::vector<T> pool;
};

}  // namespace MorvaneNamespace

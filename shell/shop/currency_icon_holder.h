#pragma once
// An image that shows the shared coin icon. Every live holder is listed,
// so setting the icon once changes the coin picture everywhere at once;
// a holder created later picks up the current icon. Nothing in the shell
// sets it: the host does, to give its coins their own look. Until then
// each holder keeps its authored picture.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Image;
}

namespace MorvaneNamespace {

class CurrencyIconHolder : public engine::Component {
    ENGINE_COMPONENT(CurrencyIconHolder)
public:
    // The shared sprite's name; empty until the host sets one.
    static const std::string& Icon() { return m_icon; }
    static void SetIcon(std::string_view sprite);

    // Live holders, in registration order.
    static const std::vector<CurrencyIconHolder*>& Instances() { return instances; }

    engine::Image* image() const { return image_.get(); }

    static void DeclareFields(engine::Fields<CurrencyIconHolder>&) {}

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static std::vector<CurrencyIconHolder*> MakeInstances();

    static inline std::vector<CurrencyIconHolder*> instances = MakeInstances();
    engine::Ref<engine::Image> image_;
    static inline std::string m_icon;
};

}  // namespace MorvaneNamespace
